// The engine's share of the main frame's messages: the workers' messages
// that go to the project (a fetch job connected to its server or finished,
// a page scanner's found link or finished scan), unpacked with the typed
// helpers of resources/workermessages.h and handed to a sink. The main
// frame, whichever window it belongs to, shows job states itself and routes
// the rest here; tests that stand in for the frame route here too.
//
// User-interface thread only.
#pragma once

#include "platform/types.h"

class CFetchJob;
class CFoundLink;
class CPageScanner;
class CZelDoc;

// What the workers' messages ask of the project.
class CWorkerSink {
 public:
  virtual ~CWorkerSink() = default;
  // WM_JOB_PEERADDR.
  virtual void OnJobPeerAddress(CFetchJob& job) = 0;
  // WM_JOB_DONE: TRUE when processed.
  virtual BOOL OnFetchJobDone(CFetchJob* job) = 0;
  // WM_SCAN_LINK: TRUE when the link is to be replaced by its new text.
  virtual BOOL ProcessFoundLink(CFoundLink& link, LONG page) = 0;
  // WM_SCAN_DONE.
  virtual void OnPageScanDone(CPageScanner* scanner) = 0;
};

// The project document as the sink. (The document's operations are the
// engine's, declared with the document in model/, so the document cannot
// carry the interface itself.)
class CDocumentWorkerSink final : public CWorkerSink {
 public:
  explicit CDocumentWorkerSink(CZelDoc& doc) : m_Doc(doc) {}
  void OnJobPeerAddress(CFetchJob& job) override;
  BOOL OnFetchJobDone(CFetchJob* job) override;
  BOOL ProcessFoundLink(CFoundLink& link, LONG page) override;
  void OnPageScanDone(CPageScanner* scanner) override;

 private:
  CZelDoc& m_Doc;
};

// TRUE for WM_JOB_PEERADDR, WM_JOB_DONE, WM_SCAN_LINK, WM_SCAN_LINKS and
// WM_SCAN_DONE.
BOOL IsWorkerMessage(UINT message);

// Hands the message to the sink; the answer is the one its sender reads:
// 1 or 0 for a finished job and a found link, 1 for a batch of links (the
// links' answers in the batch), 0 for the others. 0, calling
// nothing, for a message that is none of them and for a message without
// its job, link or page.
LRESULT DispatchWorkerMessage(CWorkerSink& sink, UINT message, WPARAM wParam, LPARAM lParam);
// The same with the document as the sink.
LRESULT DispatchWorkerMessage(CZelDoc& doc, UINT message, WPARAM wParam, LPARAM lParam);
