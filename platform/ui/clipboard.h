// The clipboard as a service: blocks of bytes under format numbers, placed
// together between Open and Close, as a copy command puts an address both as
// text and as the program's own record. The window's renderer backs it with
// the desktop's clipboard; without one (tests, unattended runs) the
// in-memory clipboard below holds the blocks for the life of the process.
// User-interface thread only.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/types.h"

// Plain 8-bit text, without its final NUL.
inline constexpr UINT kClipboardText = 1;
// The program's own starting-address record.
inline constexpr UINT kClipboardStartAddress = 512;

class CClipboardService {
 public:
  virtual ~CClipboardService() = default;
  // FALSE when the clipboard cannot be taken now (another owner holds it).
  virtual BOOL Open() = 0;
  virtual void Close() = 0;
  // These need the clipboard open.
  // Removes every block.
  virtual BOOL Empty() = 0;
  // Puts the block under the format, replacing one there; FALSE when it
  // cannot be placed.
  virtual BOOL SetData(UINT format, std::string_view bytes) = 0;
  // FALSE when no block of the format is there.
  virtual BOOL GetData(UINT format, std::string& bytes) const = 0;
  // This one also works while the clipboard is closed.
  virtual BOOL HasFormat(UINT format) const = 0;
};

class CHeadlessClipboard : public CClipboardService {
 public:
  BOOL Open() override;
  void Close() override { m_Open = FALSE; }
  BOOL Empty() override;
  BOOL SetData(UINT format, std::string_view bytes) override;
  BOOL GetData(UINT format, std::string& bytes) const override;
  BOOL HasFormat(UINT format) const override { return m_Blocks.count(format) != 0; }

  // Tests: the next Open fails (another owner), and the next SetData fails
  // (no memory for the block); each once.
  void FailNextOpen() { m_FailOpen = TRUE; }
  void FailNextSet() { m_FailSet = TRUE; }
  BOOL IsOpen() const { return m_Open; }
  int GetOpenCount() const { return m_Opens; }

 private:
  std::map<UINT, std::string> m_Blocks;
  BOOL m_Open = FALSE;
  BOOL m_FailOpen = FALSE;
  BOOL m_FailSet = FALSE;
  int m_Opens = 0;
};

// The clipboard in force (platform/ui/services.h), else a process-wide
// in-memory one.
CClipboardService& GetClipboard();
