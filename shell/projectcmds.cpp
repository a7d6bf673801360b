/*
 * Carries out the document's menu commands: OnDocumentCommand turns an id into a call, and the
 * handlers change the properties, the URL table, the page tree and file list, and the files on
 * disk. Settings travel from Properties into a property sheet and back, and a change of
 * BrowserFileNames renames the saved files before it is stored. Entry numbers are positions in
 * Database.UrlTable, so deleting an entry only flags it, while ClearDatabase replaces the whole
 * table and empties whatever holds numbers. Renaming and deleting saved files first check that the
 * path lies in the project folder.
 */
#include "shell/projectcmds.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/dialogrunner.h"
#include "dialogs/propsheet.h"
#include "dialogs/startaddressdlg.h"
#include "foundation/files.h"
#include "foundation/notices.h"
#include "foundation/progress.h"
#include "foundation/services.h"
#include "model/propertytable.h"
#include "model/zeldoc.h"
#include "platform/movefile.h"
#include "platform/ui/filedialog.h"
#include "platform/userdirs.h"
#include "scanning/localname.h"
#include "scanning/localpath.h"
#include "shell/addresscmds.h"
#include "shell/commandhost.h"

// ---- texts of favourites and the home page ------------------------------------------------

CByteString FavoriteHead(const CByteString& address) {
  CByteString head("[DEFAULT]\r\nBASEURL=");
  head.AppendString(address);
  head.AppendText("\r\n[InternetShortcut]\r\nURL=");
  head.AppendString(address);
  head.AppendText("\r\n");
  return head;
}

// Turns a host into a file name without folder or extension: "a.test:8080" gives "a.test-8080". A
// null or empty host gives "favorite".
CByteString FavoriteBaseName(const char* host) {
  CByteString name(host ? host : "");
  for (UINT i = 0; i < name.GetSize(); ++i) {
    // Read as unsigned so that bytes from 0x80 up do not turn negative and count as control
    // characters; they stay as they are. A zero byte is caught by the first test, before strchr
    // could match it with the end of its list.
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr) name[i] = '-';
  }
  // A name made of dots would name a folder, not a file of its own.
  if (name.IsEmpty() || name.Equals(".") || name.Equals("..")) name = "favorite";
  return name;
}

// Works in one pass over the input, so the ampersands it writes are not escaped again. Both kinds
// of quote are covered because WriteHomePage puts its results inside single-quoted attributes.
CByteString EscapeHtml(const CByteString& text) {
  CByteString out;
  for (UINT i = 0; i < text.GetSize(); ++i) {
    switch (text[i]) {
      case '&':
        out.AppendText("&amp;");
        break;
      case '<':
        out.AppendText("&lt;");
        break;
      case '>':
        out.AppendText("&gt;");
        break;
      case '"':
        out.AppendText("&quot;");
        break;
      case '\'':
        out.AppendText("&#39;");
        break;
      default:
        out.AppendChar(text[i]);
    }
  }
  return out;
}

// Makes a relative file path usable in a link. Backslashes become slashes, and a percent sign
// already in the name is escaped as well: a file called "a%20b" gives "a%2520b", which a browser
// turns back into the real name.
CByteString EscapeLinkPath(const CByteString& path) {
  static const char kHex[] = "0123456789ABCDEF";
  CByteString out;
  for (UINT i = 0; i < path.GetSize(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (c == '\\') {
      out.AppendChar('/');
    } else if (c <= 0x20 || c >= 0x7F || std::strchr("%#?\"'<>&", c) != nullptr) {
      out.AppendChar('%');
      // The high four bits give the first digit and the low four the second: a space, 0x20,
      // becomes "%20".
      out.AppendChar(kHex[c >> 4]);
      out.AppendChar(kHex[c & 15]);
    } else {
      out.AppendChar(static_cast<char>(c));
    }
  }
  return out;
}

namespace {

// ---- small helpers ------------------------------------------------------------------------

BYTE Check(int value) { return value ? 1 : 0; }

// Brings the index of a sheet's choice into 0 to last before it is narrowed to the property's
// type. With last 2, an index of -1 gives 0 and 5 gives 2.
template <class T>
T Choice(int index, int last) {
  return static_cast<T>(index < 0 ? 0 : index > last ? last : index);
}

// The project folder without its final separator; empty when the project
// has no file.
CByteString FolderWithoutSeparator(const CZelDoc& doc) {
  CByteString folder = doc.GetProjectFolder();
  // Takes off repeated separators too, but stops at one character so that "/" does not become
  // empty.
  while (folder.GetSize() > 1 && (folder.EndsWithChar('/') || folder.EndsWithChar('\\')))
    folder.Truncate(folder.GetSize() - 1);
  return folder;
}

// The folder is deleted only when it is the project's own: a folder of
// its own name inside the folder that holds the project file (a project
// file named only by its extension has no folder of its own).
BOOL IsOwnProjectFolder(const CZelDoc& doc, const CByteString& folder) {
  // A project that was never saved has no folder to delete. Both paths are made full first, so
  // that relative and absolute spellings of the same place compare alike.
  if (folder.IsEmpty() || doc.GetPathName().IsEmpty()) return FALSE;
  const CByteString full = GetFullPath(folder.GetText());
  const CByteString parent = GetDirectoryPart(GetFullPath(doc.GetPathName().GetText()).GetText());
  return !full.IsEmpty() && !parent.IsEmpty() && IsInsideFolder(full.GetText(), parent.GetText(), FALSE) &&
         IsExistingDirectory(full.GetText());
}

// The saved file of an entry that has been given a name, with the
// setting of browser file names as given; empty for an entry without one
// and for a redirect (its file is its target's, renamed with the target).
CByteString SavedPathUnder(CZelDoc& doc, CUrlEntry& e, BYTE browserFileNames,
                           CByteString* relative = nullptr) {
  if (e.NameVariant == 0 || e.IsRedirect()) return CByteString();
  // GetLocalPath and GetLocalRelPath take the setting from the document, so it is swapped in for
  // these calls and put back before returning. Nothing on disk changes here, and callers see the
  // same properties before and after.
  const BYTE kept = doc.Properties.BrowserFileNames;
  doc.Properties.BrowserFileNames = browserFileNames;
  CByteString path;
  e.GetLocalPath(path);
  if (relative) e.GetLocalRelPath(*relative);
  doc.Properties.BrowserFileNames = kept;
  return path;
}

}  // namespace

// ---- Project properties --------------------------------------------------------------------

void CZelDoc::FillPropertySheet(CPropSheet& sheet) {
  // Copies every setting the sheet shows out of Properties; ApplyPropertySheet is the way back. A
  // setting added to one must be added to the other, or a press of OK would store the page's own
  // starting value over it.
  const CProjectProperties& p = Properties;
  CPropPage4& summary = sheet.m_Summary;
  summary.m_strProject = FormatByteString("Project %s", GetProjectTitle().GetText());
  // A stored time of 0 stands for a project that has not run yet, and gets its own text instead of
  // a date.
  summary.m_strLastRun =
      p.LastRunTime.GetTime() == 0 ? CByteString(kNeverRunText) : p.LastRunTime.Format(kLastRunFormat);
  // The five figures go into one text, a line each, so their order here is the order in which the
  // page shows them.
  summary.m_strStatistics = FormatByteString(
      "%s\n%s\n%s\n%s\n%s", UIntToString(p.PagesRead).GetText(), UIntToString(p.FilesRetrieved).GetText(),
      UIntToString(p.BytesReceived).GetText(), UIntToString(Database.UrlTable.GetSize()).GetText(),
      UIntToString(Database.StartAddresses.GetSize()).GetText());
  summary.m_bAutoSave = p.AutoSave;
  summary.m_nAutoSaveInterval = p.AutoSaveInterval;

  CPropPage1& files = sheet.m_FileRetrieval;
  files.m_nRetrievalMode = p.RetrievalMode;
  files.m_nSizeLimitKB = p.SizeLimitKB;
  files.m_nFileTypeCount = 0;
  for (int i = 0; i < kFileTypeCount; ++i) {
    CopyToField(files.m_FileTypes[i], FieldText(p.FileTypes[i]).GetText());
    files.m_FileTypeMinKB[i] = p.FileTypeMinKB[i];
    files.m_FileTypeMaxKB[i] = p.FileTypeMaxKB[i];
    // The count ends up one past the last row that has a text, so gaps are included: with rows 0
    // and 2 filled it is 3.
    if (files.m_FileTypes[i][0]) files.m_nFileTypeCount = i + 1;
  }
  files.m_bRetrieveEmbedded = p.RetrieveEmbedded;
  files.m_bRetrieveBackgrounds = p.RetrieveBackgrounds;
  files.m_bRetrieveJava = p.RetrieveJava;
  files.m_bNamesOnly = p.NamesOnly;

  CPropPage6& browsing = sheet.m_Browsing;
  browsing.m_bAlwaysSaveHtml = p.AlwaysSaveHtml;
  browsing.m_bReplicateDirectories = p.ReplicateDirectories;
  browsing.m_bBrowserFileNames = p.BrowserFileNames;
  // Stored the other way round from how it is shown, as are scripts and cookies below: the
  // property says "no", the check box says "yes". ApplyPropertySheet turns them back.
  browsing.m_bAddCharsetTags = !p.NoCharsetTags;
  browsing.m_bAddMetaTags = p.AddMetaTags;
  browsing.m_bLocalizeLinks = p.LocalizeLinks;
  browsing.m_bShortNameLinks = p.ShortNameLinks;
  browsing.m_bAcceptErrorPages = p.AcceptErrorPages;
  browsing.m_bSetFileDates = p.SetFileDates;
  browsing.m_nUnretrievedLinks = p.UnretrievedLinks;

  CPropPage2& explore = sheet.m_Exploration;
  explore.m_bExploreServerMaps = p.ExploreServerMaps;
  explore.m_nMapProbeStep = p.MapProbeStep;
  explore.m_bExploreFrames = p.ExploreFrames;
  explore.m_bExploreForms = p.ExploreForms;
  explore.m_bProcessScripts = !p.NoScripts;
  explore.m_bAcceptCookies = !p.NoCookies;
  explore.m_nThreadCount = p.ThreadCount;
  explore.m_nIdleTimeout = p.IdleTimeout;
  explore.m_nBusyRetries = p.BusyRetries;
  explore.m_nReceiveRetries = p.ReceiveRetries;
  explore.m_nUpdateMode = p.UpdateMode;
  explore.m_bUpdatePages = p.UpdatePages;
  explore.m_bUpdateServerMaps = p.UpdateServerMaps;
  explore.m_bUpdateEmbedded = p.UpdateEmbedded;
  explore.m_bUpdateOther = p.UpdateOther;

  CPropPage3& exclude = sheet.m_Exclusions;
  exclude.m_strKeywords = p.GetKeywords();
  exclude.m_bKeywordCase = p.KeywordCase;
  exclude.m_bKeywordWholeWords = p.KeywordWholeWords;
  exclude.m_strExcludedNames = FieldText(p.ExcludedNames);
  exclude.m_strExcludedAddresses = FieldText(p.ExcludedAddresses);

  CPropPage7& net = sheet.m_Netiquette;
  net.m_bDomainDispersed = p.DomainDispersed;
  net.m_bOverloadProtection = p.OverloadProtection;
  net.m_bObeyRobots = p.ObeyRobots;
  net.m_nRequestDelay = p.RequestDelay;
  net.m_nDelayAllServers = p.DelayAllServers;
  net.m_strRefererDomain = FieldText(p.RefererDomain);
  net.m_nAgentIdentity = p.AgentIdentity;
  net.m_strMsieVersion = FieldText(p.MsieVersion);
  net.m_strFirefoxVersion = FieldText(p.FirefoxVersion);
  net.m_strCustomAgent = FieldText(p.CustomAgent);

  CPropPage5& advanced = sheet.m_Advanced;
  advanced.m_bAutoRun = p.AutoRun;
  advanced.m_nTimeLimitMinutes = p.TimeLimitMinutes;
  advanced.m_nProjectSizeLimit = p.ProjectSizeLimit;
  advanced.m_bRunContinuously = p.RunContinuously;
  advanced.m_nRerunDelay = p.RerunDelay;
  advanced.m_bExitWhenDone = p.ExitWhenDone;
  advanced.m_bSynchronize = p.Synchronize;
  advanced.m_bBrowserCookies = p.BrowserCookies;
  advanced.m_strExtraHeaders = p.ExtraHeaders;
}

BOOL CZelDoc::ApplyPropertySheet(const CPropSheet& sheet) {
  // Takes the pages over one after another, bringing choices and most counts into range. The order
  // matters at three points, where the old value is compared with the new one before it is
  // replaced: browser file names, keywords and robots. FALSE means only that the renaming was
  // cancelled; the exploration, exclusion, netiquette and advanced pages are then not applied.
  CProjectProperties& p = Properties;
  const CPropPage4& summary = sheet.m_Summary;
  const CPropPage1& files = sheet.m_FileRetrieval;
  const CPropPage6& browsing = sheet.m_Browsing;
  p.AutoSave = Check(summary.m_bAutoSave);
  p.AutoSaveInterval = summary.m_nAutoSaveInterval;
  p.RetrievalMode = Choice<BYTE>(files.m_nRetrievalMode, 1);
  p.SizeLimitKB = files.m_nSizeLimitKB;
  for (int i = 0; i < kFileTypeCount; ++i) {
    CopyToField(p.FileTypes[i], FieldText(files.m_FileTypes[i]).GetText());
    p.FileTypeMinKB[i] = files.m_FileTypeMinKB[i];
    p.FileTypeMaxKB[i] = files.m_FileTypeMaxKB[i];
  }
  p.RetrieveEmbedded = Check(files.m_bRetrieveEmbedded);
  p.RetrieveBackgrounds = Check(files.m_bRetrieveBackgrounds);
  p.RetrieveJava = Check(files.m_bRetrieveJava);
  p.NamesOnly = Check(files.m_bNamesOnly);
  p.AlwaysSaveHtml = Check(browsing.m_bAlwaysSaveHtml);
  p.ReplicateDirectories = Check(browsing.m_bReplicateDirectories);
  p.LocalizeLinks = Check(browsing.m_bLocalizeLinks);
  p.UnretrievedLinks = Choice<BYTE>(browsing.m_nUnretrievedLinks, 2);
  p.ShortNameLinks = Check(browsing.m_bShortNameLinks);
  p.NoCharsetTags = !Check(browsing.m_bAddCharsetTags);
  p.AddMetaTags = Check(browsing.m_bAddMetaTags);
  p.AcceptErrorPages = Check(browsing.m_bAcceptErrorPages);
  p.SetFileDates = Check(browsing.m_bSetFileDates);

  const BYTE browserNames = Check(browsing.m_bBrowserFileNames);
  // Renaming runs only when the setting really changes, and must come before the assignment below,
  // because RenameSavedPages takes the old names from the value still in Properties.
  if (browserNames != p.BrowserFileNames && !RenameSavedPages(browserNames)) {
    // Cancelled: the pages carry their old names again, the setting keeps
    // its old value, and what was copied so far stays.
    SetModifiedFlag();
    return FALSE;
  }
  p.BrowserFileNames = browserNames;

  const CPropPage2& explore = sheet.m_Exploration;
  p.ExploreServerMaps = Check(explore.m_bExploreServerMaps);
  p.ExploreFrames = Check(explore.m_bExploreFrames);
  p.ExploreForms = Check(explore.m_bExploreForms);
  p.MapProbeStep = PropertyRange::MapProbeStep.Clamp<WORD>(explore.m_nMapProbeStep);
  p.ThreadCount = PropertyRange::ThreadCount.Clamp<DWORD>(explore.m_nThreadCount);
  p.IdleTimeout = PropertyRange::IdleTimeout.Clamp<DWORD>(explore.m_nIdleTimeout);
  p.BusyRetries = PropertyRange::BusyRetries.Clamp<DWORD>(explore.m_nBusyRetries);
  p.ReceiveRetries = PropertyRange::ReceiveRetries.Clamp<BYTE>(explore.m_nReceiveRetries);
  p.UpdatePages = Check(explore.m_bUpdatePages);
  p.UpdateServerMaps = Check(explore.m_bUpdateServerMaps);
  p.UpdateEmbedded = Check(explore.m_bUpdateEmbedded);
  p.UpdateOther = Check(explore.m_bUpdateOther);
  p.UpdateMode = Choice<BYTE>(explore.m_nUpdateMode, 2);
  p.NoCookies = !Check(explore.m_bAcceptCookies);
  p.NoScripts = !Check(explore.m_bProcessScripts);

  const CPropPage3& exclude = sheet.m_Exclusions;
  // The flag records a result found with the old keywords, so a new list makes it void and the
  // entries can be judged again. The comparison has to come before SetKeywords.
  if (!exclude.m_strKeywords.Equals(p.GetKeywords().GetText()))
    for (CUrlEntry& e : Database.UrlTable) e.ClearFlag(UrlFlag::NoKeywords);
  p.SetKeywords(exclude.m_strKeywords.GetText());
  p.KeywordCase = Check(exclude.m_bKeywordCase);
  p.KeywordWholeWords = Check(exclude.m_bKeywordWholeWords);
  CopyToField(p.ExcludedNames, exclude.m_strExcludedNames.GetText());
  CopyToField(p.ExcludedAddresses, exclude.m_strExcludedAddresses.GetText());

  const CPropPage7& net = sheet.m_Netiquette;
  p.DomainDispersed = Check(net.m_bDomainDispersed);
  p.OverloadProtection = Check(net.m_bOverloadProtection);
  const BYTE obey = Check(net.m_bObeyRobots);
  // The robots status goes and comes back with the setting; the flag keeps
  // which entries the server's robots.txt excluded.
  constexpr WORD kRobotsStatus = 715;
  // Acts only on a real change. Switched off, an entry with status 715 becomes untried and can be
  // retrieved; switched on again, the same entry gets 715 back through its RobotsExcluded flag. An
  // unchanged setting leaves all statuses alone.
  if (p.ObeyRobots && !obey) {
    for (CUrlEntry& e : Database.UrlTable)
      if (e.Status == kRobotsStatus) e.Status = UrlStatus::Untried;
  } else if (!p.ObeyRobots && obey) {
    for (CUrlEntry& e : Database.UrlTable)
      if (e.HasFlag(UrlFlag::RobotsExcluded)) e.Status = kRobotsStatus;
  }
  p.ObeyRobots = obey;
  p.RequestDelay = PropertyRange::RequestDelay.Clamp<WORD>(net.m_nRequestDelay);
  p.DelayAllServers = Choice<BYTE>(net.m_nDelayAllServers, 1);
  p.AgentIdentity = Choice<BYTE>(net.m_nAgentIdentity, 4);
  CopyToField(p.RefererDomain, net.m_strRefererDomain.GetText());
  CopyToField(p.MsieVersion, net.m_strMsieVersion.GetText());
  CopyToField(p.FirefoxVersion, net.m_strFirefoxVersion.GetText());
  CopyToField(p.CustomAgent, net.m_strCustomAgent.GetText());

  const CPropPage5& advanced = sheet.m_Advanced;
  p.AutoRun = Check(advanced.m_bAutoRun);
  p.RunContinuously = Check(advanced.m_bRunContinuously);
  p.TimeLimitMinutes = advanced.m_nTimeLimitMinutes;
  p.ProjectSizeLimit = advanced.m_nProjectSizeLimit;
  p.RerunDelay = advanced.m_nRerunDelay;
  p.ExitWhenDone = Check(advanced.m_bExitWhenDone);
  p.Synchronize = Check(advanced.m_bSynchronize);
  p.BrowserCookies = Check(advanced.m_bBrowserCookies);
  p.ExtraHeaders = advanced.m_strExtraHeaders;

  SetModifiedFlag();
  return TRUE;
}

BOOL CZelDoc::RenameSavedPages(BOOL browserFileNames) {
  // Works out each entry's name under both settings and moves the file from one to the other. The
  // setting itself is not changed here: the caller stores it when the result is TRUE.
  const BYTE oldSetting = Properties.BrowserFileNames;
  const BYTE newSetting = browserFileNames ? 1 : 0;
  const CByteString folder = GetProjectFolder();
  CProgressDlg box(kRenamingText, TRUE, FALSE, 500);
  box.Create();
  const UINT total = Database.UrlTable.GetSize();
  box.SetRange(0, static_cast<LONG>(total));
  box.SetStep(32);
  // The moves made so far, in order, so that a cancel can undo them.
  std::vector<std::pair<std::string, std::string>> moved;
  UINT countdown = total;
  for (UINT i = 0; i < total; ++i) {
    CUrlEntry& e = Database.UrlTable[i];
    // Every saved file whose name differs under the two settings moves,
    // so the names on the disk always follow the setting.
    CByteString relative;
    const CByteString from = SavedPathUnder(*this, e, oldSetting);
    const CByteString to = SavedPathUnder(*this, e, newSetting, &relative);
    // An entry without a name and a redirect give empty paths and are passed over. Both ends of
    // the move must lie in the project folder, so that a name cannot lead a file out of it or
    // fetch one from elsewhere.
    if (!from.IsEmpty() && !to.IsEmpty() && !from.Equals(to.GetText()) &&
        IsLocalFilePath(from.GetText(), folder.GetText()) &&
        IsLocalFilePath(to.GetText(), folder.GetText())) {
      std::string source = DiskPath(from.GetText());
      std::string target = DiskPath(to.GetText());
      // A file already under the new name is never replaced.
      if (MoveFileNoReplace(source, target)) {
        moved.emplace_back(std::move(source), std::move(target));
        // The new name is taken: no other entry may be given it.
        Database.AddNameCrc(GetLocalNameCrc(relative));
      }
    }
    // Looks at the cancel button once every 32 entries, matching the step of the progress bar.
    // With 100 entries the countdown runs from 100 to 1 and stops here at 96, 64 and 32.
    if (countdown-- % 32 == 0) {
      if (box.CheckCancel()) {
        // Undone last move first, because a later file may have taken a name that an earlier one
        // gave up. If x went to y and then z to x, x must return to z before y can return to x.
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) MoveFileNoReplace(it->second, it->first);
        return FALSE;
      }
      box.StepIt();
    }
  }
  // TRUE says that the work was not cancelled. A file that could not be moved keeps its old name
  // and does not stop the others.
  return TRUE;
}

namespace {

// What the sheet's pages do to the project while it is open.
class CSheetProject : public CPropSheetProject {
 public:
  explicit CSheetProject(CZelDoc& doc) : m_Doc(doc) {}
  BOOL IsRunning() const override { return m_Doc.Running != 0; }
  UINT GetUrlCount() const override { return m_Doc.Database.UrlTable.GetSize(); }
  UINT GetStartCount() const override { return m_Doc.Database.StartAddresses.GetSize(); }
  void ClearDatabase() override { m_Doc.ClearDatabase(); }
  CByteString GetStatistics() const override {
    // Fills a sheet that is never shown and takes its text, so the figures after a clearing have
    // the same form as when the sheet opened.
    CPropSheet shown;
    m_Doc.FillPropertySheet(shown);
    return shown.m_Summary.m_strStatistics;
  }
  void RelinkNow(const CPropPage6& page) override {
    // Stores at once only the settings that shape names and links, since the relinking below works
    // from Properties and not from the page. They stay even when the sheet is later cancelled. A
    // later OK finds the browser file names already stored and does not rename again.
    CProjectProperties& p = m_Doc.Properties;
    p.ReplicateDirectories = Check(page.m_bReplicateDirectories);
    p.LocalizeLinks = Check(page.m_bLocalizeLinks);
    p.UnretrievedLinks = Choice<BYTE>(page.m_nUnretrievedLinks, 2);
    p.ShortNameLinks = Check(page.m_bShortNameLinks);
    // The saved pages take the names the setting gives before the links
    // are made to them; when that is cancelled the setting stays as it was.
    const BYTE browserNames = Check(page.m_bBrowserFileNames);
    if (browserNames == p.BrowserFileNames || m_Doc.RenameSavedPages(browserNames))
      p.BrowserFileNames = browserNames;
    m_Doc.SetModifiedFlag();
    m_Doc.RelinkAllFiles();
  }

 private:
  CZelDoc& m_Doc;
};

}  // namespace

void CZelDoc::OnProjectProperties() {
  // Declared before the sheet, which keeps a pointer to it, and so destroyed after it.
  CSheetProject project(*this);
  CPropSheet sheet;
  sheet.m_pProject = &project;
  FillPropertySheet(sheet);
  // Cancelling drops the edited fields, but not what the pages did through the project object
  // while open, such as clearing the database.
  if (sheet.DoModal() != IDOK) return;
  ApplyPropertySheet(sheet);
}

// ---- properties files --------------------------------------------------------------------------

BOOL CZelDoc::SavePropertiesFile(const char* path) {
  // A null or empty path fails without touching the disk and is reported like a failed write, so
  // callers need no message of their own.
  if (path && *path && WriteFileSafely(path, [this](CArchive& ar) { return Properties.Serialize(ar); }))
    return TRUE;
  GetDocumentUi().ReportFileError(FormatByteString("Unable to save the file %s.", path ? path : ""));
  return FALSE;
}

BOOL CZelDoc::SaveDefaultProperties() {
  // The settings folder is the user's own; it is made when missing.
  MakePrivateDirs(DiskPath(ProgramFolder.GetText()));
  // The name is joined on directly, so ProgramFolder has to end in its separator.
  CByteString path = ProgramFolder;
  path.AppendText(kDefaultPropertiesFile);
  return SavePropertiesFile(path.GetText());
}

void CZelDoc::OnFileSaveProperties() {
  CFileDialogRequest request;
  request.Open = FALSE;
  request.Title = kSavePropertiesTitle;
  request.Filter = kSavePropertiesFilter;
  request.DefaultExtension = "cfg";
  request.HideReadOnly = TRUE;
  request.OverwritePrompt = TRUE;
  std::string path;
  if (!GetFileDialogs().AskFileName(request, path)) return;
  SavePropertiesFile(path.c_str());
}

void CZelDoc::OnFileLoadProperties() {
  // Properties must not change under a running project. The question comes before the file dialog
  // because the file replaces the present settings, and any answer but OK leaves them.
  if (Running) return;
  if (AskUser(kLoadPropertiesText, NoticeButtons::OkCancel, NoticeIcon::Question, NoticeAnswer::Cancel) !=
      NoticeAnswer::Ok)
    return;
  CFileDialogRequest request;
  request.Open = TRUE;
  request.Title = kLoadPropertiesTitle;
  request.Filter = kLoadPropertiesFilter;
  request.DefaultExtension = "cfg";
  std::string path;
  if (!GetFileDialogs().AskFileName(request, path)) return;
  if (!Properties.LoadFromFile(path.c_str())) {
    GetDocumentUi().ReportFileError(FormatByteString("Unable to open the file %s.", path.c_str()));
    return;
  }
  // Reached only after a successful load, so a file that cannot be read does not mark the project
  // as changed.
  SetModifiedFlag();
}

// ---- Add to Favorites ---------------------------------------------------------------------------

CByteString CZelDoc::AddToFavorites(LONG entry, const char* folder) {
  // An entry outside the table or a missing folder gives an empty result, the same as any later
  // failure. The folder must end in its separator, because the file name is joined straight to it.
  if (entry < 0 || static_cast<UINT>(entry) >= Database.UrlTable.GetSize() || !folder || !*folder)
    return CByteString();
  const CUrlEntry& e = Database.UrlTable[static_cast<UINT>(entry)];
  CByteString address = e.GetUrl();
  // Line ends inside the address would start lines of their own.
  address.EscapeChars("%", "\r\n");
  const CByteString head = FavoriteHead(address);
  const CByteString base = FavoriteBaseName(e.GetHost());
  constexpr int kMaxTries = 10000;
  CByteString path;
  // Looks for a free name or an earlier favourite of the same address. For the host "a.test" it
  // tries "a.test.url", then "a.test-1.url", "a.test-2.url" and so on; the minus sign comes from
  // writing -k as a number.
  for (int k = 0; k <= kMaxTries; ++k) {
    path = folder;
    path.AppendString(base);
    if (k > 0) path.AppendString(IntToString(-k));
    path.AppendText(".url");
    if (!FileExists(path.GetText())) break;
    CByteString contents;
    // A file that holds the same address is overwritten.
    if (contents.LoadFile(path.GetText()) && contents.StartsWithNoCase(head.GetText())) break;
    // The last candidate is taken too and holds something else, so nothing is written.
    if (k == kMaxTries) return CByteString();
  }
  // The name comes from an address, so the finished path is checked once more before anything is
  // written to it.
  if (!IsInsideFolder(path.GetText(), folder)) return CByteString();
  CByteString text = head;
  text.AppendText("IconFile=");
  text.AppendString(GetCommandHost().GetProgramPath());
  text.AppendText("\r\nIconIndex=0");
  return text.SaveToFile(path.GetText()) ? path : CByteString();
}

void CZelDoc::OnFileAddToFavorites() {
  if (!CollectSelection(FALSE)) return;
  const CByteString folder = GetCommandHost().GetFavoritesFolder();
  if (folder.IsEmpty()) return;
  // The loop runs over a copy, so it does not depend on the document's Selection staying the same
  // meanwhile.
  const CVector<DWORD> selected = Selection;
  for (DWORD n : selected) AddToFavorites(static_cast<LONG>(n), folder.GetText());
}

// ---- Clear database -------------------------------------------------------------------------

void CZelDoc::ClearDatabase() {
  // Empties the database but keeps the starting addresses, by moving the old database aside and
  // adding each address anew from it. The order is fixed: views and queues are emptied while no
  // new entries exist, then the addresses are added, then the folder and the counters go. An empty
  // table, a running project or a refused question leaves everything as it was.
  if (Database.UrlTable.IsEmpty() || Running) return;
  if (!ClearWithoutPrompt && AskUser(kClearDatabaseText, NoticeButtons::OkCancel, NoticeIcon::Exclamation,
                                     NoticeAnswer::Cancel) != NoticeAnswer::Ok)
    return;
  SetModifiedFlag();
  if (m_pPageTree) m_pPageTree->DeleteAllItems();
  if (m_pFileList) m_pFileList->DeleteAllRows();
  // Kept alive to the end of the function, since the loop below still reads addresses, titles and
  // patterns from it.
  auto old = std::make_unique<CUrlDatabase>();
  old->TakeFrom(Database);
  // Entry numbers of the old database mean other addresses from now on.
  MainQueue.RemoveAll();
  UpdateQueue.RemoveAll();
  LinkDependencies.RemoveAll();
  RelinkSet.RemoveAll();
  RelinkQueue.RemoveAll();
  SessionStatus.RemoveAll();
  FormData.clear();
  Selection.RemoveAll();
  SelectedTreeEntry = -1;
  AllRootsSelected = 0;

  for (UINT i = 0; i < old->StartAddresses.GetSize(); ++i) {
    const CStartAddress& start = old->StartAddresses[i];
    // A dialog object serves only as a carrier here: it is filled as if the user had typed the
    // values, then handed to AddStartingAddress without being shown.
    CStartAddressDlg d;
    if (start.Entry < old->UrlTable.GetSize()) {
      // The entry's texts live in the old database's pools.
      g_pUrlDatabase = old.get();
      d.m_strAddress = old->UrlTable[start.Entry].GetUrl();
      // Put back at once, so that everything from here on works with the document's own database
      // again.
      g_pUrlDatabase = &Database;
    }
    d.m_strTitle = start.GetTitleText();
    d.m_strAccount = start.GetAccountText();
    d.m_strPassword = start.GetPasswordText();
    d.m_nBoundary = start.Mode;
    d.m_nDepth = start.Depth;
    d.m_nExternalDepth = start.ExternalDepth;
    for (const CPatternSet& set : old->PatternSets) {
      // A pattern set belongs to the starting address at position Id, not to an entry number: the
      // set with Id 1 goes with the second address. An address without a set keeps empty
      // inclusions and aliases.
      if (set.Id != static_cast<LONG>(i)) continue;
      d.m_strInclusions = set.InclusionsText;
      d.m_strAliases = set.AliasesText;
      break;
    }
    AddStartingAddress(d);
  }

  const CByteString folder = FolderWithoutSeparator(*this);
  if (IsOwnProjectFolder(*this, folder)) {
    // The setting that skips the question also makes the deletion final; a user who was asked gets
    // the folder in the recycle bin instead.
    if (ClearWithoutPrompt)
      DeleteFileNoUndo(folder.GetText());
    else
      RecycleFile(folder.GetText());
  }
  Properties.PagesRead = Properties.BytesReceived = Properties.FilesRetrieved = 0;
  Properties.ShortNameCounter = 0;
  // Holds for one clearing only, so the next one asks again.
  ClearWithoutPrompt = 0;
  CookieJar.RemoveAll();
}

// ---- Retrieve Now, Update Now -----------------------------------------------------------------

void CZelDoc::RetrieveSelected(BOOL update) {
  if (!CollectSelection(FALSE)) return;
  // A copy, because queueing and starting the project below must not be able to change the list
  // being walked.
  const CVector<DWORD> selected = Selection;
  for (DWORD n : selected) {
    if (n >= Database.UrlTable.GetSize()) continue;
    CUrlEntry& e = Database.UrlTable[n];
    // Taken off and queued again at the end, so it is dispatched next.
    if (MainQueue.Remove(n)) e.ClearFlag(UrlFlag::Queued);
    QueueUrl(static_cast<LONG>(n), TRUE);
    e.SetFlag(UrlFlag::Forced);
    // Set or cleared every time, so that an earlier command on the same entry does not decide how
    // this one is treated.
    if (update)
      e.SetFlag(UrlFlag::KeepDateCheck);
    else
      e.ClearFlag(UrlFlag::KeepDateCheck);
  }
  if (!Running) {
    // Set before the start, to tell it that the queues already hold what this command chose. A
    // running project needs no start and finds the entries in its queue.
    QueuesPrefilled = 1;
    OnProjectStart();
  }
}

// ---- Delete -------------------------------------------------------------------------------------

void CZelDoc::OnFileDelete() {
  if (!CollectSelection(TRUE)) return;
  // Read once, so that the question and the loop go by the same answer even if removing items
  // changes the selection. Only a selection of whole starting addresses is asked about; files go
  // without a question.
  const BOOL allRoots = AllRootsSelected;
  if (allRoots && AskUser(kDeleteText, NoticeButtons::OkCancel, NoticeIcon::Question, NoticeAnswer::Cancel) ==
                      NoticeAnswer::Cancel)
    return;
  SetModifiedFlag();
  const CByteString folder = GetProjectFolder();
  const BOOL trash = HasNewShell();
  const CVector<DWORD> selected = Selection;
  for (UINT i = selected.GetSize(); i-- > 0;) {
    const DWORD n = selected[i];
    // Skips numbers that the table does not have. Entries are never taken out of the table here,
    // so the remaining numbers stay valid throughout the loop.
    if (n >= Database.UrlTable.GetSize()) continue;
    CUrlEntry& e = Database.UrlTable[n];
    if (m_pFileList) m_pFileList->RemoveUrl(static_cast<LONG>(n));
    // Only an entry that was given a name can have a file; every path,
    // however long, passes the one check before anything is deleted.
    CByteString path;
    if (e.NameVariant != 0) e.GetLocalPath(path);
    if (!path.IsEmpty() && IsLocalFilePath(path.GetText(), folder.GetText()) && FileExists(path.GetText())) {
      if (trash)
        RecycleFile(path.GetText());
      else
        DeleteFileNoUndo(path.GetText());
    }
    e.Retrieved = CTimeStamp();
    e.Modified = CTimeStamp();
    // The entry stays in the table as a mark that it was deleted. One that is not HTML is also
    // disabled, while a page is disabled only when its tree item is removed as well.
    e.SetFlag(UrlFlag::Deleted);
    if (!e.IsHtml()) e.SetFlag(UrlFlag::Disabled);
    if (e.HasFlag(UrlFlag::InPageTree) && allRoots) {
      e.SetFlag(UrlFlag::Disabled | UrlFlag::HiddenFromTree);
      RemoveFromPageTree(static_cast<LONG>(n));
      if (e.IsRoot()) {
        for (UINT s = 0; s < Database.StartAddresses.GetSize(); ++s) {
          if (Database.StartAddresses[s].Entry != n) continue;
          // Pattern sets refer to starting addresses by position, so they must follow the removal.
          // With addresses 0, 1 and 2 and position 1 removed, the sets of 1 are dropped and those
          // of 2 become 1; otherwise the last address would lose its patterns.
          Database.StartAddresses.RemoveAt(s);
          const LONG position = static_cast<LONG>(s);
          CVector<CPatternSet>& sets = Database.PatternSets;
          // Runs backwards so that a removal shifts only sets already looked at.
          for (UINT k = sets.GetSize(); k-- > 0;)
            if (sets[k].Id == position) sets.RemoveAt(k);
          for (CPatternSet& set : sets)
            if (set.Id > position) --set.Id;
          break;
        }
      }
    }
    // The second call is made only when the first one reports FALSE. Outside a run the queues are
    // left alone.
    if (Running && !DequeueUrl(n, TRUE)) DequeueUrl(n, FALSE);
  }
}

// ---- the file list -------------------------------------------------------------------------------

void CZelDoc::OnViewShowOnlyNew() {
  ShowOnlyNew = ShowOnlyNew ? 0 : 1;
  RefreshFileList();
}

void CZelDoc::RefreshFileList() {
  // Needs both views. Without a selected item the list is still asked to fill itself, with -1 as
  // the entry, unlike the page tree's own refill, which then does nothing.
  if (!m_pPageTree || !m_pFileList) return;
  m_pFileList->Populate(m_pPageTree->GetSelectedIndex(), m_pPageTree->ShowOwnFilesOnly(), ShowOnlyNew);
}

// ---- Trim dead files -----------------------------------------------------------------------------

void CZelDoc::OnProjectTrimDeadFiles() {
  const int removed = DeleteDeadFiles();
  // A count of 0 is shown as the word "No", so the message still reads as a sentence.
  const CByteString count = removed ? IntToString(removed) : CByteString("No");
  AskUser(FormatByteString(kTrimmedFormat, count.GetText()).GetText(), NoticeButtons::Ok,
          NoticeIcon::Information, NoticeAnswer::Ok);
}

// ---- Export home page ------------------------------------------------------------------------------

CByteString CZelDoc::WriteHomePage() {
  const CByteString folder = FolderWithoutSeparator(*this);
  // A project without a file has no folder to stand beside, and gives no page.
  if (folder.IsEmpty()) return CByteString();
  // The page lies next to the project folder and shares its name: the folder "/p/site" gives
  // "/p/site.htm", whose links begin with "site/".
  CByteString path = folder;
  path.AppendText(".htm");
  // The links lead into the project folder beside the page, by its name.
  const CByteString name = EscapeHtml(EscapeLinkPath(CByteString(GetFileNamePart(folder.GetText()))));
  // Builds one address for both forms of the page. The path is escaped for links first and for
  // HTML second: "a&b" becomes "a%26b", which HTML leaves alone. The other way round, the "&" of
  // "&amp;" would be escaped again and the link would name a file that does not exist. An entry
  // outside the table leaves just the folder.
  auto link = [&](CStartAddress& start) {
    CByteString href = name;
    href.AppendChar('/');
    CByteString relative;
    if (CUrlEntry* e = start.Entry < Database.UrlTable.GetSize() ? &Database.UrlTable[start.Entry] : nullptr)
      e->GetLocalRelPath(relative);
    href.AppendString(EscapeHtml(EscapeLinkPath(relative)));
    return href;
  };
  CByteString page;
  CVector<CStartAddress>& starts = Database.StartAddresses;
  if (starts.GetSize() == 1) {
    // With a single starting address the page sends the browser straight on to it after 0 seconds.
    page = "<html><head><meta http-equiv=refresh content='0;url=";
    page.AppendString(link(starts[0]));
    page.AppendText("'></head></html>");
  } else {
    // Several addresses give a list with one link each, and none at all gives an empty list.
    page = "<html><ul>";
    for (CStartAddress& start : starts) {
      CByteString title = start.GetTitleText();
      // Falls back on the address, so that a link without a title still has something to click.
      if (title.IsEmpty() && start.Entry < Database.UrlTable.GetSize())
        title = Database.UrlTable[start.Entry].GetUrl();
      page.AppendText("<li><a href='");
      page.AppendString(link(start));
      page.AppendText("'>");
      page.AppendString(EscapeHtml(title));
      page.AppendText("</a>\n");
    }
    page.AppendText("</ul>");
  }
  // The path is returned only when the page was really written, so the export command opens
  // nothing after a failure.
  return page.SaveToFile(path.GetText()) ? path : CByteString();
}

void CZelDoc::OnProjectExportHomePage() {
  const CByteString path = WriteHomePage();
  if (!path.IsEmpty()) GetCommandHost().OpenWithShell(path.GetText(), GetProjectFolder().GetText());
}

// ---- the command table -------------------------------------------------------------------------------

BOOL CZelDoc::OnDocumentCommand(UINT id) {
  // The answer says whether the id belongs to the document, not whether the command did anything:
  // a handler that finds nothing selected still counts as TRUE.
  switch (id) {
    case ID_PROJECT_NEWSTARTADDRESS:
      OnProjectNewStartingAddress();
      break;
    case ID_PROJECT_ADDRESSPROPERTIES:
    case ID_ADDRESS_PROPERTIES_ALT:
      EditStartingAddress();
      break;
    case ID_EDIT_PASTEADDRESS:
      OnEditPasteStartingAddress();
      break;
    case ID_PROJECT_IMPORTADDRESSES:
      OnProjectImportStartingAddresses();
      break;
    case ID_PROJECT_SORTADDRESSES:
      OnProjectSortStartingAddresses();
      break;
    case ID_PROJECT_ENABLEALL:
      OnProjectEnableAll();
      break;
    case ID_PROJECT_DISABLEALL:
      OnProjectDisableAll();
      break;
    case ID_ITEM_ENABLE:
      OnItemEnable();
      break;
    case ID_ITEM_DISABLE:
      OnItemDisable();
      break;
    case ID_EDIT_COPYURL:
      OnEditCopyUrl();
      break;
    case ID_PROJECT_PROPERTIES:
      OnProjectProperties();
      break;
    case ID_FILE_SAVEPROPERTIES:
      OnFileSaveProperties();
      break;
    case ID_FILE_LOADPROPERTIES:
      OnFileLoadProperties();
      break;
    case ID_FILE_ADDTOFAVORITES:
      OnFileAddToFavorites();
      break;
    case ID_PROJECT_CLEARDATABASE:
      ClearDatabase();
      break;
    case ID_ITEM_RETRIEVENOW:
      OnItemRetrieveNow();
      break;
    case ID_ITEM_UPDATENOW:
      OnItemUpdateNow();
      break;
    case ID_FILE_DELETE:
      OnFileDelete();
      break;
    case ID_VIEW_SHOWONLYNEW:
      OnViewShowOnlyNew();
      break;
    case ID_PROJECT_TRIMDEADFILES:
      OnProjectTrimDeadFiles();
      break;
    case ID_PROJECT_EXPORTHOMEPAGE:
      OnProjectExportHomePage();
      break;
    case ID_PROJECT_RELINKALLFILES:
      OnProjectRelink();
      break;
    default:
      // Lets the caller offer the id to someone else.
      return FALSE;
  }
  return TRUE;
}
