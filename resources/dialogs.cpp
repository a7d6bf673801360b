#include "resources/dialogs.h"

std::vector<const CDialogTemplate*> AllDialogTemplates() {
  return {&StartAddressTemplate(),    &ProgressBoxTemplate(),       &TimedNoticeTemplate(),
          &AboutTemplate(),           &SupportTemplate(),           &EditFileTypeTemplate(),
          &SummaryPageTemplate(),     &FileRetrievalPageTemplate(), &BrowsingPageTemplate(),
          &ExplorationPageTemplate(), &ExclusionsPageTemplate(),    &NetiquettePageTemplate(),
          &AdvancedPageTemplate()};
}
