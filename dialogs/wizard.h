// The New Project Wizard: four steps that set up a new project of one of six
// kinds. Unlike the other dialogs it writes into the project itself, when
// step 3 is left with Next (step 2 for kind 4): the kind's properties and
// the starting address, or the list of file addresses. Going back and on
// again writes them again. What the project is (a new document, in the
// program) is the caller's: the wizard reaches it through CWizardProject.
//
// The title rule (WizardProjectTitle) names the project after Finish from
// the server of step 2's address.
// User-interface thread only.
#pragma once

#include <string>

#include "dialogs/categorylist.h"
#include "dialogs/propertysheet.h"
#include "foundation/bytestring.h"
#include "model/properties.h"
#include "platform/types.h"

class CStartAddressDlg;

// What the wizard writes into.
class CWizardProject {
 public:
  virtual ~CWizardProject() = default;
  virtual CProjectProperties& Properties() = 0;
  // As CZelDoc::AddStartingAddress: the position, -1 when refused.
  virtual LONG AddStartingAddress(CStartAddressDlg& carrier) = 0;
};

inline constexpr const char* kWizardAddressRefused = "You must enter a valid starting address to continue.";
inline constexpr const char* kWizardNoFileType = "You must enter at least one file type to retrieve.";

// The project kinds of step 1.
enum WizardKind : int {
  kWizBrowsableCopy = 0,
  kWizDuplicate = 1,
  kWizFileSearch = 2,
  kWizExplore = 3,
  kWizKnownFiles = 4,
  kWizKeywords = 5,
};

inline constexpr int kWizardAccountLimit = 30;
inline constexpr int kWizardPasswordLimit = 30;
inline constexpr DWORD kWizardDepthMax = 65500;

class CWizSheet;

class CWizPage1 : public CPropertyPage {
 public:
  CWizPage1();
  int m_nKind = kWizBrowsableCopy;

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  CWizSheet& Sheet() const;
};

class CWizPage2 : public CPropertyPage {
 public:
  CWizPage2();
  CByteString m_strAddress;
  CByteString m_strAddressList;
  DWORD m_nDepth = 0;

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  CWizSheet& Sheet() const;
  LRESULT AddKnownFiles();
};

class CWizPage3 : public CPropertyPage {
 public:
  CWizPage3();
  int m_nQuickChoice = 3;  // 3: everything
  CByteString m_strAccount;
  CByteString m_strPassword;
  CByteString m_strKeywords;
  // The category list's slots, as the File Retrieval page holds them.
  char m_FileTypes[kFileTypeCount][kFileTypeWidth] = {};
  DWORD m_FileTypeMinKB[kFileTypeCount] = {};
  DWORD m_FileTypeMaxKB[kFileTypeCount] = {};
  int m_nFileTypeCount = 0;

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  void DoDataExchange(CDataExchange* pDX) override;

  void OnAddCategory();
  void OnEditCategory();
  void OnDeleteCategory();

 protected:
  BOOL OnNotify(int id, Notify code) override;

 private:
  CWizSheet& Sheet() const;
  void WriteFileChoice(CProjectProperties& p, int kind) const;
  CCategoryList m_List;
};

class CWizPage4 : public CPropertyPage {
 public:
  CWizPage4();
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;

 private:
  CWizSheet& Sheet() const;
};

class CWizSheet : public CPropertySheet {
 public:
  // The project stays the caller's and outlives the sheet.
  explicit CWizSheet(CWizardProject& project);

  CWizardProject& Project() const { return m_Project; }
  CWizPage1 m_Page1;
  CWizPage2 m_Page2;
  CWizPage3 m_Page3;
  CWizPage4 m_Page4;

 private:
  CWizardProject& m_Project;
};

// The project's name from the server of the address: the longest of its
// dot-separated labels that does not occur in "www|com|net|org|edu|gov|mil|int"
// (the first of equal lengths), or "Untitled".
std::string WizardProjectTitle(const char* address);
