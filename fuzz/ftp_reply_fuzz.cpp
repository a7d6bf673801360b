// What an FTP server sends on the control connection: replies are taken off
// the bytes one after another as the fetch job does, each within its bounds;
// a passive reply never names port 0; a decoded path never carries a line
// break or NUL into a command. Input: the server's bytes.
#include <cstddef>
#include <cstdint>

#include "network/ftp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4 * MaxFtpReply) return 0;
  CByteString received(reinterpret_cast<const char*>(data), static_cast<int>(size));
  for (;;) {
    UINT replySize = 0;
    LONG code = -1;
    const FtpReplyScan scan = ScanFtpReply(received, replySize, code);
    if (scan != FtpReplyScan::Complete) break;
    if (replySize == 0 || replySize > received.GetSize() || replySize > MaxFtpReply) __builtin_trap();
    if (code < 0 || code > 999) __builtin_trap();
    if (received[replySize - 1] != '\n') __builtin_trap();
    CByteString reply(received.PtrAt(0), static_cast<int>(replySize));
    DWORD address = 0;
    WORD port = 0;
    if (ParsePasvReply(reply, address, port) && port == 0) __builtin_trap();
    received.RemoveAt(0, replySize);
  }
  CByteString path;
  CByteString escaped(reinterpret_cast<const char*>(data), static_cast<int>(size));
  if (DecodeFtpPath(escaped, path)) {
    if (path.GetSize() > escaped.GetSize()) __builtin_trap();
    for (UINT i = 0; i < path.GetSize(); ++i)
      if (path[i] == '\r' || path[i] == '\n' || path[i] == '\0') __builtin_trap();
  }
  return 0;
}
