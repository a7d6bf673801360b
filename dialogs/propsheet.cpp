/*
 * Carries the logic of the seven project property pages: moving values between controls and page
 * members, and enabling controls that depend on other settings. A notification reaches a page's
 * OnNotify, whose table picks the handler; handlers of dependent settings read the controls into
 * the members first and then apply the rule. OnInitDialog applies the same rules once, since no
 * click arrives at opening. The pages reach the project through their sheet, and each place that
 * uses it copes with there being none.
 */
#include "dialogs/propsheet.h"

#include <string>

#include "dialogs/dialogrunner.h"
#include "model/propertytable.h"
#include "resources/ids.h"

namespace {

// Both bounds are cast to DWORD, so a range used here must not be negative: -1 would turn into
// 4294967295.
void DDV_Range(CDataExchange* pDX, DWORD value, const CPropertyRange& range) {
  DDV_MinMaxDWord(pDX, value, static_cast<DWORD>(range.Min), static_cast<DWORD>(range.Max));
}

// Gives null for a page outside any sheet, for a page in another kind of sheet, and for a sheet
// without a project.
CPropSheetProject* ProjectOf(const CPropertyPage& page) {
  auto* sheet = dynamic_cast<CPropSheet*>(page.GetSheet());
  return sheet == nullptr ? nullptr : sheet->m_pProject;
}

// Also FALSE when there is no project, so a caller that needs one must test ProjectOf as well.
BOOL IsRunning(const CPropertyPage& page) {
  const CPropSheetProject* project = ProjectOf(page);
  return project != nullptr && project->IsRunning();
}

// A label shows '&' as a mnemonic mark; a project's title shows as it is.
std::string Literal(const CByteString& text) {
  std::string out;
  for (UINT i = 0; i < text.GetSize(); ++i) {
    out += text.GetText()[i];
    // Doubling the mark makes the label show it: "R&D" is passed on as "R&&D".
    if (text.GetText()[i] == '&') out += '&';
  }
  return out;
}

}  // namespace

// The page members are already constructed when the body runs, so their addresses can be
// registered.
CPropSheet::CPropSheet() : CPropertySheet(kPropSheetCaption) { AddPages(); }

// Copies the page values but builds its own page list, because the other sheet's list points at
// the other sheet's pages. The base part starts afresh from the caption, as its copy constructor
// is deleted.
CPropSheet::CPropSheet(const CPropSheet& other)
    : CPropertySheet(other.GetCaption()),
      m_pProject(other.m_pProject),
      m_Summary(other.m_Summary),
      m_FileRetrieval(other.m_FileRetrieval),
      m_Browsing(other.m_Browsing),
      m_Exploration(other.m_Exploration),
      m_Exclusions(other.m_Exclusions),
      m_Netiquette(other.m_Netiquette),
      m_Advanced(other.m_Advanced) {
  // Also points each copied page at this sheet; until then the copies still refer to the sheet
  // they came from.
  AddPages();
}

void CPropSheet::AddPages() {
  // The order here is the tab order, and the first entry is the page shown at opening. The list
  // holds addresses of members, so the pages live exactly as long as the sheet.
  CPropertyPage* pages[] = {&m_Summary,    &m_FileRetrieval, &m_Browsing, &m_Exploration,
                            &m_Exclusions, &m_Netiquette,    &m_Advanced};
  for (CPropertyPage* page : pages) AddPage(page);
}

// Replaces the base version to use the runner's separate entry for this sheet.
int CPropSheet::DoModal() { return GetDialogRunner().RunPropertySheet(*this); }

// ---- Summary --------------------------------------------------------------------------------

BOOL CPropPage4::OnNotify(int id, Notify code) {
  static constexpr CNotifyEntry<CPropPage4> kMap[] = {
      {Notify::Clicked, IDC_AUTOSAVE, &CPropPage4::OnAutoSave},
      {Notify::Clicked, IDC_SUMMARY_CLEARDATABASE, &CPropPage4::OnClearDatabase},
  };
  // The base class sees a notification only when the table lookup returns zero. The other pages
  // with a table follow the same pattern.
  return DispatchNotify(this, kMap, id, code) || CPropertyPage::OnNotify(id, code);
}

void CPropPage4::DoDataExchange(CDataExchange* pDX) {
  DDX_Check(pDX, IDC_AUTOSAVE, m_bAutoSave);
  DDX_Text(pDX, IDC_AUTOSAVE_INTERVAL, m_nAutoSaveInterval);
}

BOOL CPropPage4::OnInitDialog() {
  // The base call comes first in each page's OnInitDialog; the page then adds what the data
  // exchange does not cover, such as labels and enabled states.
  CPropertyPage::OnInitDialog();
  SetDlgItemText(IDC_SUMMARY_PROJECT, Literal(m_strProject));
  SetDlgItemText(IDC_SUMMARY_LASTRUN, Literal(m_strLastRun));
  SetDlgItemText(IDC_SUMMARY_STATISTICS, Literal(m_strStatistics));
  const CPropSheetProject* project = ProjectOf(*this);
  GetDlgItem(IDC_SUMMARY_CLEARDATABASE)
      .EnableWindow(project != nullptr && !project->IsRunning() && project->GetUrlCount() > 0);
  GetDlgItem(IDC_AUTOSAVE_INTERVAL).EnableWindow(m_bAutoSave != 0);
  return TRUE;
}

void CPropPage4::OnAutoSave() {
  // The click changed only the control, so the member is stale until this call. The check box is
  // exchanged before the interval, so m_bAutoSave is current even if the interval's text is
  // refused.
  UpdateData(TRUE);
  GetDlgItem(IDC_AUTOSAVE_INTERVAL).EnableWindow(m_bAutoSave != 0);
}

void CPropPage4::OnClearDatabase() {
  CPropSheetProject* project = ProjectOf(*this);
  if (project == nullptr) return;
  project->ClearDatabase();
  // The member holds a text made earlier, so it is fetched again after clearing and then shown.
  m_strStatistics = project->GetStatistics();
  SetDlgItemText(IDC_SUMMARY_STATISTICS, Literal(m_strStatistics));
}

// ---- File Retrieval -------------------------------------------------------------------------

BOOL CPropPage1::OnNotify(int id, Notify code) {
  // A double click on the list does the same as Edit, and the Delete key the same as the Delete
  // button.
  static constexpr CNotifyEntry<CPropPage1> kMap[] = {
      {Notify::Clicked, IDC_RETRIEVE_ALL, &CPropPage1::OnModeClicked},
      {Notify::Clicked, IDC_RETRIEVE_LISTED, &CPropPage1::OnModeClicked},
      {Notify::Clicked, IDC_CATEGORY_ADD, &CPropPage1::OnAdd},
      {Notify::Clicked, IDC_CATEGORY_EDIT, &CPropPage1::OnEdit},
      {Notify::DoubleClicked, IDC_CATEGORY_LIST, &CPropPage1::OnEdit},
      {Notify::Clicked, IDC_CATEGORY_DELETE, &CPropPage1::OnDelete},
      {Notify::DeleteKey, IDC_CATEGORY_LIST, &CPropPage1::OnDelete},
  };
  return DispatchNotify(this, kMap, id, code) || CPropertyPage::OnNotify(id, code);
}

// Builds a short-lived helper over this page's arrays for each call. The count is passed by
// address, so the helper can change it here; the page remains the place where the categories are
// kept.
CCategoryList CPropPage1::Categories() {
  return CCategoryList(*this, IDC_CATEGORY_LIST, IDC_CATEGORY_ADD,
                       {m_FileTypes, m_FileTypeMinKB, m_FileTypeMaxKB, &m_nFileTypeCount});
}

void CPropPage1::DoDataExchange(CDataExchange* pDX) {
  // The radio group is stored as an index, 0 for IDC_RETRIEVE_ALL. The categories do not appear in
  // this exchange because Categories() is given their arrays directly.
  DDX_Radio(pDX, IDC_RETRIEVE_ALL, m_nRetrievalMode);
  DDX_Text(pDX, IDC_SIZE_LIMIT, m_nSizeLimitKB);
  DDX_Check(pDX, IDC_RETRIEVE_EMBEDDED, m_bRetrieveEmbedded);
  DDX_Check(pDX, IDC_RETRIEVE_BACKGROUNDS, m_bRetrieveBackgrounds);
  DDX_Check(pDX, IDC_RETRIEVE_JAVA, m_bRetrieveJava);
  DDX_Check(pDX, IDC_NAMES_ONLY, m_bNamesOnly);
}

BOOL CPropPage1::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  Categories().Fill();
  ApplyModeRule();
  return TRUE;
}

void CPropPage1::OnModeClicked() {
  UpdateData(TRUE);
  ApplyModeRule();
}

// Index 1 means only listed categories are retrieved: the list and its buttons are enabled and the
// general size limit is disabled. Index 0 reverses this. Disabling leaves the texts and rows as
// they are, so switching back brings them into use again.
void CPropPage1::ApplyModeRule() {
  const BOOL listed = m_nRetrievalMode == 1;
  for (int id : {IDC_CATEGORY_LIST, IDC_CATEGORY_ADD, IDC_CATEGORY_EDIT, IDC_CATEGORY_DELETE})
    GetDlgItem(id).EnableWindow(listed);
  GetDlgItem(IDC_SIZE_LIMIT).EnableWindow(!listed);
}

// These three only forward, each through a fresh helper, so no list state has to be kept between
// clicks.
void CPropPage1::OnAdd() { Categories().OnAdd(); }
void CPropPage1::OnEdit() { Categories().OnEdit(); }
void CPropPage1::OnDelete() { Categories().OnDelete(); }

// ---- Browsing/Mirroring ---------------------------------------------------------------------

BOOL CPropPage6::OnNotify(int id, Notify code) {
  static constexpr CNotifyEntry<CPropPage6> kMap[] = {
      {Notify::Clicked, IDC_LOCALIZE_LINKS, &CPropPage6::OnLocalize},
      {Notify::Clicked, IDC_CHARSET_TAGS, &CPropPage6::OnCharsetTags},
      {Notify::Clicked, IDC_REPLICATE_DIRECTORIES, &CPropPage6::OnReplicate},
      {Notify::Clicked, IDC_RELINK_NOW, &CPropPage6::OnRelinkNow},
  };
  return DispatchNotify(this, kMap, id, code) || CPropertyPage::OnNotify(id, code);
}

void CPropPage6::DoDataExchange(CDataExchange* pDX) {
  DDX_Check(pDX, IDC_ALWAYS_SAVE_HTML, m_bAlwaysSaveHtml);
  DDX_Check(pDX, IDC_REPLICATE_DIRECTORIES, m_bReplicateDirectories);
  DDX_Check(pDX, IDC_BROWSER_FILENAMES, m_bBrowserFileNames);
  DDX_Check(pDX, IDC_CHARSET_TAGS, m_bAddCharsetTags);
  DDX_Check(pDX, IDC_META_TAGS, m_bAddMetaTags);
  DDX_Check(pDX, IDC_LOCALIZE_LINKS, m_bLocalizeLinks);
  DDX_Check(pDX, IDC_SHORT_NAME_LINKS, m_bShortNameLinks);
  DDX_Check(pDX, IDC_ACCEPT_ERROR_PAGES, m_bAcceptErrorPages);
  DDX_Check(pDX, IDC_SET_FILE_DATES, m_bSetFileDates);
  DDX_Radio(pDX, IDC_UNRETRIEVED_MESSAGE, m_nUnretrievedLinks);
}

BOOL CPropPage6::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // Both tests are needed, since IsRunning alone is FALSE without a project and would leave the
  // button enabled.
  GetDlgItem(IDC_RELINK_NOW).EnableWindow(ProjectOf(*this) != nullptr && !IsRunning(*this));
  GetDlgItem(IDC_META_TAGS).EnableWindow(m_bAddCharsetTags != 0);
  ApplyLocalizeRule();
  return TRUE;
}

void CPropPage6::OnLocalize() {
  UpdateData(TRUE);
  ApplyLocalizeRule();
}

void CPropPage6::ApplyLocalizeRule() {
  // The group box is in the list too, so its caption is disabled together with its radio buttons.
  for (int id : {IDC_UNRETRIEVED_GROUP, IDC_UNRETRIEVED_MESSAGE, IDC_UNRETRIEVED_INTERNET,
                 IDC_UNRETRIEVED_LOCAL, IDC_SHORT_NAME_LINKS})
    GetDlgItem(id).EnableWindow(m_bLocalizeLinks != 0);
}

// Meta tags depend on charset tags, so turning the latter off also clears the former. Turning them
// on only enables the box and leaves it unchecked.
void CPropPage6::OnCharsetTags() {
  UpdateData(TRUE);
  GetDlgItem(IDC_META_TAGS).EnableWindow(m_bAddCharsetTags != 0);
  if (m_bAddCharsetTags) return;
  m_bAddMetaTags = 0;
  // Writes every member back to the controls. Nothing the user entered is lost, because
  // UpdateData(TRUE) has just read them all.
  UpdateData(FALSE);
}

// Asks for confirmation when the project holds more than its start addresses, and undoes the click
// if the user declines.
void CPropPage6::OnReplicate() {
  // The click has already moved the check; the member still holds the old state.
  const int before = m_bReplicateDirectories;
  UpdateData(TRUE);
  const CPropSheetProject* project = ProjectOf(*this);
  // With 2 start addresses and 2 URLs the change is accepted without a question; a third URL
  // brings up the warning.
  if (project == nullptr || project->GetUrlCount() <= project->GetStartCount()) return;
  if (MessageBox(kFolderStructureWarning, NoticeButtons::OkCancel, NoticeIcon::Exclamation) ==
      NoticeAnswer::Ok)
    return;
  // The exchange has already stored the new state, so the member must go back along with the check
  // box, or the two would disagree.
  m_bReplicateDirectories = before;
  GetDlgItem(IDC_REPLICATE_DIRECTORIES).SetCheck(before);
}

void CPropPage6::OnRelinkNow() {
  CPropSheetProject* project = ProjectOf(*this);
  // The exchange runs before relinking so that the project is handed a page with the current
  // settings; a failed exchange stops here.
  if (project == nullptr || !UpdateData(TRUE)) return;
  project->RelinkNow(*this);
}

// ---- Exploration ----------------------------------------------------------------------------

BOOL CPropPage2::OnNotify(int id, Notify code) {
  static constexpr CNotifyEntry<CPropPage2> kMap[] = {
      {Notify::Clicked, IDC_EXPLORE_MAPS, &CPropPage2::OnExploreMaps},
  };
  return DispatchNotify(this, kMap, id, code) || CPropertyPage::OnNotify(id, code);
}

// Each range check directly follows the exchange of its own field, the usual DDX/DDV order that
// ties a failure to the right control. The checks do not look at the enabled state, so the probe
// step must be in range even while map exploration is off.
void CPropPage2::DoDataExchange(CDataExchange* pDX) {
  DDX_Check(pDX, IDC_EXPLORE_MAPS, m_bExploreServerMaps);
  DDX_Text(pDX, IDC_MAP_PROBE_STEP, m_nMapProbeStep);
  DDV_Range(pDX, m_nMapProbeStep, PropertyRange::MapProbeStep);
  DDX_Check(pDX, IDC_EXPLORE_FRAMES, m_bExploreFrames);
  DDX_Check(pDX, IDC_EXPLORE_FORMS, m_bExploreForms);
  DDX_Check(pDX, IDC_PROCESS_SCRIPTS, m_bProcessScripts);
  DDX_Check(pDX, IDC_COOKIES, m_bAcceptCookies);
  DDX_Text(pDX, IDC_THREAD_COUNT, m_nThreadCount);
  DDV_Range(pDX, m_nThreadCount, PropertyRange::ThreadCount);
  DDX_Text(pDX, IDC_IDLE_TIMEOUT, m_nIdleTimeout);
  DDV_Range(pDX, m_nIdleTimeout, PropertyRange::IdleTimeout);
  DDX_Text(pDX, IDC_BUSY_RETRIES, m_nBusyRetries);
  DDV_Range(pDX, m_nBusyRetries, PropertyRange::BusyRetries);
  DDX_Text(pDX, IDC_RECEIVE_RETRIES, m_nReceiveRetries);
  DDV_Range(pDX, m_nReceiveRetries, PropertyRange::ReceiveRetries);
  DDX_Radio(pDX, IDC_UPDATE_GOOD, m_nUpdateMode);
  DDX_Check(pDX, IDC_UPDATE_PAGES, m_bUpdatePages);
  DDX_Check(pDX, IDC_UPDATE_MAPS, m_bUpdateServerMaps);
  DDX_Check(pDX, IDC_UPDATE_EMBEDDED, m_bUpdateEmbedded);
  DDX_Check(pDX, IDC_UPDATE_OTHER, m_bUpdateOther);
}

BOOL CPropPage2::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  GetDlgItem(IDC_MAP_PROBE_STEP).EnableWindow(m_bExploreServerMaps != 0);
  return TRUE;
}

void CPropPage2::OnExploreMaps() {
  // The check box is the first field exchanged, so it is read even when a later number on the page
  // is refused.
  UpdateData(TRUE);
  GetDlgItem(IDC_MAP_PROBE_STEP).EnableWindow(m_bExploreServerMaps != 0);
}

// ---- Exclusions -----------------------------------------------------------------------------

void CPropPage3::DoDataExchange(CDataExchange* pDX) {
  // No length check follows the keywords, unlike the two exclusion texts below.
  DDX_Text(pDX, IDC_KEYWORDS, m_strKeywords);
  DDX_Check(pDX, IDC_KEYWORD_CASE, m_bKeywordCase);
  DDX_Check(pDX, IDC_KEYWORD_WHOLE_WORDS, m_bKeywordWholeWords);
  DDX_Text(pDX, IDC_EXCLUDED_NAMES, m_strExcludedNames);
  // The limit is inclusive: 79 characters pass and 80 are refused.
  DDV_MaxChars(pDX, m_strExcludedNames, 79);
  DDX_Text(pDX, IDC_EXCLUDED_ADDRESSES, m_strExcludedAddresses);
  DDV_MaxChars(pDX, m_strExcludedAddresses, 1187);
}

// ---- Netiquette -----------------------------------------------------------------------------

BOOL CPropPage7::OnNotify(int id, Notify code) {
  // All five identity buttons share one handler, since the rule works from the selected index and
  // not from the button clicked.
  static constexpr CNotifyEntry<CPropPage7> kMap[] = {
      {Notify::Clicked, IDC_AGENT_ANONYMOUS, &CPropPage7::OnAgentClicked},
      {Notify::Clicked, IDC_AGENT_OWN, &CPropPage7::OnAgentClicked},
      {Notify::Clicked, IDC_AGENT_MSIE, &CPropPage7::OnAgentClicked},
      {Notify::Clicked, IDC_AGENT_FIREFOX, &CPropPage7::OnAgentClicked},
      {Notify::Clicked, IDC_AGENT_CUSTOM, &CPropPage7::OnAgentClicked},
      {Notify::Clicked, IDC_OBEY_ROBOTS, &CPropPage7::OnObeyRobots},
  };
  return DispatchNotify(this, kMap, id, code) || CPropertyPage::OnNotify(id, code);
}

void CPropPage7::DoDataExchange(CDataExchange* pDX) {
  DDX_Check(pDX, IDC_DOMAIN_DISPERSED, m_bDomainDispersed);
  DDX_Check(pDX, IDC_OVERLOAD_PROTECTION, m_bOverloadProtection);
  DDX_Check(pDX, IDC_OBEY_ROBOTS, m_bObeyRobots);
  DDX_Text(pDX, IDC_REQUEST_DELAY, m_nRequestDelay);
  DDV_Range(pDX, m_nRequestDelay, PropertyRange::RequestDelay);
  // Despite its name, the member is a radio index: 0 means IDC_DELAY_SLOW_SERVERS is selected.
  DDX_Radio(pDX, IDC_DELAY_SLOW_SERVERS, m_nDelayAllServers);
  DDX_Text(pDX, IDC_REFERER_DOMAIN, m_strRefererDomain);
  DDV_MaxChars(pDX, m_strRefererDomain, 50);
  DDX_Radio(pDX, IDC_AGENT_ANONYMOUS, m_nAgentIdentity);
  DDX_Text(pDX, IDC_MSIE_VERSION, m_strMsieVersion);
  DDV_MaxChars(pDX, m_strMsieVersion, 11);
  DDX_Text(pDX, IDC_FIREFOX_VERSION, m_strFirefoxVersion);
  DDV_MaxChars(pDX, m_strFirefoxVersion, 11);
  DDX_Text(pDX, IDC_CUSTOM_AGENT, m_strCustomAgent);
  DDV_MaxChars(pDX, m_strCustomAgent, 79);
}

BOOL CPropPage7::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  ApplyAgentRule();
  return TRUE;
}

void CPropPage7::OnAgentClicked() {
  UpdateData(TRUE);
  ApplyAgentRule();
}

// The index follows the order of the radio buttons from IDC_AGENT_ANONYMOUS, so reordering them in
// the template means changing these numbers. At most one of the three fields is enabled; with
// index 0 or 1 none is.
void CPropPage7::ApplyAgentRule() {
  GetDlgItem(IDC_MSIE_VERSION).EnableWindow(m_nAgentIdentity == 2);
  GetDlgItem(IDC_FIREFOX_VERSION).EnableWindow(m_nAgentIdentity == 3);
  GetDlgItem(IDC_CUSTOM_AGENT).EnableWindow(m_nAgentIdentity == 4);
}

void CPropPage7::OnObeyRobots() {
  UpdateData(TRUE);
  // Shown only when the box is being cleared. It offers just OK and does not undo the change.
  if (!m_bObeyRobots) MessageBox(kRobotsNote, NoticeButtons::Ok, NoticeIcon::Information);
}

// ---- Advanced -------------------------------------------------------------------------------

BOOL CPropPage5::OnNotify(int id, Notify code) {
  static constexpr CNotifyEntry<CPropPage5> kMap[] = {
      {Notify::Clicked, IDC_RUN_CONTINUOUSLY, &CPropPage5::OnRunContinuously},
  };
  return DispatchNotify(this, kMap, id, code) || CPropertyPage::OnNotify(id, code);
}

// The numbers here have no range checks, so any value the exchange accepts is stored.
void CPropPage5::DoDataExchange(CDataExchange* pDX) {
  DDX_Check(pDX, IDC_AUTORUN, m_bAutoRun);
  DDX_Text(pDX, IDC_TIME_LIMIT, m_nTimeLimitMinutes);
  DDX_Text(pDX, IDC_PROJECT_SIZE_LIMIT, m_nProjectSizeLimit);
  DDX_Check(pDX, IDC_RUN_CONTINUOUSLY, m_bRunContinuously);
  DDX_Text(pDX, IDC_RERUN_DELAY, m_nRerunDelay);
  DDX_Check(pDX, IDC_EXIT_WHEN_DONE, m_bExitWhenDone);
  DDX_Check(pDX, IDC_SYNCHRONIZE, m_bSynchronize);
  DDX_Check(pDX, IDC_BROWSER_COOKIES, m_bBrowserCookies);
  DDX_Text(pDX, IDC_EXTRA_HEADERS, m_strExtraHeaders);
}

BOOL CPropPage5::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // Uses the stored setting; later clicks are handled by OnRunContinuously.
  GetDlgItem(IDC_RERUN_DELAY).EnableWindow(m_bRunContinuously != 0);
  return TRUE;
}

void CPropPage5::OnRunContinuously() {
  UpdateData(TRUE);
  // Disabling the field does not clear it, so a delay of 5 is still there when continuous running
  // is turned on again.
  GetDlgItem(IDC_RERUN_DELAY).EnableWindow(m_bRunContinuously != 0);
}
