// A scripted TCP server on 127.0.0.1 for network tests.
//
// The server listens on a free port of 127.0.0.1 as soon as it is
// constructed and plays one script per accepted connection: the scripts
// given with Add() in order, then the default script (SetDefault(); without
// one a connection is closed at once). Each connection runs on its own
// thread, so several clients may be served at once.
//
//   CScriptedServer server;
//   server.Add(CServerScript()
//                  .Expect()                                  // read one request
//                  .Send(HttpReply(200, "text/html", "<html></html>"))
//                  .Close());                                 // orderly close
//   ... fetch server.Url("/index.html") ...
//   EXPECT_EQ(server.Requests().at(0).rfind("GET /index.html ", 0), 0u);
//
// Tests synchronise on events, never on sleeps:
//   - .Mark("name") in a script records that the connection got there;
//     server.WaitForMark("name") blocks until it did (or a generous
//     failsafe time passed, answering false);
//   - .WaitFor("gate") holds the connection until server.Release("gate")
//     (or until the client goes away, or the server is destroyed);
//   - .WaitForClientClose() holds it until the client closes its end;
//   - server.WaitForConnectionsDone(n) waits until n connections ended.
//
// A server that answers by what is asked (a site of several addresses that
// a crawler visits in any order) gives every connection a script with one
// Answer step, whose handler sees the request and returns the steps that
// answer it:
//   server.SetDefault(CServerScript().Answer([](const std::string& request) {
//       return CServerScript().Send(HttpReply(200, "text/html", "..."));
//   }));
//
// A gate stays open once released, so a release before the script gets
// there is not lost. Destroying the server releases every gate, shuts every
// connection down and joins every thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The steps of one connection, run in order.
class CServerScript {
 public:
  // Reads one request: up to and including the blank line that ends its
  // header, then as many bytes as its Content-Length announces. The text
  // is kept for Requests(). A client that closes first ends the script.
  CServerScript& Expect();
  // Reads one line, up to and including its LF (an FTP command, say).
  CServerScript& ExpectLine();
  // Reads until the client closes its sending side (or the connection
  // ends); what arrived is kept as one request.
  CServerScript& ExpectUntilClose();
  // Writes the bytes with one send call (one segment on loopback for
  // anything below 64 KiB, so the client usually gets it in one read).
  // To make a client see two reads, put a Mark and a WaitFor between two
  // Sends.
  CServerScript& Send(std::string bytes);
  // Records that the connection reached this point (see WaitForMark).
  CServerScript& Mark(std::string name);
  // Holds the connection until the test releases the gate.
  CServerScript& WaitFor(std::string gate);
  // Holds the connection until the client closes or resets it.
  CServerScript& WaitForClientClose();
  // Ends the connection in order (the client sees the end of the stream).
  // The end of a script does the same.
  CServerScript& Close();
  // Ends the connection abortively: the client's next read fails with a
  // reset instead of seeing the end of the stream.
  CServerScript& Reset();
  // Reads one request as Expect does and plays the steps the handler
  // returns for it (on the connection's thread), then the rest of this
  // script.
  using Handler = std::function<CServerScript(const std::string& request)>;
  CServerScript& Answer(Handler handler);
  // Writes the bytes a piece at a time (one byte unless told) with the gap
  // between the pieces (a slow server); stops early when the client goes or
  // the server is destroyed.
  CServerScript& Trickle(std::string bytes, std::chrono::milliseconds gap, std::size_t piece = 1);

  struct Step {
    enum Kind {
      Expect,
      ExpectLine,
      ExpectUntilClose,
      Send,
      Mark,
      WaitFor,
      WaitForClientClose,
      Close,
      Reset,
      Answer,
      Trickle
    };
    Kind What;
    std::string Text;
    Handler Respond = {};
    std::chrono::milliseconds Gap{0};
    std::size_t Piece = 1;
  };
  const std::vector<Step>& Steps() const { return m_Steps; }

 private:
  std::vector<Step> m_Steps;
};

class CScriptedServer {
 public:
  // Listens on a free port of the loopback address given (127.0.0.2 for a
  // second host, say).
  explicit CScriptedServer(const char* address = "127.0.0.1");
  ~CScriptedServer();
  CScriptedServer(const CScriptedServer&) = delete;
  CScriptedServer& operator=(const CScriptedServer&) = delete;

  std::uint16_t Port() const { return m_Port; }
  // The address it listens on ("127.0.0.1").
  const char* Host() const { return m_Address.c_str(); }
  // "http://127.0.0.1:<port>" followed by the path ("/" when empty).
  std::string Url(std::string_view path = "/") const;
  // The same with another scheme ("https", "ftp").
  std::string Url(std::string_view scheme, std::string_view path) const;

  // The script for the next connection that has none yet.
  void Add(CServerScript script);
  // The script for every connection beyond those added.
  void SetDefault(CServerScript script);

  // Every request read by the Expect steps, in the order they completed.
  // Bytes a client sent beyond one request wait for the next Expect step.
  std::vector<std::string> Requests() const;
  // Connections accepted and connections whose script has ended.
  std::size_t ConnectionsAccepted() const;
  std::size_t ConnectionsDone() const;

  // Failsafe for the waits below; a test that needs it has failed anyway.
  static constexpr std::chrono::seconds Failsafe{20};
  // Waits until `count` connections have reached Mark(name).
  bool WaitForMark(const std::string& name, std::size_t count = 1,
                   std::chrono::milliseconds limit = Failsafe);
  bool WaitForConnectionsDone(std::size_t count, std::chrono::milliseconds limit = Failsafe);
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds limit = Failsafe);
  void Release(const std::string& gate);

 private:
  struct Connection;
  void AcceptLoop();
  void Serve(Connection& c);
  // Plays the steps; false once the connection is to end (reset is set
  // for an abortive end).
  bool Play(Connection& c, const CServerScript& script, bool& reset);
  bool SendBytes(Connection& c, const std::string& bytes);
  bool TrickleBytes(Connection& c, const CServerScript::Step& step);
  bool Hold(Connection& c, const std::string* gate);
  bool ReadRequest(Connection& c, CServerScript::Step::Kind kind, std::string* request = nullptr);
  void CloseConnection(Connection& c, bool reset);
  void Reap();

  int m_Listen = -1;
  int m_Stop = -1;  // eventfd: the server is going away
  std::uint16_t m_Port = 0;
  std::string m_Address;
  std::thread m_Acceptor;

  mutable std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::list<CServerScript> m_Queue;
  std::unique_ptr<CServerScript> m_Default;
  std::vector<std::string> m_Requests;
  std::multiset<std::string> m_Marks;
  std::set<std::string> m_Released;
  std::list<std::unique_ptr<Connection>> m_Connections;
  std::size_t m_Accepted = 0;
  std::size_t m_Done = 0;
  bool m_Stopping = false;
};

// A port of 127.0.0.1 that nothing listens on (connections are refused).
std::uint16_t ClosedLoopbackPort();

// An HTTP/1.0 reply: status line with a stock reason, Content-Type when the
// type is not empty, Content-Length when announce is set, extra header lines
// (each ending in CR LF), the blank line and the body.
std::string HttpReply(int status, std::string_view type, std::string_view body, bool announce = true,
                      std::string_view extraHeaders = {});
