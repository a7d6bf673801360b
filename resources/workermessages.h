// The parameters of each message that a worker thread (or another
// instance's hand-over) sends the main frame, packed into the message's two
// words and unpacked from them here and nowhere else. A sender writes
// `SendMessage(target, CJobDoneMsg{job})` (platform/messages.h); a handler
// writes `CJobDoneMsg::Unpack(wParam, lParam).Job`. Every pointer names an
// object of the sender that lives until the handler has returned; a handler
// copies what it keeps.
//
// The word types are those of WPARAM and LPARAM (platform/types.h).
#pragma once

#include <cstdint>
#include <utility>

#include "resources/ids.h"

class CByteString;
class CFetchJob;
class CFoundLink;
class CPageScanner;

namespace workermsg_detail {
template <class T>
std::uintptr_t Word(T* pointer) {
  return reinterpret_cast<std::uintptr_t>(pointer);
}
template <class T>
T* Pointer(std::uintptr_t word) {
  return reinterpret_cast<T*>(word);
}
template <class T>
T* Pointer(std::intptr_t word) {
  return reinterpret_cast<T*>(word);
}
}  // namespace workermsg_detail

// The two words of a message.
using CMessageWords = std::pair<std::uintptr_t, std::intptr_t>;

// From a fetch job: its new JobState (0 idle ... 4 progress).
struct CJobStateMsg {
  static constexpr unsigned int Id = WM_JOB_STATE;
  CFetchJob* Job = nullptr;
  std::int32_t State = 0;

  CMessageWords Pack() const { return {workermsg_detail::Word(Job), State}; }
  static CJobStateMsg Unpack(std::uintptr_t w, std::intptr_t l) {
    return {workermsg_detail::Pointer<CFetchJob>(w), static_cast<std::int32_t>(l)};
  }
};

// From a fetch job: it is connected to its server by name; lParam carries
// the server's IPv4 address (the job holds it too).
struct CJobPeerAddrMsg {
  static constexpr unsigned int Id = WM_JOB_PEERADDR;
  CFetchJob* Job = nullptr;
  std::uint32_t Address = 0;

  CMessageWords Pack() const { return {workermsg_detail::Word(Job), static_cast<std::intptr_t>(Address)}; }
  static CJobPeerAddrMsg Unpack(std::uintptr_t w, std::intptr_t l) {
    return {workermsg_detail::Pointer<CFetchJob>(w), static_cast<std::uint32_t>(l)};
  }
};

// From a fetch job: it has finished. The answer is 1 when the document
// processed it.
struct CJobDoneMsg {
  static constexpr unsigned int Id = WM_JOB_DONE;
  CFetchJob* Job = nullptr;

  CMessageWords Pack() const { return {workermsg_detail::Word(Job), 0}; }
  static CJobDoneMsg Unpack(std::uintptr_t w, std::intptr_t) {
    return {workermsg_detail::Pointer<CFetchJob>(w)};
  }
};

// From a page scanner: a link found in the page whose entry number Page
// points to. The answer is 1 when the link is to be rewritten.
struct CScanLinkMsg {
  static constexpr unsigned int Id = WM_SCAN_LINK;
  CFoundLink* Link = nullptr;
  const std::int32_t* Page = nullptr;

  CMessageWords Pack() const {
    return {workermsg_detail::Word(Link), static_cast<std::intptr_t>(workermsg_detail::Word(Page))};
  }
  static CScanLinkMsg Unpack(std::uintptr_t w, std::intptr_t l) {
    return {workermsg_detail::Pointer<CFoundLink>(w), workermsg_detail::Pointer<const std::int32_t>(l)};
  }
};

// From a page scanner: several links found in the page whose
// entry number Page points to, each to be taken as a CScanLinkMsg would be,
// in the order given; Answers[i] receives the answer for Links[i]. The
// answer is 1 when they were taken; 0 (a target that does not know the
// message) leaves them to be sent one by one.
struct CScanLinkBatch {
  CFoundLink* const* Links = nullptr;
  unsigned char* Answers = nullptr;
  std::uint32_t Count = 0;
};
struct CScanLinksMsg {
  static constexpr unsigned int Id = WM_SCAN_LINKS;
  CScanLinkBatch* Batch = nullptr;
  const std::int32_t* Page = nullptr;

  CMessageWords Pack() const {
    return {workermsg_detail::Word(Batch), static_cast<std::intptr_t>(workermsg_detail::Word(Page))};
  }
  static CScanLinksMsg Unpack(std::uintptr_t w, std::intptr_t l) {
    return {workermsg_detail::Pointer<CScanLinkBatch>(w), workermsg_detail::Pointer<const std::int32_t>(l)};
  }
};

// From a page scanner: its scan is over (the scanner is deleted after).
struct CScanDoneMsg {
  static constexpr unsigned int Id = WM_SCAN_DONE;
  CPageScanner* Scanner = nullptr;

  CMessageWords Pack() const { return {workermsg_detail::Word(Scanner), 0}; }
  static CScanDoneMsg Unpack(std::uintptr_t w, std::intptr_t) {
    return {workermsg_detail::Pointer<CPageScanner>(w)};
  }
};

// From the thread that listens for other instances: the text one handed
// over.
struct CAddUrlMsg {
  static constexpr unsigned int Id = WM_ADDURL;
  const CByteString* Text = nullptr;

  CMessageWords Pack() const { return {0, static_cast<std::intptr_t>(workermsg_detail::Word(Text))}; }
  static CAddUrlMsg Unpack(std::uintptr_t, std::intptr_t l) {
    return {workermsg_detail::Pointer<const CByteString>(l)};
  }
};
