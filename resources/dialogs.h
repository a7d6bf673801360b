// The program's dialog templates, one function each, and the list that
// FindDialogTemplate searches. A new dialog adds its function here, its
// template in a file of its own beside this one, and its entry in
// AllDialogTemplates (dialogs.cpp).
#pragma once

#include "resources/dialogtemplate.h"

const CDialogTemplate& StartAddressTemplate();    // 150
const CDialogTemplate& ProgressBoxTemplate();     // 130
const CDialogTemplate& TimedNoticeTemplate();     // 154
const CDialogTemplate& AboutTemplate();           // 144
const CDialogTemplate& SupportTemplate();         // 148
const CDialogTemplate& EditFileTypeTemplate();    // 152
const CDialogTemplate& ConnectionsTemplate();     // 147
const CDialogTemplate& ConnectingTemplate();      // 146
const CDialogTemplate& ProxyTemplate();           // 170
const CDialogTemplate& FreeSpaceTemplate();       // 153
const CDialogTemplate& CustomMessagesTemplate();  // 172
// The Project Properties sheet's pages.
const CDialogTemplate& SummaryPageTemplate();        // 164
const CDialogTemplate& FileRetrievalPageTemplate();  // 158
const CDialogTemplate& BrowsingPageTemplate();       // 166
const CDialogTemplate& ExplorationPageTemplate();    // 162
const CDialogTemplate& ExclusionsPageTemplate();     // 163
const CDialogTemplate& NetiquettePageTemplate();     // 167
const CDialogTemplate& AdvancedPageTemplate();       // 165
const CDialogTemplate& WizardStep1Template();        // 173
const CDialogTemplate& WizardStep2Template();        // 174
const CDialogTemplate& WizardStep3Template();        // 175
const CDialogTemplate& WizardStep4Template();        // 176
