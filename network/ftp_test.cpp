#include "network/ftp.h"

#include "network/fetchjob.h"
#include "tests/support/job_runner.h"
#include "tests/support/scripted_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::string Text(const CByteString& s) { return std::string(s.PtrAt(0), s.GetSize()); }

CByteString Bytes(const std::string& s) { return CByteString(s.data(), static_cast<int>(s.size())); }

using CReplies = std::vector<std::pair<LONG, std::string>>;

// Reads every complete reply off the bytes as they arrive in the pieces
// given; "malformed" ends the list.
CReplies ReadReplies(const std::string& stream, size_t piece) {
  CReplies replies;
  CByteString pending;
  for (size_t at = 0; at < stream.size(); at += piece) {
    pending += Bytes(stream.substr(at, piece));
    for (;;) {
      UINT size = 0;
      LONG code = 0;
      FtpReplyScan scan = ScanFtpReply(pending, size, code);
      if (scan == FtpReplyScan::Malformed) {
        replies.push_back({-1, "malformed"});
        return replies;
      }
      if (scan == FtpReplyScan::Incomplete) break;
      replies.push_back({code, Text(pending.Mid(0, size))});
      pending.RemoveAt(0, size);
    }
  }
  return replies;
}

}  // namespace

TEST(FtpReply, RepliesEndAtTheEndOfTheirLastLine) {
  const std::string longLine(MaxFtpLine + 1, 'x');
  std::string manyLines = "220-start\r\n";
  while (manyLines.size() <= MaxFtpReply) manyLines += "220-" + std::string(100, 'y') + "\r\n";
  struct Case {
    const char* name;
    std::string stream;
    CReplies replies;
  } cases[] = {
      {"one line", "220 ready\r\n", {{220, "220 ready\r\n"}}},
      {"a multi-line greeting and the next reply",
       "220-Welcome\r\n220-second\r\n220 last line\r\n331 Password\r\n",
       {{220, "220-Welcome\r\n220-second\r\n220 last line\r\n"}, {331, "331 Password\r\n"}}},
      {"inner lines that only look like an end",
       "230-hi\r\n  230 indented\r\n2301 more\r\n230-again\r\n230 done\r\n",
       {{230, "230-hi\r\n  230 indented\r\n2301 more\r\n230-again\r\n230 done\r\n"}}},
      {"a last line of the code alone",
       "211-Features\r\n EPSV\r\n211\r\n",
       {{211, "211-Features\r\n EPSV\r\n211\r\n"}}},
      {"bare line feeds", "200 ok\n227 (1,2,3,4,5,6)\n", {{200, "200 ok\n"}, {227, "227 (1,2,3,4,5,6)\n"}}},
      {"a last line not yet ended is no reply", "220-a\r\n220 b", {}},
      {"no code", "hello\r\n", {{-1, "malformed"}}},
      {"a line over the cap", "220 " + longLine, {{-1, "malformed"}}},
      {"a reply over the cap", manyLines, {{-1, "malformed"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadReplies(c.stream, c.stream.size()), c.replies);
    if (c.stream.size() < 200) {
      for (size_t piece = 1; piece < c.stream.size(); ++piece)
        ASSERT_EQ(ReadReplies(c.stream, piece), c.replies) << "pieces of " << piece;
    }
    EXPECT_EQ(ReadReplies(c.stream, 7), c.replies);
  }
}

TEST(FtpReply, PassivePorts) {
  struct Case {
    const char* reply;
    BOOL ok;
    const char* address;
    WORD port;
  } cases[] = {
      {"227 Entering Passive Mode (192,168,1,2,19,137).\r\n", TRUE, "192.168.1.2", 5001},
      {"227 Entering (mode) now (127,0,0,1,4,1)\r\n", TRUE, "127.0.0.1", 1025},
      {"227 ( 10 , 0 ,0,1, 0,21 )\r\n", TRUE, "10.0.0.1", 21},
      {"227 (127,0,0,1,256,1)\r\n", FALSE, "", 0},
      {"227 (127,0,0,1,4)\r\n", FALSE, "", 0},
      {"227 (127,0,0,1,4,1,7)\r\n", FALSE, "", 0},
      {"227 (127,0,0,1,0,0)\r\n", FALSE, "", 0},
      {"227 (127,0,0,1,,1)\r\n", FALSE, "", 0},
      {"227 (127,0,0,1,-4,1)\r\n", FALSE, "", 0},
      {"227 (127,0,0,1,0004,1)\r\n", FALSE, "", 0},
      {"227 127,0,0,1,4,1\r\n", FALSE, "", 0},
      {"227 )127,0,0,1,4,1(\r\n", FALSE, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    DWORD address = 0;
    WORD port = 0;
    ASSERT_EQ(ParsePasvReply(c.reply, address, port), c.ok);
    if (c.ok) {
      in_addr a{address};
      EXPECT_STREQ(inet_ntoa(a), c.address);
      EXPECT_EQ(port, c.port);
    }
  }
}

TEST(FtpReply, DecodedPaths) {
  struct Case {
    const char* escaped;
    BOOL ok;
    std::string path;
  } cases[] = {
      {"/pub/a%20b.txt", TRUE, "/pub/a b.txt"},
      {"/pub/100%", TRUE, "/pub/100%"},
      {"/pub/%zz%4", TRUE, "/pub/%zz%4"},
      {"/pub/%e4.txt", TRUE, "/pub/\xe4.txt"},
      {"/pub/a%0d%0aDELE%20x", FALSE, ""},
      {"/pub/a%0Ab", FALSE, ""},
      {"/pub/a%00b", FALSE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escaped);
    CByteString path;
    ASSERT_EQ(DecodeFtpPath(c.escaped, path), c.ok);
    if (c.ok) {
      EXPECT_EQ(Text(path), c.path);
    }
  }
}

namespace {

// The control connection's side of a dialogue up to PASV, which names
// another loopback address than the one the job talks to: a job that went
// there would find nothing listening.
CServerScript LoginThroughPasv(WORD dataPort, const std::string& greeting = "220 Test server ready.\r\n") {
  CServerScript script;
  script.Send(greeting)
      .ExpectLine()
      .Send("331 Please specify the password.\r\n")
      .ExpectLine()
      .Send("230 Login successful.\r\n")
      .ExpectLine()
      .Send("200 Switching to Binary mode.\r\n")
      .ExpectLine()
      .Send("227 Entering Passive Mode (127,0,0,2," + std::to_string(dataPort / 256) + "," +
            std::to_string(dataPort % 256) + ").\r\n");
  return script;
}

const std::vector<std::string> kLogin = {"USER anonymous\r\n", "PASS guest@localhost\r\n", "TYPE I\r\n",
                                         "PASV\r\n"};

std::vector<std::string> With(std::vector<std::string> lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

}  // namespace

TEST(FtpJob, Dialogues) {
  const std::string file = "The file's bytes\r\nwith a second line\r\n";
  const std::string listing = "-rw-r--r-- 1 ftp ftp 12 Jan 01 00:00 a.txt\r\n";
  struct Case {
    const char* name;
    std::string path;
    void (*after)(CServerScript&);  // the control connection after PASV
    std::string data;               // what the data connection carries
    WORD status;
    std::string body;
    std::string type;
    std::vector<std::string> commands;
  };
  auto sendFile = [](CServerScript& s) {
    s.ExpectLine().Send("150 Opening BINARY mode data connection.\r\n").WaitForClientClose();
  };
  CScriptedServer data;
  const std::vector<Case> cases = {
      {"a file; an escaped blank goes as a blank", "/pub/a%20b.txt", sendFile, file, 200, file, "",
       With(kLogin, {"RETR /pub/a b.txt\r\n"})},
      {"an empty file", "/pub/empty.txt", sendFile, "", 200, "", "",
       With(kLogin, {"RETR /pub/empty.txt\r\n"})},
      {"a folder: its listing as plain text", "/pub/",
       [](CServerScript& s) {
         s.ExpectLine()
             .Send("550 Failed to open file.\r\n")
             .ExpectLine()
             .Send("150 Here comes the directory listing.\r\n")
             .WaitForClientClose();
       },
       listing, 200, listing, "text/plain", With(kLogin, {"RETR /pub/\r\n", "LIST /pub/\r\n"})},
      {"file and listing refused", "/missing",
       [](CServerScript& s) {
         s.ExpectLine().Send("550 Failed to open file.\r\n").ExpectLine().Send("550 No such file.\r\n");
       },
       "", 808, "", "", With(kLogin, {"RETR /missing\r\n", "LIST /missing\r\n"})},
  };
  LONG id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScriptedServer control;
    CServerScript script = LoginThroughPasv(data.Port());
    c.after(script);
    control.Add(script);
    data.Add(CServerScript().Send(c.data).Close());
    CJobRunner runner;
    CJobResult got = runner.Run(runner.Request(control.Url("ftp", c.path), id++));
    ASSERT_TRUE(got.Done);
    EXPECT_EQ(got.Status, c.status);
    EXPECT_EQ(got.Body, c.body);
    EXPECT_EQ(got.ContentType, c.type);
    if (c.status == 200) {
      EXPECT_NE(got.Date, 0) << "the retrieval time is the file's date";
      EXPECT_NE(got.RequestTime, 0);
    }
    EXPECT_EQ(control.Requests(), c.commands);
  }
}

// Faults and refusals in the dialogue end the job with 808.
TEST(FtpJob, Failures) {
  struct Case {
    const char* name;
    std::string path;
    CServerScript control;
    std::vector<std::string> commands;
  };
  std::vector<Case> cases = {
      {"a path that decodes to a line break is refused before any command",
       "/a%0D%0ADELE%20x",
       CServerScript().Send("220 ready\r\n").ExpectLine(),
       {}},
      {"a NUL in the path", "/a%00b", CServerScript().Send("220 ready\r\n").ExpectLine(), {}},
      {"a refused login",
       "/a",
       CServerScript().Send("220 ready\r\n").ExpectLine().Send("530 Not here.\r\n").ExpectLine(),
       {"USER anonymous\r\n"}},
      {"a greeting that is no reply", "/a", CServerScript().Send("hello there\r\n").ExpectLine(), {}},
      {"a control connection that closes after the greeting",
       "/a",
       CServerScript().Send("220 ready\r\n").ExpectLine().Close(),
       {"USER anonymous\r\n"}},
      {"a passive port out of range", "/a",
       CServerScript()
           .Send("220 ready\r\n")
           .ExpectLine()
           .Send("331 ok\r\n")
           .ExpectLine()
           .Send("230 ok\r\n")
           .ExpectLine()
           .Send("200 ok\r\n")
           .ExpectLine()
           .Send("227 Entering Passive Mode (127,0,0,1,300,1).\r\n")
           .ExpectLine(),
       kLogin},
  };
  LONG id = 1;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScriptedServer control;
    control.Add(c.control);
    CJobRunner runner;
    CJobResult got = runner.Run(runner.Request(control.Url("ftp", c.path), id++));
    ASSERT_TRUE(got.Done);
    EXPECT_EQ(got.Status, 808);
    ASSERT_TRUE(control.WaitForConnectionsDone(1));
    EXPECT_EQ(control.Requests(), c.commands);
  }
}

// A greeting whose last line arrives in two pieces is read to its end, not
// taken for the next reply; replies that arrive together are read one by one.
TEST(FtpJob, RepliesAreReadWhole) {
  CScriptedServer data;
  data.Add(CServerScript().Send("payload").Close());
  CScriptedServer control;
  CServerScript script;
  script.Send("220-Welcome\r\n220 the last line")
      .Mark("half")
      .WaitFor("rest")
      .Send(" of the greeting\r\n")
      .ExpectLine()
      .Send("331 Please specify the password.\r\n230 Login successful.\r\n")
      .ExpectLine()
      .ExpectLine()
      .Send("200 Switching to Binary mode.\r\n")
      .ExpectLine()
      .Send("227 Entering Passive Mode (127,0,0,1," + std::to_string(data.Port() / 256) + "," +
            std::to_string(data.Port() % 256) + ").\r\n")
      .ExpectLine()
      .Send("150 Opening BINARY mode data connection.\r\n226 Transfer complete.\r\n")
      .WaitForClientClose();
  control.Add(script);
  std::thread release([&] {
    control.WaitForMark("half");
    control.Release("rest");
  });
  CJobRunner runner;
  CJobResult got = runner.Run(runner.Request(control.Url("ftp", "/f.bin")));
  release.join();
  EXPECT_EQ(got.Status, 200);
  EXPECT_EQ(got.Body, "payload");
  EXPECT_EQ(control.Requests(), With(kLogin, {"RETR /f.bin\r\n"}));
}
