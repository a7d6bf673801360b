// The FTP side of a fetch job: an anonymous passive-mode dialogue on the
// control connection that the connection step opened, ending with the data
// connection ready to be read as the body.
#include "network/fetchjob.h"

#include "network/ftp.h"
#include "network/http.h"

namespace {

constexpr UINT ReplyRoom = 8192;
// The code of a reply that never came: above any real one, so it fails.
constexpr LONG NoReply = 800;

CByteString Command(const char* verb, const CByteString& argument) {
  CByteString text(verb);
  if (!argument.IsEmpty()) {
    text.AppendChar(' ');
    text += argument;
  }
  text += "\r\n";
  return text;
}

}  // namespace

BOOL CFetchJob::ReadFtpReply(const CByteString& command) {
  if (!command.IsEmpty() && !FtpControl.SendString(command)) {
    FtpReplyCode = NoReply;
    return FALSE;
  }
  FtpReply.RemoveAll();
  for (;;) {
    UINT size = 0;
    LONG code = 0;
    const FtpReplyScan scan = ScanFtpReply(FtpPending, size, code);
    if (scan == FtpReplyScan::Complete) {
      FtpReply = FtpPending.Mid(0, size);
      FtpPending.RemoveAt(0, size);
      FtpReplyCode = code;
      return TRUE;
    }
    // A connection that ended or failed before the reply was whole gives
    // no answer at all, never the previous reply's code again.
    if (scan == FtpReplyScan::Malformed || !FtpPending.Grow(ReplyRoom) ||
        FtpControl.ReceiveAppend(FtpPending) <= 0) {
      FtpReplyCode = NoReply;
      return FALSE;
    }
  }
}

BOOL CFetchJob::FtpGet() {
  Status = FetchStatus::ConnectFailed;
  // Nothing is sent for a path or password that would end a command line.
  CByteString path;
  const CByteString password = GetFtpAnonymousPassword();
  if (!DecodeFtpPath(GetRequestPath(), path) || !IsSafeHeaderValue(password)) return FALSE;

  auto accepted = [this](const CByteString& command) { return ReadFtpReply(command) && FtpReplyCode < 400; };
  if (!accepted(CByteString()) || !accepted(Command("USER", "anonymous")) ||
      !accepted(Command("PASS", password)) || !accepted(Command("TYPE", "I")) ||
      !accepted(Command("PASV", CByteString())))
    return FALSE;

  // The data connection goes to the server this job is talking to, never
  // to an address the reply names (that would let a server aim the job at
  // any host and port).
  DWORD named = 0;
  WORD port = 0;
  CSocketAddress peer;
  if (!ParsePasvReply(FtpReply, named, port) || !FtpControl.Raw().GetPeerAddress(peer) || peer.IPv4() == 0 ||
      !Socket.Connect(CSocketAddress::FromIPv4(peer.IPv4(), port)))
    return FALSE;

  RequestTime = CTimeStamp::GetCurrentTime();
  m_RequestMoment = CMonotonicClock::now();
  RequestText = Command("RETR", path);
  if (!ReadFtpReply(RequestText)) return FALSE;
  BOOL listing = FALSE;
  if (FtpReplyCode == 550) {
    // No such file: perhaps a folder, whose listing is the answer.
    RequestText = Command("LIST", path);
    if (!ReadFtpReply(RequestText)) return FALSE;
    listing = TRUE;
  }
  if (FtpReplyCode > 399) return FALSE;
  if (listing) ContentType = "text/plain";
  Date = CTimeStamp::GetCurrentTime();
  Status = 200;
  return TRUE;
}
