// The HTTP side of a fetch job: the request step (GET or POST, directly,
// through a proxy, or over TLS), the CONNECT tunnel through the proxy, the
// header parser that the receive loop calls after each read, and the page
// test. The texts themselves are built and read by network/http.
#include "network/fetchjob.h"

#include "network/fetchmanager.h"
#include "network/http.h"
#include "network/tlssession.h"

namespace {

constexpr DWORD AnnouncedLimit = 0x7FFFFFFF;
constexpr DWORD ReserveLimit = 0x2000000;  // 32 MiB, as the receive loop's own growth

// The bytes are all of the text's start, or begin with all of it, ignoring
// case (the text in lower case).
BOOL IsPrefixNoCase(const CByteString& bytes, const char* text) {
  for (UINT i = 0; i < bytes.GetSize() && text[i] != '\0'; ++i) {
    char c = *bytes.PtrAt(i);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != text[i]) return FALSE;
  }
  return TRUE;
}

BOOL HasUsableScheme(const CUrlParts& url) {
  return url.GetScheme() != UrlScheme::Unknown && url.GetScheme() <= UrlScheme::Https;
}

// The status line, the media type, the dates, the length and the redirect
// target. FALSE when the reply's status is settled here (a refusal that
// needs no look at the body).
BOOL ReadHeaderFields(CFetchJob& job) {
  const CByteString& block = job.HeaderBlock;
  const int code = ParseStatusCode(block);
  if (code < 0) {
    // Never taken for a 200 with the header text as its body.
    job.Status = FetchStatus::ReceiveError;
    return FALSE;
  }
  job.Status = static_cast<WORD>(code);
  job.ContentType = GetContentType(block);
  job.Date = CTimeStamp();
  if (job.Status >= 200 && job.Status <= 299) {
    job.DateText = block.GetField("last-modified:");
    job.Date = ParseHttpDate(job.DateText.GetText());
    if (job.IfModifiedSince.GetTime() != 0 && job.Date.GetTime() != 0 && job.Date <= job.IfModifiedSince) {
      job.Status = 304;
    } else if (job.Date.GetTime() == 0) {
      job.DateText = block.GetField("date:");
      job.Date = ParseHttpDate(job.DateText.GetText());
    }
    if (job.Date.GetTime() == 0) job.Date = job.RequestTime;
  }
  const std::uint64_t announced = ParseContentLength(block);
  job.ContentLength = announced >= AnnouncedLimit ? AnnouncedLimit : static_cast<DWORD>(announced);
  if (HasHeaderField(block, "location:")) {
    CByteString location = block.GetField("location:");
    if (location.IsEmpty())
      job.RedirectUrl = job.Url;
    else if (!job.RedirectUrl.Parse(location.GetText(), job.Url, FALSE))
      job.RedirectUrl.Clear();
  }
  if (job.Status == 301 || job.Status == 302) {
    if (!HasUsableScheme(job.RedirectUrl)) {
      job.Status = FetchStatus::RedirectWithoutTarget;
      return FALSE;
    }
    if (job.RedirectUrl.IsSameAs(job.Url)) {
      job.Status = FetchStatus::RedirectToItself;
      return FALSE;
    }
  }
  if (announced >= AnnouncedLimit) {
    job.Status = FetchStatus::TooBig;
    return FALSE;
  }
  return TRUE;
}

// An untyped reply whose first bytes have not told yet whether it is a page,
// when the answer decides the only-pages refusal or whether the body may
// spill: it waits for more of the body (never past the announced length),
// so the answer does not depend on how the bytes were split.
BOOL IsPageTestPending(CFetchJob& job) {
  if (!job.IsStorableStatus()) return FALSE;
  if (!job.OnlyPages && (job.SpillThreshold == 0 || job.SpillFolder.IsEmpty())) return FALSE;
  const CByteString& body = job.Body;
  const UINT size = body.GetSize();
  const UINT window = GetSniffWindow(job.ContentLength);
  if (size >= window) return FALSE;
  // The untyped test waits for its whole window unless the body starts
  // with "<html>".
  if (job.ContentType.IsEmpty() || job.ContentType.Equals("text/plain"))
    return !(size >= 6 && body.StartsWithNoCase("<html>"));
  // Another type: a page only by its type or by an XML start still to come.
  if (job.ContentType.StartsWith("text/html") || job.ContentType.Equals("text/xml")) return FALSE;
  return (size < 5 && IsPrefixNoCase(body, "<?xml")) || (size < 4 && IsPrefixNoCase(body, "<xml"));
}

// The refusals that depend on the kind of reply, and the room for the body.
void ApplyReplyLimits(CFetchJob& job) {
  const BOOL page = job.IsScannablePage();
  if (!job.IsStorableStatus()) return;
  const DWORD length = job.ContentLength;
  if (job.OnlyPages && !page)
    job.Status = FetchStatus::NotAPage;
  else if (length != 0 && length < job.MinSize)
    job.Status = FetchStatus::BelowMinimum;
  else if (job.MaxSize != 0 && length > job.MaxSize)
    job.Status = FetchStatus::AboveMaximum;
  else if (job.NotBefore.GetTime() != 0 && job.Date < job.NotBefore)
    job.Status = FetchStatus::TooOld;
  else if (job.NotAfter.GetTime() != 0 && job.Date >= job.NotAfter)
    job.Status = FetchStatus::TooNew;
  // A body that is whole already takes no further read.
  if (job.IsStorableStatus() && length != 0 && job.Body.GetSize() < length &&
      (job.SpillThreshold == 0 || length < job.SpillThreshold)) {
    // The whole body and a full read past it, which the last read may take
    // (a server's bytes beyond the length are kept as such reads keep
    // them): the body is made once and never grows again, instead of
    // growing by a copy of itself when the rounded room falls short of
    // the last read.
    const std::uint64_t wanted = std::uint64_t{length} + kFetchReadStep;
    ReserveReadRoom(job.Body, static_cast<UINT>(wanted >= ReserveLimit ? ReserveLimit : wanted));
  }
}

}  // namespace

BOOL CFetchJob::SendRequest() {
  ReportStateNoWait(JobRequesting);
  if (Manager) Manager->RequestStarted = true;
  if (Url.Path.IsEmpty()) return FALSE;
  const int effective = GetEffectiveScheme();
  if (effective == UrlScheme::Ftp) return FtpGet();

  // Built from a copy: the UI thread may read the job's address meanwhile.
  CHttpRequestValues values;
  values.Url = Url;
  values.ThroughProxy = Proxy.Use && Url.GetScheme() != UrlScheme::Https;
  values.Post = Post;
  values.FormData = FormData;
  values.Referer = Referer;
  values.UserAgent = UserAgent;
  values.IfModifiedSince = IfModifiedSince;
  values.NotBefore = NotBefore;
  values.Account = Account;
  values.Password = Password;
  values.ProxyUser = Proxy.User;
  values.ProxyPassword = Proxy.Password;
  TrimExtraHeaders(ExtraHeaders);
  values.ExtraHeaders = ExtraHeaders;
  CByteString text;
  if (!BuildHttpRequest(values, text)) {
    // An outside value would have changed the request's lines.
    Status = FetchStatus::ConnectFailed;
    return FALSE;
  }

  if (effective == UrlScheme::Https) {
    CUrlParts server(Url);
    server.StripUserInfo();
    WORD failed = SetUpTlsSession(TlsSession, OwnsTlsSession, Socket.Raw(), Wake, server.Host);
    if (failed != 0) {
      Status = failed;
      FailureReason = "the TLS handshake with ";
      FailureReason += HostAndPortText(server.Host, Url.Port);
      FailureReason += " failed: ";
      FailureReason += TlsSession ? TlsSession->LastError().c_str() : "no TLS session could be made";
      return FALSE;
    }
  }
  RequestTime = CTimeStamp::GetCurrentTime();
  m_RequestMoment = CMonotonicClock::now();
  // Kept as sent, and sent from where it is kept.
  RequestText = std::move(text);
  if (effective == UrlScheme::Https) {
    CByteString records = TlsSession->Encrypt(RequestText);
    return !records.IsEmpty() && Socket.SendString(records);
  }
  return Socket.SendString(RequestText);
}

BOOL CFetchJob::OpenTunnel() {
  CByteString request;
  if (!BuildConnectRequest(Url, UserAgent, Proxy.User, Proxy.Password, request) ||
      !Socket.SendString(request))
    return FALSE;
  CByteString reply;
  for (;;) {
    UINT size = 0;
    const ConnectReply state = ParseConnectReply(reply, size);
    // The server speaks only after our first TLS message: bytes beyond
    // the proxy's reply cannot belong to the tunnel.
    if (state == ConnectReply::Open && size == reply.GetSize()) return TRUE;
    if (state != ConnectReply::Incomplete || reply.GetSize() >= MaxHeaderBlock) break;
    CByteString more = Socket.ReceiveString();
    if (more.IsEmpty()) break;
    reply += more;
  }
  // Kept for the engine's diagnostics.
  HeaderBlock = reply;
  return FALSE;
}

BOOL CFetchJob::ParseHeaders() {
  const int effective = GetEffectiveScheme();
  if (effective != UrlScheme::Http && effective != UrlScheme::Https) {
    Status = 200;
    return TRUE;
  }
  if (HeaderBlock.IsEmpty()) {
    if (Body.GetSize() < 8) return FALSE;
    if (!IsPrefixNoCase(Body, "http/")) {
      NoHeader = TRUE;
      return TRUE;
    }
    UINT size = 0;
    const BOOL ended = m_HeaderEnd.Find(Body, size);
    if (!ended) {
      if (Body.GetSize() < MaxHeaderBlock) return FALSE;
      size = Body.GetSize();
    }
    HeaderBlock = Body.Mid(0, size);
    Body.RemoveAt(0, size);
    Received = Body.GetSize();
    if (!ended || size > MaxHeaderBlock) {
      Status = FetchStatus::ReceiveError;
      return TRUE;
    }
    if (!ReadHeaderFields(*this)) {
      IsScannablePage();
      return TRUE;
    }
  }
  if (IsPageTestPending(*this)) return FALSE;
  ApplyReplyLimits(*this);
  return TRUE;
}

void CFetchJob::ParseHeadersAtEnd() {
  const int effective = GetEffectiveScheme();
  if (effective != UrlScheme::Http && effective != UrlScheme::Https) return;
  if (!HeaderBlock.IsEmpty()) {
    // The header was read; the page test waited for bytes that never came.
    ApplyReplyLimits(*this);
    return;
  }
  if (Body.IsEmpty() || Status != 0) return;
  if (IsPrefixNoCase(Body, "http/"))
    Status = FetchStatus::ReceiveError;  // a header block that never ended
  else
    NoHeader = TRUE;
}

BOOL CFetchJob::IsScannablePage() {
  BOOL page;
  if (ContentType.IsEmpty() || ContentType.Equals("text/plain")) {
    page = LooksLikeUntypedPage(Body, ContentLength);
    if (page) ContentType = "text/html";
  } else {
    page = ContentType.StartsWithNoCase("text/html") || IsXml();
  }
  if (page) {
    // A page is always kept in memory.
    SpillThreshold = 0;
    SpillFolder.RemoveAll();
  }
  return page;
}

BOOL CFetchJob::IsXml() const { return ContentType.Equals("text/xml") || StartsLikeXml(Body, ContentLength); }
