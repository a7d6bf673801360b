// robots.txt exclusion: the request for a server's robots file, the parse
// of its reply into the server's exclusion text (the Disallow values of the
// groups for every robot or for this program, one per line, each ended by
// '\n'), and the test of a path against that text. User-interface thread.
#pragma once

#include "foundation/bytestring.h"
#include "model/properties.h"
#include "model/urldatabase.h"
#include "network/fetchjob.h"
#include "network/fetchmanager.h"
#include "platform/types.h"

// The request id and thread-bar slot of robots.txt requests.
inline constexpr LONG REQ_ROBOTS_TXT = -1;
inline constexpr LONG kRobotsSlot = 11;

// The program's own token in User-agent lines (matched in any case).
inline constexpr const char* kRobotsToken = "netcrane";

// Only this much of a robots file is read; the rest is ignored from the end
// of the last whole line within it.
inline constexpr UINT kRobotsBodyLimit = 500 * 1024;

// The request for the robots file of a server: the scheme (http or https),
// port and host given, path "/", file "robots.txt"; the cached server
// address; the notify window; slot 11 and id -1. Nothing else: no referer,
// user agent, dates, sizes, account, POST, extra header lines (so no
// cookies) or spill folder.
CFetchRequest MakeRobotsRequest(BYTE scheme, WORD port, const char* host, DWORD serverAddress,
                                const CNotifyWindow& notify);

// Turns a robots.txt body, in place, into the exclusion text of its server.
// A UTF-8 byte-order mark is skipped; CR, LF and CR LF all end lines.
// Consecutive User-agent lines form one group, which applies when any of
// them holds '*' or the program's token; its Disallow values (cut at '#',
// trimmed, control bytes removed) each give one line, an empty value an
// empty line.
void ParseRobotsTxt(CByteString& text);

// Whether the path (an entry's path followed by its file name) begins,
// bytes compared exactly, with one of the non-empty lines of the exclusion
// text. FALSE for a null or empty text.
BOOL IsPathRobotsExcluded(const CByteString* robotsText, const char* pathAndFile);

// A job connected to its server by name (WM_JOB_PEERADDR). For a job of an
// entry of the database: the job's server address is kept for the entry's
// host and, when the project obeys robots.txt and the job is http or https,
// the server's robots file is requested through the manager, with the job's
// scheme, the entry's port and host, and the job's notify window. TRUE
// when that request was handed to the manager.
BOOL RecordPeerAddress(CUrlDatabase& database, const CProjectProperties& properties, const CFetchJob& job,
                       CFetchManager& manager);

// A finished robots.txt job: with a storable status its body becomes, in
// place, the exclusion text of the job's host, which replaces the host's
// text in the database; the body is then freed. Any other status changes
// nothing. FALSE when the job's host is not in the database's host pool.
BOOL StoreRobotsReply(CUrlDatabase& database, CFetchJob& job);
