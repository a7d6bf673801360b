#include "shell/projecttool.h"

#include <memory>

#include "dialogs/startaddressdlg.h"
#include "foundation/url.h"
#include "model/properties.h"
#include "model/propertytable.h"
#include "model/zeldoc.h"
#include "shell/addresscmds.h"
#include "shell/settings.h"

std::string SavedCopyPath(CUrlDatabase& db, CUrlEntry& entry) {
  // A server-side map is explored, never saved.
  if (entry.IsServerMap()) return {};
  CUrlEntry* e = &entry;
  for (int hops = 0; e->IsRedirect() && hops < 32; ++hops) {
    if (e->Target < 0 || static_cast<UINT>(e->Target) >= db.UrlTable.GetSize()) return {};
    e = &db.UrlTable[static_cast<UINT>(e->Target)];
  }
  if (!e->HasLocalFile()) return {};
  CByteString rel;
  e->GetLocalRelPath(rel);
  std::string path = rel.c_str();
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

bool SetProjectProperty(CProjectProperties& properties, const std::string& name, const std::string& value,
                        std::string& error) {
  const CPropertyInfo* info = FindProjectProperty(name.c_str());
  if (!info) {
    error = "no such project property: " + name;
    return false;
  }
  CByteString reason;
  if (SetPropertyText(properties, *info, value.c_str(), reason, PropertyBounds::Field)) return true;
  error = reason.c_str();
  return false;
}

namespace {

// As the Starting Address Properties dialog hands it over: an account and
// password written into the address move to their own fields.
bool AddStartAsTheDialog(CZelDoc& doc, const CProjectStart& start, std::string& error) {
  CStartAddressDlg d;
  d.m_strAddress = start.Url.c_str();
  d.m_nBoundary = start.Mode;
  d.m_nDepth = start.Depth;
  d.m_nExternalDepth = start.ExternalDepth;
  d.m_strAccount = start.Account.c_str();
  d.m_strPassword = start.Password.c_str();
  d.m_strTitle = start.Title.c_str();
  d.m_strInclusions = start.Inclusions.c_str();
  d.m_strAliases = start.Aliases.c_str();
  const UINT before = doc.Database.StartAddresses.GetSize();
  CQuietAdd quiet;
  if (doc.AddStartingAddress(d) < 0) {
    error = "not an address a project can start from (http, https, ftp or a local file): " + start.Url;
    return false;
  }
  if (doc.Database.StartAddresses.GetSize() == before) {
    error = "the address is given twice: " + start.Url;
    return false;
  }
  return true;
}

bool AddStartAsGiven(CZelDoc& doc, const CProjectStart& start, std::string& error) {
  CUrlDatabase& db = doc.Database;
  CUrlParts url;
  if (!url.Parse(start.Url.c_str(), g_DefaultUrl, TRUE) || url.Scheme == UrlScheme::Unknown) {
    error = "not an address: " + start.Url;
    return false;
  }
  BOOL added = FALSE;
  int entry = db.AddUrl(url, LinkKind::Link, -1, added);
  if (entry < 0 || !added) {
    error = entry < 0 ? "the address cannot be recorded: " + start.Url
                      : "the address is given twice: " + start.Url;
    return false;
  }
  CStartAddress record(0, start.Mode, start.Account.c_str(), start.Password.c_str(), start.Title.c_str(),
                       start.Depth, start.ExternalDepth, static_cast<DWORD>(entry));
  int position = db.StartAddresses.Append(record);
  CPatternSet* set = db.StartAddresses[static_cast<UINT>(position)].GetPatternSet();
  if (set) set->SetTexts(start.Inclusions.c_str(), start.Aliases.c_str());
  return true;
}

}  // namespace

bool WriteProject(const std::string& path, const CProjectPlan& plan, std::string& error,
                  StartAddressForm form) {
  auto doc = std::make_unique<CZelDoc>();
  for (const auto& [name, value] : plan.Properties)
    if (!SetProjectProperty(doc->Properties, name, value, error)) return false;
  for (const CProjectStart& start : plan.Starts) {
    if (start.Mode > 8) {
      error = "boundary modes are 0..8: " + start.Url;
      return false;
    }
    const bool added = form == StartAddressForm::AsTheDialog ? AddStartAsTheDialog(*doc, start, error)
                                                             : AddStartAsGiven(*doc, start, error);
    if (!added) return false;
  }
  if (!doc->SaveToPath(path.c_str())) {
    error = "the project could not be written: " + path;
    return false;
  }
  return true;
}

bool ChangeProjectProperties(const std::string& path,
                             const std::vector<std::pair<std::string, std::string>>& properties,
                             std::string& error) {
  auto doc = std::make_unique<CZelDoc>();
  if (!doc->OpenDocumentFile(path.c_str())) {
    error = "the project could not be opened: " + path;
    return false;
  }
  for (const auto& [name, value] : properties)
    if (!SetProjectProperty(doc->Properties, name, value, error)) return false;
  if (!doc->SaveToPath(path.c_str())) {
    error = "the project could not be written: " + path;
    return false;
  }
  return true;
}

bool ReadProject(const std::string& path, CProjectContents& contents, CProjectProperties& properties,
                 std::string& error) {
  auto doc = std::make_unique<CZelDoc>();
  if (!doc->OpenDocumentFile(path.c_str())) {
    error = "the project could not be opened: " + path;
    return false;
  }
  properties = doc->Properties;
  contents = CProjectContents();
  contents.Folder = doc->GetProjectFolder().c_str();
  CUrlDatabase& db = doc->Database;
  for (UINT i = 0; i < db.UrlTable.GetSize(); ++i) {
    CUrlEntry& e = db.UrlTable[i];
    CProjectEntry out;
    out.Number = static_cast<LONG>(i);
    out.Url = e.GetUrl().c_str();
    out.Status = e.Status;
    out.Flags = e.Flags;
    out.Kind = static_cast<int>(e.LinkKind);
    out.Parent = e.Parent;
    out.Target = e.Target;
    out.LocalPath = SavedCopyPath(db, e);
    contents.Entries.push_back(std::move(out));
  }
  for (UINT i = 0; i < db.StartAddresses.GetSize(); ++i) {
    const CStartAddress& s = db.StartAddresses[i];
    CProjectStart start;
    CUrlEntry* e = s.GetUrlEntry();
    if (e) start.Url = e->GetUrl().c_str();
    start.Mode = s.Mode;
    start.Depth = s.Depth;
    start.ExternalDepth = s.ExternalDepth;
    start.Account = s.GetAccountText().c_str();
    start.Password = s.GetPasswordText().c_str();
    start.Title = s.GetTitleText().c_str();
    if (const CByteString* text = s.GetInclusionsText()) start.Inclusions = text->c_str();
    if (const CByteString* text = s.GetAliasesText()) start.Aliases = text->c_str();
    contents.Starts.push_back(std::move(start));
  }
  return true;
}

bool ReadProject(const std::string& path, CProjectContents& contents, std::string& error) {
  CProjectProperties properties;
  return ReadProject(path, contents, properties, error);
}

bool WriteLoopbackSettings(std::string& error) {
  const bool ok = WriteProfileString("Settings", "ProbeAddress1", "http://127.0.0.1:9/") &&
                  WriteProfileString("Settings", "ProbeAddress2", "http://127.0.0.2:9/") &&
                  WriteProfileInt("Proxy", "Checked", 1);
  if (!ok) error = "the settings store could not be written";
  return ok;
}
