// File > New Project Wizard...: a new, empty project set up by the wizard,
// named after its starting address and saved through the save dialog; a
// wizard that does not finish leaves a new, empty project again.
// User-interface thread only.
#pragma once

#include "platform/types.h"

class CZelDoc;

// TRUE when the wizard finished and the project was saved. The scheduled
// run's result becomes "saved" (then) or "canceled" (a wizard cancelled,
// or its save dialog) for the document's path.
BOOL RunNewProjectWizard(CZelDoc& doc);
