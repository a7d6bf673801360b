// Reading a reply's header as the receive loop does: the first read of a page
// holds the header and the start of the body, and the end of the header is
// looked for after each read until it is found.
#include <benchmark/benchmark.h>

#include "network/http.h"

#include <string>

namespace {

// A server's header as nginx sends it, then a page with LF line ends, up to
// the read size.
std::string FirstRead(size_t size) {
  std::string bytes =
      "HTTP/1.1 200 OK\r\nServer: nginx/1.22.1\r\nDate: Sat, 19 Dec 2026 16:30:00 GMT\r\n"
      "Content-Type: text/html\r\nContent-Length: 120000\r\nLast-Modified: Mon, 02 Jan 2023 10:00:00 "
      "GMT\r\nConnection: close\r\nETag: \"63b2ab00-1d4c0\"\r\nAccept-Ranges: bytes\r\n\r\n";
  while (bytes.size() < size) bytes += "<p class=\"text\">A line of the page <a href=\"x.html\">x</a></p>\n";
  bytes.resize(size);
  return bytes;
}

// The whole first read at once: the usual case.
void BM_HeaderEndFirstRead(benchmark::State& state) {
  const std::string text = FirstRead(static_cast<size_t>(state.range(0)));
  const CByteString bytes(text.data(), static_cast<int>(text.size()));
  for (auto _ : state) {
    UINT size = 0;
    benchmark::DoNotOptimize(FindHeaderEnd(bytes, size));
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_HeaderEndFirstRead)->Arg(8192);

// A header that comes in small pieces (a slow server): asked again after
// each piece with everything received so far.
void BM_HeaderEndInPieces(benchmark::State& state) {
  const size_t piece = static_cast<size_t>(state.range(0));
  const std::string text = FirstRead(8192);
  for (auto _ : state) {
    CByteString bytes(0, 8192);
    CHeaderEndFinder finder;
    UINT size = 0;
    for (size_t at = 0; at < text.size(); at += piece) {
      bytes.AppendBytes(text.data() + at, static_cast<UINT>(std::min(piece, text.size() - at)));
      if (finder.Find(bytes, size)) break;
    }
    benchmark::DoNotOptimize(size);
  }
}
BENCHMARK(BM_HeaderEndInPieces)->Arg(16);

// The fields each reply's header is read for, as a job and the engine read
// them: status, type, length, dates, a redirect's target and cookies.
void BM_ReadReplyFields(benchmark::State& state) {
  const std::string text = FirstRead(8192);
  UINT size = 0;
  FindHeaderEnd(CByteString(text.data(), static_cast<int>(text.size())), size);
  const CByteString block(text.data(), static_cast<int>(size));
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseStatusCode(block));
    benchmark::DoNotOptimize(GetContentType(block).GetSize());
    benchmark::DoNotOptimize(ParseContentLength(block));
    benchmark::DoNotOptimize(block.GetField("last-modified:").GetSize());
    benchmark::DoNotOptimize(HasHeaderField(block, "location:"));
    benchmark::DoNotOptimize(block.FindNoCase("set-cookie:"));
  }
}
BENCHMARK(BM_ReadReplyFields);

// The request text of an ordinary page request.
void BM_BuildRequest(benchmark::State& state) {
  CHttpRequestValues values;
  values.Url = CUrlParts("http://127.0.0.1:8080/3.11/library/stdtypes.html", g_DefaultUrl, FALSE);
  values.UserAgent = "Mozilla/4.0 (compatible; netcrane)";
  values.Referer = "http://127.0.0.1:8080/3.11/library/index.html";
  values.ExtraHeaders = "Cookie: a=b";
  for (auto _ : state) {
    CByteString text;
    benchmark::DoNotOptimize(BuildHttpRequest(values, text));
    benchmark::DoNotOptimize(text.GetSize());
  }
}
BENCHMARK(BM_BuildRequest);

}  // namespace
