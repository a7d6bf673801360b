/*
 * Unpacks worker messages and hands what they carry to a CWorkerSink, turning the sink's answers
 * into message results. The CZelDoc overload wraps the document in a CDocumentWorkerSink, which
 * forwards to the document's methods of the same names. Null pointers in a message are never
 * passed on to the sink.
 */
#include "engine/workerdispatch.h"

#include "model/zeldoc.h"
#include "resources/workermessages.h"

void CDocumentWorkerSink::OnJobPeerAddress(CFetchJob& job) { m_Doc.OnJobPeerAddress(job); }
BOOL CDocumentWorkerSink::OnFetchJobDone(CFetchJob* job) { return m_Doc.OnFetchJobDone(job); }
BOOL CDocumentWorkerSink::ProcessFoundLink(CFoundLink& link, LONG page) {
  return m_Doc.ProcessFoundLink(link, page);
}
void CDocumentWorkerSink::OnPageScanDone(CPageScanner* scanner) { m_Doc.OnPageScanDone(scanner); }

// Keep this list in step with the switch in DispatchWorkerMessage, whose default result of 0 looks
// the same as a refusal.
BOOL IsWorkerMessage(UINT message) {
  return message == WM_JOB_PEERADDR || message == WM_JOB_DONE || message == WM_SCAN_LINK ||
         message == WM_SCAN_LINKS || message == WM_SCAN_DONE;
}

LRESULT DispatchWorkerMessage(CWorkerSink& sink, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_JOB_PEERADDR:
      if (CFetchJob* job = CJobPeerAddrMsg::Unpack(wParam, lParam).Job) sink.OnJobPeerAddress(*job);
      return 0;
    case WM_JOB_DONE: {
      CFetchJob* job = CJobDoneMsg::Unpack(wParam, lParam).Job;
      return job && sink.OnFetchJobDone(job) ? 1 : 0;
    }
    case WM_SCAN_LINK: {
      const CScanLinkMsg found = CScanLinkMsg::Unpack(wParam, lParam);
      return found.Link && found.Page && sink.ProcessFoundLink(*found.Link, *found.Page) ? 1 : 0;
    }
    case WM_SCAN_LINKS: {
      const CScanLinksMsg found = CScanLinksMsg::Unpack(wParam, lParam);
      // On this return no entry of Answers has been written.
      if (!found.Batch || !found.Page) return 0;
      const CScanLinkBatch& batch = *found.Batch;
      for (std::uint32_t i = 0; i < batch.Count; ++i)
        batch.Answers[i] = batch.Links[i] && sink.ProcessFoundLink(*batch.Links[i], *found.Page) ? 1 : 0;
      // This 1 means only that the batch was gone through; each link's result is in Answers. With
      // three links, the second null and the others accepted, Answers holds 1, 0, 1.
      return 1;
    }
    case WM_SCAN_DONE:
      if (CPageScanner* scanner = CScanDoneMsg::Unpack(wParam, lParam).Scanner) sink.OnPageScanDone(scanner);
      return 0;
    default:
      return 0;
  }
}

LRESULT DispatchWorkerMessage(CZelDoc& doc, UINT message, WPARAM wParam, LPARAM lParam) {
  CDocumentWorkerSink sink(doc);
  return DispatchWorkerMessage(sink, message, wParam, lParam);
}
