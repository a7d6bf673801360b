// A stand-in for the project document as URL entries see it: properties, a
// project folder and the length of the project file's path, made current
// for one test. Header only, for the layers that must not need the whole
// document.
#pragma once

#include "foundation/bytestring.h"
#include "foundation/vector.h"
#include "model/doccontext.h"
#include "model/properties.h"

class CTestDocContext : public CDocContext {
 public:
  CTestDocContext() : m_Saved(g_pDocContext) { g_pDocContext = this; }
  ~CTestDocContext() { g_pDocContext = m_Saved; }
  CTestDocContext(const CTestDocContext&) = delete;
  CTestDocContext& operator=(const CTestDocContext&) = delete;

  CProjectProperties* GetProperties() override { return &Properties; }
  WORD GetSessionStatus(UINT entry) const override {
    return entry < SessionStatus.GetSize() ? SessionStatus[entry] : WORD{0};
  }
  const CByteString& GetProjectFolder() const override { return Folder; }
  UINT GetProjectPathLength() const override { return PathLength; }

  CProjectProperties Properties;
  CVector<WORD> SessionStatus;
  CByteString Folder;   // with its separator
  UINT PathLength = 0;  // of the project file's path

 private:
  CDocContext* m_Saved;
};
