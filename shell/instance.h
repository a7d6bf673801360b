// Second instances. A running instance listens on a local socket of its own
// in the user's instance folder (platform/localsocket.h). A second instance
// started with "/close" or "/add" connects, hands its request over and ends:
// WM_QUITAPP to every running instance, or WM_ADDURL with the address to the
// most recently started one that takes it. The address travels in the
// message, not through a shared settings value.
//
// Each request is sent (and waited for) to the running instance's main-frame
// target: WM_QUITAPP with wParam 0 and lParam 0; WM_ADDURL with wParam 0 and
// lParam a const CByteString* to the address, valid while the handler runs.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "foundation/bytestring.h"
#include "platform/messages.h"
#include "platform/types.h"

// Longest address a second instance may hand over.
inline constexpr UINT kMaxHandOverBytes = 1u << 20;
// How long a second instance waits for a running one to take its request.
inline constexpr DWORD kHandOverTimeoutMs = 30000;
// How long a running instance waits for a connected peer's request.
inline constexpr DWORD kRequestReadTimeoutMs = 5000;

class CInstanceServer {
 public:
  CInstanceServer();
  ~CInstanceServer();
  CInstanceServer(const CInstanceServer&) = delete;
  CInstanceServer& operator=(const CInstanceServer&) = delete;

  // Listens at <instance folder>/<process id>.sock and serves requests on a
  // worker of the loop. FALSE when the folder is not private or the socket
  // cannot be made: the program then runs without second-instance requests.
  BOOL Start(CMessageLoop& loop, const CTargetRef& target);
  // Removes the socket and ends the worker soon (CMessageLoop::WaitForWorkers
  // waits for it). Idempotent.
  void Stop();
  BOOL IsListening() const { return !m_Path.empty(); }
  const std::string& GetPath() const { return m_Path; }

  // Peers of another user are refused without reading a byte. Tests set the
  // user id to make this process a stranger to itself.
  void SetAllowedUid(uid_t uid);
  // Connections refused for their user id so far.
  int GetRefusedPeers() const;

 private:
  struct CState;
  std::shared_ptr<CState> m_State;
  std::string m_Path;
};

// Sends WM_QUITAPP to every running instance; how many took it.
int SendQuitToAllInstances(DWORD timeoutMs = kHandOverTimeoutMs);
// Hands the address to the most recently started instance that takes it;
// FALSE when none did.
BOOL SendAddUrlToInstance(const CByteString& address, DWORD timeoutMs = kHandOverTimeoutMs);
// Whether an instance other than the one listening at ownPath answers.
BOOL IsAnotherInstanceRunning(const std::string& ownPath);
