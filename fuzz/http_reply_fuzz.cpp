// Feeds bytes from a server to the readers of HTTP replies, CONNECT replies
// and FTP replies, and outside values to the request builder, and checks
// what they promise: a reply parsed in two pieces reads as it does whole,
// statuses stay in their ranges, the header block and the body are the bytes
// received, and a request that was built carries no line break or NUL
// inside its header. Input: a flag byte, a split byte, then the bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "network/fetchjob.h"
#include "network/ftp.h"
#include "network/http.h"

namespace {

std::string Str(const CByteString& s) { return std::string(s.GetSize() ? s.PtrAt(0) : "", s.GetSize()); }

struct CRead {
  WORD Status;
  std::string HeaderBlock;
  std::string Body;
  BOOL NoHeader;
};

CRead Parse(const std::string& bytes, size_t cut, BYTE flags) {
  CFetchRequest request;
  request.Url = CUrlParts("http://fuzz.test/a/b.htm", g_DefaultUrl, FALSE);
  request.OnlyPages = (flags & 1) != 0;
  request.MinSize = (flags & 2) ? 100 : 0;
  request.MaxSize = (flags & 4) ? 1000 : 0;
  request.IfModifiedSince = (flags & 8) ? CTimeStamp(784111777) : CTimeStamp();
  CFetchJob job(nullptr, request);
  job.RedirectUrl.Clear();
  if (flags & 16) {
    job.SpillFolder = "/nonexistent";
    job.SpillThreshold = 4096;
  }
  BOOL parsed = FALSE;
  for (const std::string& piece : {bytes.substr(0, cut), bytes.substr(cut)}) {
    job.Body.AppendBytes(piece.data(), static_cast<UINT>(piece.size()));
    if (!parsed) parsed = job.ParseHeaders();
  }
  if (!parsed) job.ParseHeadersAtEnd();
  const WORD s = job.Status;
  if (!(s == 0 || (s >= 100 && s <= 999))) __builtin_trap();
  if (Str(job.HeaderBlock) + Str(job.Body) != bytes) __builtin_trap();
  if (job.ContentLength > 0x7FFFFFFF) __builtin_trap();
  return CRead{s, Str(job.HeaderBlock), Str(job.Body), job.NoHeader};
}

void CheckRequest(const std::string& bytes) {
  // Four outside values separated by 0x01 bytes: referer, user agent,
  // extra header lines, host.
  std::string fields[4];
  size_t field = 0;
  for (char c : bytes) {
    if (c == '\x01' && field < 3) {
      ++field;
      continue;
    }
    fields[field] += c;
  }
  CHttpRequestValues values;
  values.Url = CUrlParts(UrlScheme::Http, 8080, fields[3].c_str(), "/", "x");
  values.Referer = CByteString(fields[0].data(), static_cast<int>(fields[0].size()));
  values.UserAgent = CByteString(fields[1].data(), static_cast<int>(fields[1].size()));
  values.ExtraHeaders = CByteString(fields[2].data(), static_cast<int>(fields[2].size()));
  TrimExtraHeaders(values.ExtraHeaders);
  CByteString out;
  if (!BuildHttpRequest(values, out)) return;
  const std::string text = Str(out);
  if (text.size() < 4 || text.find("\r\n\r\n") != text.size() - 4) __builtin_trap();
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\0' || (c == '\n' && (i == 0 || text[i - 1] != '\r')) ||
        (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
      __builtin_trap();
  }
  CByteString connect;
  if (BuildConnectRequest(values.Url, values.UserAgent, "", "", connect) &&
      Str(connect).find("\r\n\r\n") != connect.GetSize() - 4)
    __builtin_trap();
}

void CheckFtp(const CByteString& bytes) {
  UINT size = 0;
  LONG code = 0;
  if (ScanFtpReply(bytes, size, code) == FtpReplyScan::Complete &&
      (size == 0 || size > bytes.GetSize() || *bytes.PtrAt(size - 1) != '\n' || code < 0 || code > 999))
    __builtin_trap();
  DWORD address = 0;
  WORD port = 0;
  if (ParsePasvReply(bytes, address, port) && port == 0) __builtin_trap();
  CByteString path;
  if (DecodeFtpPath(bytes, path) && !IsSafeHeaderValue(path)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const BYTE flags = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t cut = bytes.empty() ? 0 : data[1] % (bytes.size() + 1);

  const CRead whole = Parse(bytes, bytes.size(), flags);
  const CRead split = Parse(bytes, cut, flags);
  if (whole.Status != split.Status || whole.HeaderBlock != split.HeaderBlock ||
      whole.NoHeader != split.NoHeader)
    __builtin_trap();

  const CByteString received(bytes.data(), static_cast<int>(bytes.size()));
  UINT replySize = 0;
  if (ParseConnectReply(received, replySize) != ConnectReply::Incomplete && replySize > received.GetSize())
    __builtin_trap();
  CheckFtp(received);
  CheckRequest(bytes);
  return 0;
}
