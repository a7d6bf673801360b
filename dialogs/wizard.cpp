/*
 * Runs a four-page wizard whose pages read each other's fields through the sheet that owns them.
 * The kind chosen on the first page decides what the second and third show, which checks they make
 * and what they write. A page's OnWizardNext returns 0 to go on, -1 to stay, or a page's resource
 * id to jump there. OnSetActive adapts a page to the current kind on each visit, because the user
 * may go back and choose another. The retrieval settings are written first and the starting
 * addresses are added after them, once the page's own checks have passed.
 */
#include "dialogs/wizard.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "dialogs/startaddressdlg.h"
#include "foundation/url.h"
#include "resources/ids.h"

namespace {

// Takes the length from the string itself, so the copy does not stop at a zero byte.
std::string Text(const CByteString& text) { return std::string(text.GetText(), text.GetSize()); }

// Copies at most kFileTypeWidth - 1 bytes into the cleared slot, so a longer text is cut and still
// ends in a zero.
void SetSlot(char (&slot)[kFileTypeWidth], const char* text) {
  std::memset(slot, 0, kFileTypeWidth);
  std::strncpy(slot, text, kFileTypeWidth - 1);
}

// The per-kind presets, written when the address is added.
struct CKindPreset {
  // Copied one for one into the project properties of the same names. For kinds other than the
  // file search, WriteFileChoice then sets AlwaysSaveHtml again from the quick choice.
  BYTE AlwaysSaveHtml, LocalizeLinks, UnretrievedLinks, ReplicateDirectories, NamesOnly;
  // Goes with the starting address, in the carrier's m_nBoundary, and not into the properties.
  int Boundary;
};

// Indexed by WizardKind, so the rows must stay in the order of the enum's values.
constexpr CKindPreset kPresets[] = {
    /* kWizBrowsableCopy */ {1, 1, 0, 0, 0, 0},
    /* kWizDuplicate */ {1, 1, 0, 1, 0, 0},
    /* kWizFileSearch */ {0, 1, 0, 0, 0, 0},
    /* kWizExplore */ {0, 0, 1, 0, 1, 2},
    /* kWizKnownFiles */ {0, 0, 1, 0, 0, 0},
    /* kWizKeywords */ {1, 1, 1, 0, 0, 1},
};

// A kind outside the table, such as -1 or 6, gets row 0 instead of reading past the array.
const CKindPreset& PresetOf(int kind) {
  return kPresets[kind >= 0 && kind < static_cast<int>(std::size(kPresets)) ? kind : 0];
}

// The position of a caption is the value of m_nQuickChoice it stands for, so both caption arrays
// must keep the order of the cases in WriteFileChoice.
constexpr const char* kQuickCaptions[] = {"Just text", "Text and graphics", "Text, graphics, and sound",
                                          "Everything"};
constexpr const char* kExploreCaptions[] = {"Text", "Graphics", "Text and Graphics", "Everything"};
// Also in choice order: entry i is the button for m_nQuickChoice == i.
constexpr int kQuickIds[] = {IDC_WIZ_QUICK0, 1161, 1162, 1163};

}  // namespace

// ---- the sheet -------------------------------------------------------------

CWizSheet::CWizSheet(CWizardProject& project) : CPropertySheet("Wizard"), m_Project(project) {
  // The order of these calls is the order of the steps and gives the pages their indexes 0 to 3.
  AddPage(&m_Page1);
  AddPage(&m_Page2);
  AddPage(&m_Page3);
  AddPage(&m_Page4);
  SetWizardMode();
}

std::string WizardProjectTitle(const char* address) {
  CUrlParts parts;
  parts.Parse(address == nullptr ? "" : address, CUrlParts(), TRUE);
  // Must come before the cut at the colon: in a host still holding "user:pw@", the cut would leave
  // just "user".
  parts.StripUserInfo();
  std::string_view host(parts.Host.GetText(), parts.Host.GetSize());
  // Drops the port, so that "org:8080" is compared as "org".
  if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) host = host.substr(0, colon);
  constexpr std::string_view kCommon = "www|com|net|org|edu|gov|mil|int";
  std::string_view title;
  while (!host.empty()) {
    const std::size_t dot = host.find('.');
    const std::string_view label = host.substr(0, dot);
    // The find is a substring test on the whole list, so "co" is rejected because it occurs in
    // "com". The strict size comparison keeps the first of equal lengths and passes over the empty
    // label between two dots.
    if (label.size() > title.size() && kCommon.find(label) == std::string_view::npos) title = label;
    // The last label has no dot after it. Without this break dot + 1 would wrap to 0, nothing
    // would be removed and the loop would not end.
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  // The title is a view into the local parts, so it has to be copied out before returning.
  return title.empty() ? std::string("Untitled") : std::string(title);
}

// ---- step 1 ----------------------------------------------------------------

CWizPage1::CWizPage1() : CPropertyPage(IDD_WIZ_STEP1) {}
// The cast is unchecked. It holds because the page is a member of CWizSheet, whose constructor
// adds it to itself; the other pages rely on the same.
CWizSheet& CWizPage1::Sheet() const { return *static_cast<CWizSheet*>(GetSheet()); }

BOOL CWizPage1::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  SetDlgItemText(IDC_START_TITLE, "Welcome to the New Project Wizard!");
  return TRUE;
}

BOOL CWizPage1::OnSetActive() {
  GetSheet()->SetWizardButtons(PSWIZB_NEXT);
  return TRUE;
}

// The radio group's position becomes m_nKind, so the buttons must follow the order of WizardKind.
void CWizPage1::DoDataExchange(CDataExchange* pDX) { DDX_Radio(pDX, IDC_WIZ_KIND0, m_nKind); }

// Puts the quick choice back to "Everything" for the three kinds that show those buttons, so that
// a choice made for an earlier kind does not carry over.
LRESULT CWizPage1::OnWizardNext() {
  if (m_nKind == kWizBrowsableCopy || m_nKind == kWizDuplicate || m_nKind == kWizExplore) {
    CWizPage3& step3 = Sheet().m_Page3;
    step3.m_nQuickChoice = 3;
    // A step already made shows the choice again; only its radio buttons,
    // as Back left its other fields unread.
    if (step3.IsWindowOpen())
      for (int i = 0; i < 4; ++i) step3.GetDlgItem(kQuickIds[i]).SetCheck(i == 3 ? 1 : 0);
  }
  return 0;
}

// ---- step 2 ----------------------------------------------------------------

CWizPage2::CWizPage2() : CPropertyPage(IDD_WIZ_STEP2) {}
CWizSheet& CWizPage2::Sheet() const { return *static_cast<CWizSheet*>(GetSheet()); }

BOOL CWizPage2::OnInitDialog() { return CPropertyPage::OnInitDialog(); }

void CWizPage2::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_WIZ_ADDRESS, m_strAddress);
  DDX_Text(pDX, IDC_WIZ_ADDRESS_LIST, m_strAddressList);
  DDX_Text(pDX, IDC_WIZ_DEPTH, m_nDepth);
  // Follows the exchange of the same field directly, so that a failure concerns the depth box.
  // 65500 passes and 65501 is refused.
  DDV_MinMaxDWord(pDX, m_nDepth, 0, kWizardDepthMax);
}

BOOL CWizPage2::OnSetActive() {
  GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  // Decides between two sets of controls on the same page: a single address with its depth, or a
  // list of file addresses.
  const BOOL list = Sheet().m_Page1.m_nKind == kWizKnownFiles;
  SetDlgItemText(IDC_START_TITLE, list ? "Files to Retrieve" : "Starting Address");
  for (int id : {IDC_WIZ_INSTRUCTION, IDC_WIZ_ADDRESS, IDC_WIZ_DEPTH_QUESTION, IDC_WIZ_DEPTH_UPTO,
                 IDC_WIZ_DEPTH, IDC_WIZ_DEPTH_LINKS})
    GetDlgItem(id).ShowWindow(!list);
  for (int id : {IDC_WIZ_LIST_INSTRUCTION, IDC_WIZ_ADDRESS_LIST}) GetDlgItem(id).ShowWindow(list);
  GetDlgItem(list ? IDC_WIZ_ADDRESS_LIST : IDC_WIZ_ADDRESS).SetFocus();
  return TRUE;
}

// For kind 4 this step does the writing and skips step 3. For the other kinds it just checks the
// address, and step 3 writes.
LRESULT CWizPage2::OnWizardNext() {
  if (Sheet().m_Page1.m_nKind == kWizKnownFiles) return AddKnownFiles();
  if (m_strAddress.IsEmpty()) {
    MessageBox(kWizardAddressRefused);
    return -1;
  }
  CUrlParts parts;
  parts.Parse(m_strAddress.GetText(), CUrlParts(), TRUE);
  // An address that names a scheme the project cannot retrieve would be
  // refused when it is added, after the user has filled step 3.
  const BOOL noScheme = parts.Scheme == UrlScheme::Unknown && m_strAddress.FindChar('@') < 0;
  if (noScheme ||
      (parts.Scheme != UrlScheme::Unknown && !CStartAddressDlg::IsRetrievableScheme(parts.Scheme))) {
    MessageBox(kWizardAddressRefused);
    GetDlgItem(IDC_WIZ_ADDRESS).SetFocus();
    return -1;
  }
  return 0;
}

// Collects the addresses before touching the project, so a list of blank lines leaves the project
// as it was.
LRESULT CWizPage2::AddKnownFiles() {
  std::vector<std::string> addresses;
  const std::string list = Text(m_strAddressList);
  std::size_t start = 0;
  // With <= an empty list still gets one pass, which finds nothing; start then becomes size + 1
  // and ends the loop.
  while (start <= list.size()) {
    std::size_t end = list.find_first_of("\r\n", start);
    if (end == std::string::npos) end = list.size();
    // A line of blanks is a blank line too.
    const std::size_t first = list.find_first_not_of(" \t", start);
    // On a blank line the search stops at the line end, so first equals end; when the list runs
    // out in blanks it is npos. Both fail this test, and passing it means end - 1 cannot wrap
    // below zero.
    if (first < end) {
      const std::size_t last = list.find_last_not_of(" \t", end - 1);
      addresses.push_back(list.substr(first, last - first + 1));
    }
    // Steps over one character, so CR LF yields an extra empty line between the two, which is
    // dropped like other blank lines.
    start = end + 1;
  }
  if (addresses.empty()) {
    MessageBox(kWizardAddressRefused);
    return -1;
  }
  CProjectProperties& p = Sheet().Project().Properties();
  const CKindPreset& preset = PresetOf(kWizKnownFiles);
  p.AlwaysSaveHtml = preset.AlwaysSaveHtml;
  p.LocalizeLinks = preset.LocalizeLinks;
  p.UnretrievedLinks = preset.UnretrievedLinks;
  p.ReplicateDirectories = preset.ReplicateDirectories;
  p.NamesOnly = preset.NamesOnly;
  // Step 3 is skipped for this kind, so the mode and the embedded and background flags that
  // WriteFileChoice would set are fixed here.
  p.RetrievalMode = 0;
  p.RetrieveEmbedded = 0;
  p.RetrieveBackgrounds = 0;
  p.SizeLimitKB = 0;
  for (const std::string& address : addresses) {
    CStartAddressDlg carrier;
    carrier.m_strAddress = CByteString(address.c_str());
    carrier.m_nBoundary = preset.Boundary;
    carrier.m_nDepth = 0;
    carrier.m_nExternalDepth = 0;
    Sheet().Project().AddStartingAddress(carrier);
  }
  // Naming the page makes the sheet jump over step 3.
  return IDD_WIZ_STEP4;
}

// ---- step 3 ----------------------------------------------------------------

CWizPage3::CWizPage3()
    : CPropertyPage(IDD_WIZ_STEP3),
      m_List(*this, IDC_WIZ_CATEGORY_LIST, IDC_CATEGORY_ADD,
             {m_FileTypes, m_FileTypeMinKB, m_FileTypeMaxKB, &m_nFileTypeCount}) {}
CWizSheet& CWizPage3::Sheet() const { return *static_cast<CWizSheet*>(GetSheet()); }

BOOL CWizPage3::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  SetDlgItemText(IDC_START_TITLE, "Project Properties");
  // The constructor gave m_List this page's slot arrays and count, so the entries edited in the
  // list are those WriteFileChoice later copies.
  m_List.Fill();
  return TRUE;
}

void CWizPage3::DoDataExchange(CDataExchange* pDX) {
  DDX_Radio(pDX, IDC_WIZ_QUICK0, m_nQuickChoice);
  DDX_Text(pDX, IDC_ACCOUNT, m_strAccount);
  DDV_MaxChars(pDX, m_strAccount, kWizardAccountLimit);
  DDX_Text(pDX, IDC_PASSWORD, m_strPassword);
  DDV_MaxChars(pDX, m_strPassword, kWizardPasswordLimit);
  DDX_Text(pDX, IDC_KEYWORDS, m_strKeywords);
}

// Double-clicking an entry acts as Edit and the Delete key as the Delete button. What the map does
// not handle goes on to the base class.
BOOL CWizPage3::OnNotify(int id, Notify code) {
  static constexpr CNotifyEntry<CWizPage3> kMap[] = {
      {Notify::Clicked, IDC_CATEGORY_ADD, &CWizPage3::OnAddCategory},
      {Notify::Clicked, IDC_CATEGORY_EDIT, &CWizPage3::OnEditCategory},
      {Notify::DoubleClicked, IDC_WIZ_CATEGORY_LIST, &CWizPage3::OnEditCategory},
      {Notify::Clicked, IDC_WIZ_CATEGORY_DELETE, &CWizPage3::OnDeleteCategory},
      {Notify::DeleteKey, IDC_WIZ_CATEGORY_LIST, &CWizPage3::OnDeleteCategory},
  };
  return DispatchNotify(this, kMap, id, code) || CPropertyPage::OnNotify(id, code);
}

void CWizPage3::OnAddCategory() { m_List.OnAdd(); }
void CWizPage3::OnEditCategory() { m_List.OnEdit(); }
void CWizPage3::OnDeleteCategory() { m_List.OnDelete(); }

BOOL CWizPage3::OnSetActive() {
  GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  CWizPage2& step2 = Sheet().m_Page2;
  // Credentials typed into step 2's address move to this step's fields. NormalizeAddress changes
  // that address in place and leaves the account and password in the carrier. An address without
  // '@' skips the block, so a later visit keeps what the user has typed here.
  if (step2.m_strAddress.FindChar('@') >= 0) {
    CStartAddressDlg carrier;
    carrier.NormalizeAddress(step2.m_strAddress);
    // Step 2's edit box must follow its field, or its next data exchange would read the old text
    // back.
    if (step2.IsWindowOpen()) step2.SetDlgItemText(IDC_WIZ_ADDRESS, Text(step2.m_strAddress));
    m_strAccount = carrier.m_strAccount;
    m_strPassword = carrier.m_strPassword;
    // The controls are set along with the fields, because leaving the step reads the controls
    // again.
    SetDlgItemText(IDC_ACCOUNT, Text(m_strAccount));
    SetDlgItemText(IDC_PASSWORD, Text(m_strPassword));
  }
  const int kind = Sheet().m_Page1.m_nKind;
  const char* instruction = "";
  switch (kind) {
    case kWizBrowsableCopy:
      instruction = "When creating the local website, retrieve:";
      break;
    case kWizDuplicate:
      instruction = "When duplicating the website, copy these files:";
      break;
    case kWizFileSearch:
      instruction = "Search for the types and sizes of files listed below:";
      break;
    case kWizExplore:
      instruction = "When exploring remote sites, look for these files:";
      break;
    case kWizKeywords:
      instruction = "Look for these keywords (separate with semicolons):";
      break;
    default:
      break;
  }
  SetDlgItemText(IDC_WIZ_INSTRUCTION, instruction);
  // The same three kinds for which step 1 resets the quick choice; the two tests must agree.
  const BOOL quick = kind == kWizBrowsableCopy || kind == kWizDuplicate || kind == kWizExplore;
  const char* const* captions = kind == kWizExplore ? kExploreCaptions : kQuickCaptions;
  for (int i = 0; i < 4; ++i) {
    GetDlgItem(kQuickIds[i]).ShowWindow(quick);
    SetDlgItemText(kQuickIds[i], captions[i]);
  }
  GetDlgItem(IDC_WIZ_NOTE).ShowWindow(kind == kWizExplore);
  const BOOL list = kind == kWizFileSearch;
  for (int id : {IDC_WIZ_CATEGORY_LIST, IDC_CATEGORY_ADD, IDC_CATEGORY_EDIT, IDC_WIZ_CATEGORY_DELETE}) {
    GetDlgItem(id).ShowWindow(list);
    GetDlgItem(id).EnableWindow(list);
  }
  GetDlgItem(IDC_KEYWORDS).ShowWindow(kind == kWizKeywords);
  return TRUE;
}

// Expects the kind's preset to be in place already. A file search copies the page's own category
// list and leaves the preset's AlwaysSaveHtml alone; other kinds turn the quick choice into
// built-in categories and flags.
void CWizPage3::WriteFileChoice(CProjectProperties& p, int kind) const {
  if (kind == kWizFileSearch) {
    p.RetrievalMode = 1;
    p.RetrieveEmbedded = 1;
    p.RetrieveBackgrounds = 1;
    for (int i = 0; i < m_nFileTypeCount && i < kFileTypeCount; ++i) {
      std::memcpy(p.FileTypes[i], m_FileTypes[i], kFileTypeWidth);
      p.FileTypeMinKB[i] = m_FileTypeMinKB[i];
      p.FileTypeMaxKB[i] = m_FileTypeMaxKB[i];
    }
    return;
  }
  const BOOL explore = kind == kWizExplore;
  std::vector<unsigned int> categories;
  switch (m_nQuickChoice) {
    case 0:
      categories = {ID_CATEGORY_TEXT};
      p.AlwaysSaveHtml = 1;
      p.RetrieveEmbedded = p.RetrieveBackgrounds = 0;
      break;
    case 1:
      categories = explore ? std::vector<unsigned int>{ID_CATEGORY_GRAPHICS}
                           : std::vector<unsigned int>{ID_CATEGORY_GRAPHICS, ID_CATEGORY_TEXT};
      p.AlwaysSaveHtml = explore ? 0 : 1;
      p.RetrieveEmbedded = p.RetrieveBackgrounds = 1;
      break;
    // When exploring, choices 1 and 2 write the same Graphics category and differ in
    // AlwaysSaveHtml, which is 0 for 1 and 1 for 2.
    case 2:
      categories = explore
                       ? std::vector<unsigned int>{ID_CATEGORY_GRAPHICS}
                       : std::vector<unsigned int>{ID_CATEGORY_GRAPHICS, ID_CATEGORY_TEXT, ID_CATEGORY_AUDIO};
      p.AlwaysSaveHtml = 1;
      p.RetrieveEmbedded = p.RetrieveBackgrounds = 1;
      break;
    // "Everything", and also a value outside 0 to 2: no categories are listed, so the mode below
    // becomes 0.
    default:
      p.AlwaysSaveHtml = 1;
      p.RetrieveEmbedded = p.RetrieveBackgrounds = 1;
      break;
  }
  p.RetrievalMode = categories.empty() ? 0 : 1;
  for (std::size_t i = 0; i < categories.size(); ++i)
    SetSlot(p.FileTypes[i], CCategoryList::BuiltInText(categories[i]));
}

LRESULT CWizPage3::OnWizardNext() {
  CWizSheet& sheet = Sheet();
  const int kind = sheet.m_Page1.m_nKind;
  // Checked before the first write, so a refusal leaves the project unchanged.
  if (kind == kWizFileSearch && m_nFileTypeCount == 0) {
    MessageBox(kWizardNoFileType);
    return -1;
  }
  CProjectProperties& p = sheet.Project().Properties();
  const CKindPreset& preset = PresetOf(kind);
  p.AlwaysSaveHtml = preset.AlwaysSaveHtml;
  p.LocalizeLinks = preset.LocalizeLinks;
  p.UnretrievedLinks = preset.UnretrievedLinks;
  p.ReplicateDirectories = preset.ReplicateDirectories;
  p.NamesOnly = preset.NamesOnly;
  // Must follow the preset copy. Exploring with "Everything" has AlwaysSaveHtml 0 in its preset
  // and 1 from the choice, and the choice has to win.
  WriteFileChoice(p, kind);
  if (kind == kWizKeywords) p.SetKeywords(m_strKeywords.GetText());
  // The dialog object is not opened here; it just carries the address and its settings to the
  // project.
  CStartAddressDlg carrier;
  carrier.m_strAddress = sheet.m_Page2.m_strAddress;
  // The range check on step 2 keeps the depth at 65500 or less, so it fits an int.
  carrier.m_nDepth = static_cast<int>(sheet.m_Page2.m_nDepth);
  carrier.m_nExternalDepth = 0;
  carrier.m_nBoundary = preset.Boundary;
  carrier.m_strAccount = m_strAccount;
  carrier.m_strPassword = m_strPassword;
  sheet.Project().AddStartingAddress(carrier);
  return 0;
}

// ---- step 4 ----------------------------------------------------------------

CWizPage4::CWizPage4() : CPropertyPage(IDD_WIZ_STEP4) {}
CWizSheet& CWizPage4::Sheet() const { return *static_cast<CWizSheet*>(GetSheet()); }

BOOL CWizPage4::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  SetDlgItemText(IDC_START_TITLE, "Congratulations!");
  return TRUE;
}

BOOL CWizPage4::OnSetActive() {
  GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
  return TRUE;
}

// Kind 4 came here straight from step 2, so Back returns there and not to a step 3 it never
// showed.
LRESULT CWizPage4::OnWizardBack() {
  return Sheet().m_Page1.m_nKind == kWizKnownFiles ? IDD_WIZ_STEP2 : IDD_WIZ_STEP3;
}
