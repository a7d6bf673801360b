// The Project Properties sheet's object: its seven pages and the value of
// every control on them, as the pages hold them. The command fills every
// value from the project before the sheet opens and copies them back after
// OK (CZelDoc::OnProjectProperties); the pages hold copies only. Check boxes
// are 0 or 1, radio groups the index of the selected button; the three
// boxes that show a "do not" property the other way round hold what is shown.
// A number's range is its property's (PropertyRange of model/propertytable.h),
// which the page's data exchange checks and the command holds values to.
//
// User-interface thread only.
#pragma once

#include "dialogs/categorylist.h"
#include "dialogs/propertysheet.h"
#include "foundation/bytestring.h"
#include "model/properties.h"
#include "platform/types.h"
#include "resources/ids.h"

inline constexpr const char* kPropSheetCaption = "Project Properties";
inline constexpr const char* kFolderStructureWarning =
    "Warning:  If you change this project setting, Netcrane QIV will not be able accurately to find files "
    "already loaded for this project, and will not be able accurately to reconstruct file links.  You should "
    "clear the project database after altering this parameter.  Are you sure you want to do this?";
inline constexpr const char* kRobotsNote =
    "NOTE:  The Robot Exclusion Standard is designed to prevent automated agents from accessing files that "
    "handle voting, hit-counting, and other sensitive data.  Following the RES does not slow down Netcrane "
    "QIV "
    "or affect any of its functions.  You really should leave Netcrane QIV's RES system enabled, unless you "
    "have a very good reason for wanting Netcrane QIV to gather files from restricted areas.";

class CPropPage6;

// What the pages ask of the project while the sheet is open.
class CPropSheetProject {
 public:
  virtual ~CPropSheetProject() = default;
  virtual BOOL IsRunning() const = 0;
  virtual UINT GetUrlCount() const = 0;
  virtual UINT GetStartCount() const = 0;
  // Clears the database (asking the user first).
  virtual void ClearDatabase() = 0;
  // The Summary page's five lines of numbers.
  virtual CByteString GetStatistics() const = 0;
  // Writes the page's five link settings into the project at once and
  // relinks every file.
  virtual void RelinkNow(const CPropPage6& page) = 0;
};

// Summary
class CPropPage4 : public CPropertyPage {
 public:
  static constexpr UINT IDD = IDD_PAGE_SUMMARY;
  CPropPage4() : CPropertyPage(IDD) {}
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnAutoSave();
  void OnClearDatabase();

 protected:
  BOOL OnNotify(int id, Notify code) override;

 public:
  CByteString m_strProject;     // "Project %s"
  CByteString m_strLastRun;     // the date of the last run, or that it never ran
  CByteString m_strStatistics;  // five lines of numbers
  int m_bAutoSave = 0;
  DWORD m_nAutoSaveInterval = 0;
};

// File Retrieval
class CPropPage1 : public CPropertyPage {
 public:
  static constexpr UINT IDD = IDD_PAGE_FILE_RETRIEVAL;
  CPropPage1() : CPropertyPage(IDD) {}
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnModeClicked();
  void ApplyModeRule();
  void OnAdd();
  void OnEdit();
  void OnDelete();
  CCategoryList Categories();

 protected:
  BOOL OnNotify(int id, Notify code) override;

 public:
  int m_nRetrievalMode = 0;
  DWORD m_nSizeLimitKB = 0;
  // The category slots: the first m_nFileTypeCount are used, without gaps.
  char m_FileTypes[kFileTypeCount][kFileTypeWidth] = {};
  DWORD m_FileTypeMinKB[kFileTypeCount] = {};
  DWORD m_FileTypeMaxKB[kFileTypeCount] = {};
  int m_nFileTypeCount = 0;
  int m_bRetrieveEmbedded = 0;
  int m_bRetrieveBackgrounds = 0;
  int m_bRetrieveJava = 0;
  int m_bNamesOnly = 0;
};

// Browsing/Mirroring
class CPropPage6 : public CPropertyPage {
 public:
  static constexpr UINT IDD = IDD_PAGE_BROWSING;
  CPropPage6() : CPropertyPage(IDD) {}
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnLocalize();
  void ApplyLocalizeRule();
  void OnCharsetTags();
  void OnReplicate();
  void OnRelinkNow();

 protected:
  BOOL OnNotify(int id, Notify code) override;

 public:
  int m_bAlwaysSaveHtml = 0;
  int m_bReplicateDirectories = 0;
  int m_bBrowserFileNames = 0;
  int m_bAddCharsetTags = 0;  // shows NoCharsetTags inverted
  int m_bAddMetaTags = 0;
  int m_bLocalizeLinks = 0;
  int m_bShortNameLinks = 0;
  int m_bAcceptErrorPages = 0;
  int m_bSetFileDates = 0;
  int m_nUnretrievedLinks = 0;
};

// Exploration
class CPropPage2 : public CPropertyPage {
 public:
  static constexpr UINT IDD = IDD_PAGE_EXPLORATION;
  CPropPage2() : CPropertyPage(IDD) {}
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnExploreMaps();

 protected:
  BOOL OnNotify(int id, Notify code) override;

 public:
  int m_bExploreServerMaps = 0;
  DWORD m_nMapProbeStep = 2;  // PropertyRange::MapProbeStep
  int m_bExploreFrames = 0;
  int m_bExploreForms = 0;
  int m_bProcessScripts = 0;    // shows NoScripts inverted
  int m_bAcceptCookies = 0;     // shows NoCookies inverted
  DWORD m_nThreadCount = 1;     // PropertyRange::ThreadCount
  DWORD m_nIdleTimeout = 60;    // PropertyRange::IdleTimeout
  DWORD m_nBusyRetries = 0;     // PropertyRange::BusyRetries
  DWORD m_nReceiveRetries = 0;  // PropertyRange::ReceiveRetries
  int m_nUpdateMode = 0;
  int m_bUpdatePages = 0;
  int m_bUpdateServerMaps = 0;
  int m_bUpdateEmbedded = 0;
  int m_bUpdateOther = 0;
};

// Exclusions
class CPropPage3 : public CPropertyPage {
 public:
  static constexpr UINT IDD = IDD_PAGE_EXCLUSIONS;
  CPropPage3() : CPropertyPage(IDD) {}
  void DoDataExchange(CDataExchange* pDX) override;
  CByteString m_strKeywords;
  int m_bKeywordCase = 0;
  int m_bKeywordWholeWords = 0;
  CByteString m_strExcludedNames;      // at most 79 characters
  CByteString m_strExcludedAddresses;  // at most 1187 characters
};

// Netiquette
class CPropPage7 : public CPropertyPage {
 public:
  static constexpr UINT IDD = IDD_PAGE_NETIQUETTE;
  CPropPage7() : CPropertyPage(IDD) {}
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnAgentClicked();
  void ApplyAgentRule();
  void OnObeyRobots();

 protected:
  BOOL OnNotify(int id, Notify code) override;

 public:
  int m_bDomainDispersed = 0;
  int m_bOverloadProtection = 0;
  int m_bObeyRobots = 0;
  DWORD m_nRequestDelay = 0;  // PropertyRange::RequestDelay
  int m_nDelayAllServers = 0;
  CByteString m_strRefererDomain;  // at most 50 characters
  int m_nAgentIdentity = 0;
  CByteString m_strMsieVersion;     // at most 11
  CByteString m_strFirefoxVersion;  // at most 11
  CByteString m_strCustomAgent;     // at most 79
};

// Advanced
class CPropPage5 : public CPropertyPage {
 public:
  static constexpr UINT IDD = IDD_PAGE_ADVANCED;
  CPropPage5() : CPropertyPage(IDD) {}
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnRunContinuously();

 protected:
  BOOL OnNotify(int id, Notify code) override;

 public:
  int m_bAutoRun = 0;
  DWORD m_nTimeLimitMinutes = 0;
  DWORD m_nProjectSizeLimit = 0;
  int m_bRunContinuously = 0;
  DWORD m_nRerunDelay = 0;
  int m_bExitWhenDone = 0;
  int m_bSynchronize = 0;
  int m_bBrowserCookies = 0;
  CByteString m_strExtraHeaders;
};

class CPropSheet : public CPropertySheet {
 public:
  CPropSheet();
  // The values only: the copy is bound to no window.
  CPropSheet(const CPropSheet& other);
  CPropSheet& operator=(const CPropSheet&) = delete;
  CPropSheetProject* m_pProject = nullptr;  // what the pages ask of the project

  // The pages in the order of their tabs.
  CPropPage4 m_Summary;
  CPropPage1 m_FileRetrieval;
  CPropPage6 m_Browsing;
  CPropPage2 m_Exploration;
  CPropPage3 m_Exclusions;
  CPropPage7 m_Netiquette;
  CPropPage5 m_Advanced;

  // Runs the sheet modally through the dialog runner: IDOK or IDCANCEL.
  int DoModal() override;

 private:
  void AddPages();
};
