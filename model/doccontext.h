// What URL entries and starting addresses need of the current project
// document. The document implements this and points g_pDocContext at
// itself while it lives; records never see more of the document than this.
#pragma once

#include "foundation/bytestring.h"
#include "platform/types.h"

class CProjectProperties;

class CDocContext {
 public:
  // The project's properties.
  virtual CProjectProperties* GetProperties() = 0;
  // The status the current run has seen for the entry, 0 when none.
  virtual WORD GetSessionStatus(UINT entry) const = 0;
  // The project folder, with its separator; empty while the project has
  // no file (no local path exists then). Valid until the project's path
  // changes.
  virtual const CByteString& GetProjectFolder() const;
  // The length of the project file's full path, 0 while it has none.
  virtual UINT GetProjectPathLength() const { return 0; }

 protected:
  CDocContext() = default;
  CDocContext(const CDocContext&) = default;
  CDocContext& operator=(const CDocContext&) = default;
  ~CDocContext() = default;
};

// The current document, null when there is none.
extern CDocContext* g_pDocContext;
