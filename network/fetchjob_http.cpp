// The HTTP side of a fetch job: the request step, the header parser that
// the receive loop calls after each read, and the page test.
//
// For now this is the minimal form the job's own logic needs: a GET with
// its Host line and the extra header lines (over TLS for https), the status
// line, Content-Type and Content-Length. The full HTTP/1.0 client (POST,
// proxies, tunnels, credentials, dates, redirects, size and date refusals,
// content sniffing) replaces the bodies of these members; the receive loop calls only
// ParseHeaders and IsScannablePage, and the request step only SendRequest.
#include "network/fetchjob.h"

#include "network/fetchmanager.h"
#include "network/tlssession.h"

#include <cstdlib>

BOOL CFetchJob::SendRequest()
{
    ReportState(JobRequesting, TRUE);
    if (Manager)
        Manager->RequestStarted = true;
    if (Url.Path.IsEmpty())
        return FALSE;
    int effective = GetEffectiveScheme();
    if (effective == UrlScheme::Ftp) {
        // The FTP dialogue is not available to this job yet.
        Status = FetchStatus::ConnectFailed;
        return FALSE;
    }
    // Built from a copy: the UI thread may read the job's address meanwhile.
    CUrlParts url(Url);
    if (effective == UrlScheme::Https) {
        CUrlParts server(url);
        server.StripUserInfo();
        WORD failed = SetUpTlsSession(TlsSession, OwnsTlsSession, Socket.Raw(), Wake, server.Host);
        if (failed != 0) {
            Status = failed;
            return FALSE;
        }
    }
    CByteString text(256);
    text += "GET ";
    text += url.GetEscapedPathAndFile();
    text += " HTTP/1.0\r\n";
    if (!url.Host.IsEmpty()) {
        text += "Host: ";
        text += url.Host;
        text += "\r\n";
    }
    if (!ExtraHeaders.IsEmpty()) {
        text += ExtraHeaders;
        if (!text.EndsWith("\r\n"))
            text += "\r\n";
    }
    text += "\r\n";
    RequestTime = CTimeStamp::GetCurrentTime();
    m_RequestMoment = CMonotonicClock::now();
    RequestText = text;
    if (effective == UrlScheme::Https) {
        CByteString records = TlsSession->Encrypt(text);
        return !records.IsEmpty() && Socket.SendString(records);
    }
    return Socket.SendString(text);
}

BOOL CFetchJob::OpenTunnel()
{
    // Tunnels come with the full client; without one https through a proxy
    // cannot connect.
    return FALSE;
}

BOOL CFetchJob::ParseHeaders()
{
    int effective = GetEffectiveScheme();
    if (effective != UrlScheme::Http && effective != UrlScheme::Https) {
        Status = 200;
        return TRUE;
    }
    if (Body.GetSize() < 8)
        return FALSE;
    if (Body.Mid(0, 5).EqualsNoCase("HTTP/") == FALSE) {
        NoHeader = TRUE;
        return TRUE;
    }
    int end = Body.Find("\r\n\r\n");
    UINT terminator = 4;
    int bare = Body.Find("\n\n");
    if (bare >= 0 && (end < 0 || bare < end)) {
        end = bare;
        terminator = 2;
    }
    if (end < 0)
        return FALSE;
    UINT headerSize = static_cast<UINT>(end) + terminator;
    HeaderBlock = Body.Mid(0, headerSize);
    Body.RemoveAt(0, headerSize);
    Received = Body.GetSize();

    int space = HeaderBlock.FindChar(' ');
    Status = space < 0 ? 0 : static_cast<WORD>(std::atoi(HeaderBlock.GetText() + space + 1));
    ContentType = HeaderBlock.GetField("content-type:");
    int semicolon = ContentType.FindChar(';');
    if (semicolon >= 0)
        ContentType.Truncate(static_cast<UINT>(semicolon));
    ContentType.MakeLower();
    ContentType.Trim(" \t");
    IsScannablePage();
    Date = RequestTime;
    CByteString length = HeaderBlock.GetField("content-length:");
    unsigned long long announced = std::strtoull(length.GetText(), nullptr, 10);
    ContentLength = announced >= 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(announced);
    if (announced >= 0x7FFFFFFF) {
        Status = FetchStatus::TooBig;
        return TRUE;
    }
    if (IsStorableStatus() && ContentLength != 0 && (SpillThreshold == 0 || ContentLength < SpillThreshold))
        Body.Reserve(ContentLength < 0x2000000 ? ContentLength.load() : 0x2000000);
    return TRUE;
}

BOOL CFetchJob::IsScannablePage()
{
    BOOL page;
    if (ContentType.IsEmpty() || ContentType.Equals("text/plain")) {
        page = Body.StartsWithNoCase("<html>");
        if (page)
            ContentType = "text/html";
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

BOOL CFetchJob::IsXml() const
{
    return ContentType.Equals("text/xml") || Body.StartsWithNoCase("<xml");
}
