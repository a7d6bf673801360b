// A small web site on 127.0.0.1 for tests that run whole projects: each
// request path (with its query) has one fixed answer, any other path gets a
// 404. HTTP/1.0: one request per connection, closed after the answer. Each
// connection is served on a thread of its own, so several requests of one
// run may be answered at once.
//
//   CSiteServer site;
//   site.Page("/", HttpReply(200, "text/html", "<a href=\"a.html\">a</a>"));
//   site.Page("/a.html", HttpReply(200, "text/html", "<p>a</p>"));
//   ... run a project whose starting address is site.Url("/") ...
//   EXPECT_EQ(site.Count("/a.html"), 1);
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class CSiteServer {
 public:
  CSiteServer();
  ~CSiteServer();
  CSiteServer(const CSiteServer&) = delete;
  CSiteServer& operator=(const CSiteServer&) = delete;

  // The whole answer (status line, header lines, body) for the path.
  void Page(const std::string& path, std::string reply);

  std::uint16_t Port() const { return m_Port; }
  // "http://127.0.0.1:<port>" followed by the path.
  std::string Url(std::string_view path = "/") const;

  // The request lines' targets, in the order they were read.
  std::vector<std::string> Requested() const;
  int Count(const std::string& path) const;

 private:
  void AcceptLoop();
  void Serve(int fd);

  int m_Listen = -1;
  int m_Stop = -1;
  std::uint16_t m_Port = 0;
  std::thread m_Acceptor;
  mutable std::mutex m_Mutex;
  std::map<std::string, std::string> m_Pages;
  std::vector<std::string> m_Requested;
  std::vector<std::thread> m_Threads;
};
