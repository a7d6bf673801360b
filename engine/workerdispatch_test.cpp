/*
 * Drives DispatchWorkerMessage with packed message words and a sink that records its calls,
 * checking which operation is reached, with which object and page, and what result the sender
 * reads. The first test runs a table of single messages, including ones without their object and
 * ones that belong to the frame; the second sends a batch of links. Job, link and scanner pointers
 * address plain char storage, so the dispatcher and the sink may pass them on and compare them but
 * must not look inside.
 */
#include "engine/workerdispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/workermessages.h"

namespace {

// Notes every call in order and answers with Answer where the operation returns a result. A page
// of -1 marks an operation that carries none.
class CRecordingSink : public CWorkerSink {
 public:
  void OnJobPeerAddress(CFetchJob& job) override { Calls.push_back({"peer", &job, -1}); }
  BOOL OnFetchJobDone(CFetchJob* job) override {
    Calls.push_back({"done", job, -1});
    return Answer;
  }
  BOOL ProcessFoundLink(CFoundLink& link, LONG page) override {
    Calls.push_back({"link", &link, page});
    return Answer;
  }
  void OnPageScanDone(CPageScanner* scanner) override { Calls.push_back({"scan", scanner, -1}); }

  struct CCall {
    std::string What;
    const void* Object;
    LONG Page;
  };
  std::vector<CCall> Calls;
  BOOL Answer = TRUE;
};

TEST(WorkerDispatch, EachMessageReachesItsOperationWithItsAnswer) {
  // Three separate aligned slots give each pointer its own address, so a mixed-up object shows.
  alignas(8) char objects[3][8];
  auto* job = reinterpret_cast<CFetchJob*>(objects[0]);
  auto* link = reinterpret_cast<CFoundLink*>(objects[1]);
  auto* scanner = reinterpret_cast<CPageScanner*>(objects[2]);
  const LONG page = 12;
  struct Case {
    UINT Message;
    CMessageWords Words;
    BOOL Answer;       // the sink's
    LRESULT Sent;      // what the sender reads
    const char* Call;  // the operation called, none when empty
    const void* Object;
  } cases[] = {
      {WM_JOB_PEERADDR, CJobPeerAddrMsg{job, 0x7F000001}.Pack(), TRUE, 0, "peer", job},
      {WM_JOB_DONE, CJobDoneMsg{job}.Pack(), TRUE, 1, "done", job},
      {WM_JOB_DONE, CJobDoneMsg{job}.Pack(), FALSE, 0, "done", job},
      {WM_SCAN_LINK, CScanLinkMsg{link, &page}.Pack(), TRUE, 1, "link", link},
      {WM_SCAN_LINK, CScanLinkMsg{link, &page}.Pack(), FALSE, 0, "link", link},
      {WM_SCAN_DONE, CScanDoneMsg{scanner}.Pack(), TRUE, 0, "scan", scanner},
      // Damaged messages call nothing.
      {WM_JOB_PEERADDR, CJobPeerAddrMsg{nullptr, 1}.Pack(), TRUE, 0, "", nullptr},
      {WM_JOB_DONE, CJobDoneMsg{nullptr}.Pack(), TRUE, 0, "", nullptr},
      {WM_SCAN_LINK, CScanLinkMsg{link, nullptr}.Pack(), TRUE, 0, "", nullptr},
      {WM_SCAN_LINK, CScanLinkMsg{nullptr, &page}.Pack(), TRUE, 0, "", nullptr},
      {WM_SCAN_DONE, CScanDoneMsg{nullptr}.Pack(), TRUE, 0, "", nullptr},
      // The frame's own messages are not the sink's.
      {WM_JOB_STATE, CJobStateMsg{job, 1}.Pack(), TRUE, 0, "", nullptr},
      {WM_ADDURL, CMessageWords{0, 0}, TRUE, 0, "", nullptr},
  };
  for (const Case& c : cases) {
    CRecordingSink sink;
    sink.Answer = c.Answer;
    // The two frame messages in the table are the ones IsWorkerMessage must refuse; a damaged
    // message is still a worker message.
    EXPECT_EQ(IsWorkerMessage(c.Message), c.Message != WM_JOB_STATE && c.Message != WM_ADDURL);
    EXPECT_EQ(DispatchWorkerMessage(sink, c.Message, c.Words.first, c.Words.second), c.Sent) << c.Message;
    if (*c.Call == 0) {
      EXPECT_TRUE(sink.Calls.empty()) << c.Message;
      continue;
    }
    // Fatal on a mismatch, because Calls[0] is read next.
    ASSERT_EQ(sink.Calls.size(), 1u) << c.Message;
    EXPECT_EQ(sink.Calls[0].What, c.Call);
    EXPECT_EQ(sink.Calls[0].Object, c.Object);
    if (c.Message == WM_SCAN_LINK) {
      EXPECT_EQ(sink.Calls[0].Page, page);
    }
  }
}

}  // namespace

namespace {

// A batch of links is taken link by link, in order, each with its own
// answer; a batch without its links or its page takes nothing.
TEST(WorkerDispatch, ABatchOfLinksIsTakenInOrderWithEachAnswer) {
  alignas(8) char objects[3][8];
  CFoundLink* links[3];
  for (int i = 0; i < 3; ++i) links[i] = reinterpret_cast<CFoundLink*>(objects[i]);
  // Starts at 9, a value that is neither TRUE nor FALSE, so an answer left unwritten is noticed.
  unsigned char answers[3] = {9, 9, 9};
  const LONG page = 7;
  CScanLinkBatch batch{links, answers, 3};
  struct CAlternating : CRecordingSink {
    BOOL ProcessFoundLink(CFoundLink& link, LONG p) override {
      CRecordingSink::ProcessFoundLink(link, p);
      // The base call has already recorded this link, so the sizes seen are 1, 2 and 3 and the
      // answers TRUE, FALSE, TRUE.
      return Calls.size() % 2 ? TRUE : FALSE;
    }
  } sink;
  EXPECT_TRUE(IsWorkerMessage(WM_SCAN_LINKS));
  const auto [w, l] = CScanLinksMsg{&batch, &page}.Pack();
  // The result covers the batch as a whole; the FALSE for the second link shows in answers alone.
  EXPECT_EQ(DispatchWorkerMessage(sink, WM_SCAN_LINKS, w, l), 1);
  ASSERT_EQ(sink.Calls.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sink.Calls[i].Object, links[i]);
    EXPECT_EQ(sink.Calls[i].Page, page);
  }
  EXPECT_EQ(answers[0], 1);
  EXPECT_EQ(answers[1], 0);
  EXPECT_EQ(answers[2], 1);

  CRecordingSink none;
  for (const CMessageWords& words :
       {CScanLinksMsg{nullptr, &page}.Pack(), CScanLinksMsg{&batch, nullptr}.Pack()})
    EXPECT_EQ(DispatchWorkerMessage(none, WM_SCAN_LINKS, words.first, words.second), 0);
  EXPECT_TRUE(none.Calls.empty());
}

}  // namespace
