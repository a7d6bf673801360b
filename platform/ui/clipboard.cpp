/*
 * Keeps blocks in a map by format, with an open flag gating every access in this file, and prefers
 * an installed clipboard to the process-wide in-memory one.
 */
#include "platform/ui/clipboard.h"

#include "platform/ui/services.h"

BOOL CHeadlessClipboard::Open() {
  if (m_FailOpen || m_Open) {
    // Any refused call spends the flag, even one that would have failed anyway because the
    // clipboard was already open.
    m_FailOpen = FALSE;
    return FALSE;
  }
  m_Open = TRUE;
  ++m_Opens;
  return TRUE;
}

BOOL CHeadlessClipboard::Empty() {
  if (!m_Open) return FALSE;
  m_Blocks.clear();
  return TRUE;
}

BOOL CHeadlessClipboard::SetData(UINT format, std::string_view bytes) {
  if (!m_Open) return FALSE;
  if (m_FailSet) {
    m_FailSet = FALSE;
    return FALSE;
  }
  m_Blocks[format] = std::string(bytes);
  return TRUE;
}

BOOL CHeadlessClipboard::GetData(UINT format, std::string& bytes) const {
  auto it = m_Blocks.find(format);
  if (!m_Open || it == m_Blocks.end()) return FALSE;
  bytes = it->second;
  return TRUE;
}

CClipboardService& GetClipboard() {
  static CHeadlessClipboard memory;
  CClipboardService* clipboard = GetUiServices().Clipboard;
  return clipboard != nullptr ? *clipboard : memory;
}
