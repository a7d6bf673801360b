// A remote-access service for tests: a phone book and its connections,
// recording every call. A dial records its parameters and the target its
// progress goes to; the test then plays the service by sending that target
// WM_RASDIALEVENT.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/ras.h"

class CFakeRas : public CRasLibrary {
 public:
  struct Line {
    HRASCONN Handle;
    std::string Entry;
    DWORD State = RASCS_Connected;
    int PollsUntilGone = 0;  // after a hang-up; -1: never goes
    bool HungUp = false;
  };

  std::vector<std::string> Entries;
  std::vector<Line> Lines;
  std::string StoredUser = "stored-user";
  std::string StoredPassword = "stored-pw";
  DWORD DialAnswer = RAS_SUCCESS;
  // A dial that starts opens a line of its entry (not yet connected), as the
  // service does, so a later hang-up has a line to take.
  bool DialOpensLine = false;

  std::vector<DWORD> EntryCapacities;
  int StatusCalls = 0;
  int Pauses = 0;
  std::vector<HRASCONN> HangUps;
  std::vector<CRasDialParams> Dials;
  CTargetRef Notify;  // where the last dial's progress goes
  int Calls() const {
    return static_cast<int>(EntryCapacities.size()) + StatusCalls + Pauses +
           static_cast<int>(HangUps.size()) + static_cast<int>(Dials.size()) + ConnectionListings +
           ParamReads;
  }
  int ConnectionListings = 0;
  int ParamReads = 0;

  DWORD EnumEntries(CRasEntryName* out, DWORD capacity, DWORD& count) override {
    EntryCapacities.push_back(capacity);
    count = static_cast<DWORD>(Entries.size());
    if (capacity < count) return RAS_ERROR_BUFFER_TOO_SMALL;
    for (DWORD i = 0; i < count; ++i) std::strcpy(out[i].Name, Entries[i].c_str());
    return RAS_SUCCESS;
  }
  DWORD EnumConnections(CRasConnection* out, DWORD capacity, DWORD& count) override {
    ++ConnectionListings;
    std::vector<const Line*> live;
    for (const Line& l : Lines)
      if (!l.HungUp) live.push_back(&l);
    count = static_cast<DWORD>(live.size());
    if (capacity < count) return RAS_ERROR_BUFFER_TOO_SMALL;
    for (DWORD i = 0; i < count; ++i) {
      out[i].Handle = live[i]->Handle;
      std::strcpy(out[i].EntryName, live[i]->Entry.c_str());
    }
    return RAS_SUCCESS;
  }
  DWORD GetConnectStatus(HRASCONN handle, DWORD& state) override {
    ++StatusCalls;
    for (Line& l : Lines) {
      if (l.Handle != handle) continue;
      if (l.HungUp) {
        if (l.PollsUntilGone == 0) return RAS_ERROR_INVALID_HANDLE;
        if (l.PollsUntilGone > 0) --l.PollsUntilGone;
      }
      state = l.State;
      return RAS_SUCCESS;
    }
    return RAS_ERROR_INVALID_HANDLE;
  }
  DWORD HangUp(HRASCONN handle) override {
    HangUps.push_back(handle);
    for (Line& l : Lines)
      if (l.Handle == handle) l.HungUp = true;
    return RAS_SUCCESS;
  }
  DWORD Dial(const CRasDialParams& params, const CTargetRef& notify, HRASCONN& connection) override {
    Dials.push_back(params);
    Notify = notify;
    connection = 99;
    if (DialAnswer == RAS_SUCCESS && DialOpensLine) {
      connection = 100 + static_cast<HRASCONN>(Dials.size());
      Lines.push_back({connection, params.EntryName, RASCS_OpenPort});
    }
    return DialAnswer;
  }
  DWORD GetErrorString(DWORD, std::string& text) override {
    text.clear();
    return RAS_SUCCESS;
  }
  DWORD GetEntryDialParams(CRasDialParams& params, bool& hasPassword) override {
    ++ParamReads;
    params.UserName = StoredUser;
    params.Password = StoredPassword;
    hasPassword = !StoredPassword.empty();
    return RAS_SUCCESS;
  }
  void Pause(DWORD) override { ++Pauses; }
};
