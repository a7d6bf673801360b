/*
 * Gathers the templates into the one list that both the search by id and the consistency test
 * walk.
 */
#include "resources/dialogs.h"

std::vector<const CDialogTemplate*> AllDialogTemplates() {
  // Calling each function builds its template if need be. A template left out here is neither
  // found by id nor checked.
  return {&StartAddressTemplate(),   &ProgressBoxTemplate(),
          &TimedNoticeTemplate(),    &AboutTemplate(),
          &SupportTemplate(),        &EditFileTypeTemplate(),
          &SummaryPageTemplate(),    &FileRetrievalPageTemplate(),
          &BrowsingPageTemplate(),   &ExplorationPageTemplate(),
          &ExclusionsPageTemplate(), &NetiquettePageTemplate(),
          &AdvancedPageTemplate(),   &WizardStep1Template(),
          &WizardStep2Template(),    &WizardStep3Template(),
          &WizardStep4Template(),    &ConnectionsTemplate(),
          &ConnectingTemplate(),     &ProxyTemplate(),
          &FreeSpaceTemplate(),      &CustomMessagesTemplate()};
}
