#include "dialogs/propsheet.h"

#include "dialogs/dialogrunner.h"

int CPropSheet::DoModal() { return GetDialogRunner().RunPropertySheet(*this); }
