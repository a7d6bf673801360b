/*
 * Drives a project document through Start, Stop, Abort, Pause and the thread menu, and checks the
 * queues, flags, limits and status text that each command leaves. The surroundings come from the
 * fixture: its clock stands until a test moves it, its fetch records requests and holds busy jobs,
 * its host keeps the pane text and its boxes can be cancelled. A test sets up entries, issues a
 * command and, where a run must progress, calls EngineTick by hand. Since Start does almost
 * nothing while a run is on, EndRun separates the runs within one test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "engine/runrules.h"
#include "foundation/notices.h"
#include "model/zeldoc.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/function_target.h"

namespace {

class RunControl : public EngineTest {
 protected:
  // Must stay declared ahead of notices, which is constructed from it: members are initialised in
  // declaration order.
  CNoticeContext context;
  CNoticeService notices{context, nullptr};

  // Gives the text of the scheduled-run result, by which the tests see why a Start was refused. An
  // empty text takes the "" branch, so std::string is built from a real C string whatever GetText
  // returns then.
  std::string Report() const {
    const CByteString& text = notices.GetScheduledRunResult().Result;
    return std::string(text.IsEmpty() ? "" : text.GetText());
  }
  // Every file-type category empty, so a test's own is the only one.
  void ClearFileTypes() {
    for (auto& category : doc.Properties.FileTypes) CopyToField(category, "");
  }
};

TEST_F(RunControl, StartQueuesTheStartingAddressesAndRuns) {
  int root = AddStart("http://a.test/");
  // Leftovers of an earlier run: a session status, a request count and a pending start request.
  // Start has to clear each of them, as the checks below show.
  doc.SessionStatus.SetSize(8);
  doc.SessionStatus[0] = 404;
  doc.RunRequested = 9;
  doc.StartRequested = 1;
  // Moves the clock away from set-up time, so the two time stamps checked below can only match if
  // Start itself takes them.
  host.Clock.AdvanceSeconds(10);
  doc.OnProjectStart();
  EXPECT_EQ(doc.Running, 1);
  EXPECT_EQ(doc.HasRun, 1);
  EXPECT_EQ(doc.StartRequested, 0);
  EXPECT_EQ(Queue(), std::vector<DWORD>{static_cast<DWORD>(root)});
  EXPECT_EQ(doc.RunRequested, 0u);
  EXPECT_EQ(doc.GetSessionStatus(0), 0) << "statuses of an earlier run are not this run's";
  EXPECT_EQ(doc.RunStartTime.GetTime(), host.Clock.Time.GetTime());
  EXPECT_EQ(doc.Properties.LastRunTime.GetTime(), host.Clock.Time.GetTime());
  EXPECT_EQ(host.Pane, "Running");
  EXPECT_EQ(g_RunSinceLoad, 1);
  // Start while running changes nothing but the accept-error-pages copy.
  doc.Properties.AcceptErrorPages = 1;
  // A marker value: a second Start that went through would set it back to 0, as the first one did
  // with 9.
  doc.RunRequested = 3;
  doc.OnProjectStart();
  EXPECT_EQ(g_AcceptErrorPages.load(), TRUE);
  EXPECT_EQ(doc.RunRequested, 3u);
  doc.Properties.AcceptErrorPages = 0;
  doc.OnProjectStart();
  EXPECT_EQ(g_AcceptErrorPages.load(), FALSE);
}

// Runs one after another can meet in one whole second: the second run
// still updates what the first retrieved in that second.
TEST_F(RunControl, ARunStartedInTheSecondThePreviousRunEndedUpdatesItsFiles) {
  int root = AddStart("http://a.test/");
  int page = Add("http://a.test/p.htm", root);
  // Both entries look retrieved in the present second, and the clock is not advanced before Start.
  // Retrieval time, last run and new run start are thus equal, so a plain "retrieved before this
  // run" test would pass over both.
  for (int n : {root, page}) {
    At(n).Status = 200;
    At(n).MimeNo = 1;
    At(n).Retrieved = host.Clock.Time;
  }
  doc.Properties.LastRunTime = host.Clock.Time;
  for (CStartAddress& start : doc.Database.StartAddresses) start.LastRun = host.Clock.Time;
  doc.OnProjectStart();
  EXPECT_EQ(doc.Running, 1) << Report();
  EXPECT_EQ(doc.Properties.LastRunTime.GetTime(), At(page).Retrieved.GetTime());
  // The two queues are joined and sorted because the test asks only which entries are due, not
  // which queue holds them or in what order.
  std::vector<DWORD> queued = doc.MainQueue.ToVector();
  for (DWORD n : doc.UpdateQueue.ToVector()) queued.push_back(n);
  std::sort(queued.begin(), queued.end());
  EXPECT_EQ(queued, (std::vector<DWORD>{DWORD(root), DWORD(page)}));
  EXPECT_TRUE(doc.IsLastRunUnfinished()) << "a kill now leaves an unfinished run, not the last one's stamp";
  doc.EndRunThatFoundNothing();
  EXPECT_FALSE(doc.IsLastRunUnfinished());
}

TEST_F(RunControl, NothingToRetrieveStartsNothing) {
  int root = AddStart("http://a.test/");
  // The root is the project's one entry, so disabling it leaves the scan with nothing to queue.
  At(root).SetFlag(UrlFlag::Disabled);
  doc.Sequential = 1;
  doc.OnProjectStart();
  EXPECT_EQ(doc.Running, 0);
  // rfind with position 0 looks only at the start of the text, so a result of 0 means the report
  // begins with these words; what follows them is left open.
  EXPECT_EQ(Report().rfind("Project Not Started:  There were no files to retrieve or update", 0), 0u)
      << Report();
  EXPECT_EQ(doc.Sequential, 0) << "a Start that did not start leaves no sequential run behind";
  EXPECT_TRUE(fetch.Requests.empty());
}

TEST_F(RunControl, AProjectThatCannotBeSavedIsNotRun) {
  AddStart("http://a.test/");
  // The path lies in folders the test never creates, and the project is marked modified, so the
  // save made at Start fails and the run must not begin.
  doc.SetPathName(dir.Sub("missing/folder/site.ncx").c_str(), FALSE);
  doc.SetModifiedFlag();
  doc.OnProjectStart();
  EXPECT_EQ(doc.Running, 0);
  EXPECT_EQ(Report().rfind("Netcrane QIV was unable to save your project file", 0), 0u) << Report();
}

TEST_F(RunControl, StartCompilesTheRunListsWithTheOneTranslator) {
  AddStart("http://a.test/");
  ClearFileTypes();
  // The label before the tab is no pattern, and the closing semicolon adds no empty one, so this
  // category yields *.gif and *.jp?g. The next category has no tab and yields nothing, which makes
  // 2 in all.
  CopyToField(doc.Properties.FileTypes[0], "Images\t*.gif; *.jp?g ;");
  CopyToField(doc.Properties.FileTypes[1], "No tab *.zip");
  // Limits are entered in KB and compiled to bytes: 2 * 1024 = 2048 and 3 * 1024 = 3072.
  doc.Properties.FileTypeMinKB[0] = 2;
  doc.Properties.FileTypeMaxKB[0] = 3;
  CopyToField(doc.Properties.ExcludedAddresses, "*/cgi-bin/*\r\nhttp://b.test/");
  CopyToField(doc.Properties.ExcludedNames, "*.exe");
  doc.Properties.KeywordWholeWords = 1;
  doc.Properties.SetKeywords("net");
  doc.OnProjectStart();
  ASSERT_EQ(doc.FileTypePatterns.GetSize(), 2u);
  EXPECT_EQ(doc.FileTypePatterns[0].MinSize, 2048u);
  EXPECT_EQ(doc.FileTypePatterns[0].MaxSize, 3072u);
  // The question mark stands for one character, here the e of jpeg. The next name fails because
  // .gif must end it.
  EXPECT_TRUE(MatchesAny(doc.FileTypePatterns, "photo.jpeg"));
  EXPECT_FALSE(MatchesAny(doc.FileTypePatterns, "photo.gif.txt"));
  EXPECT_EQ(doc.ExcludedAddressPatterns.GetSize(), 2u);
  EXPECT_TRUE(MatchesAny(doc.ExcludedAddressPatterns, "http://a.test/x/cgi-bin/q"));
  // The text b.test/ does occur here, but in the path of another host, which must not exclude the
  // address.
  EXPECT_FALSE(MatchesAny(doc.ExcludedAddressPatterns, "http://c.test/b.test/"));
  EXPECT_TRUE(MatchesAny(doc.ExcludedNamePatterns, "setup.exe"));
  ASSERT_EQ(doc.KeywordPatterns.GetSize(), 1u);
}

TEST_F(RunControl, ATimeLimitIsTakenAtEveryStartUnlessTheSwitchSetIt) {
  AddStart("http://a.test/");
  doc.Properties.TimeLimitMinutes = 5;
  doc.OnProjectStart();
  EXPECT_EQ(doc.RunTimeLimit, 5u);
  // Without EndRun the next Start would meet a running project and leave the old limit of 5 in
  // place.
  doc.EndRun();
  doc.Properties.TimeLimitMinutes = 9;
  doc.OnProjectStart();
  EXPECT_EQ(doc.RunTimeLimit, 9u) << "a changed limit counts from the next Start";
  doc.EndRun();
  // With the switch mark set, Start keeps the 3 and does not take the 9 from the properties.
  doc.RunTimeLimit = 3;
  doc.RunTimeLimitFromSwitch = 1;
  doc.OnProjectStart();
  EXPECT_EQ(doc.RunTimeLimit, 3u) << "the t switch holds for its project";
}

TEST_F(RunControl, TheTSwitchHoldsForTheProjectItWasGivenWith) {
  struct CSwitchHost : CDocumentHost {
    CRunSwitches Switches;
    CRunSwitches* GetRunSwitches() override { return &Switches; }
  } withSwitch;
  AddStart("http://a.test/");
  doc.Properties.TimeLimitMinutes = 5;
  const std::string path = dir.Sub("site.ncx");
  // Saved before the switch comes into play, so the file carries the project's own limit of 5 for
  // both loads.
  ASSERT_TRUE(doc.SaveToPath(path.c_str()));
  withSwitch.Switches.HasTimeLimit = TRUE;
  withSwitch.Switches.TimeLimit = 7;
  // The host has to be in place before the load, so that the document can find the switch when the
  // project comes in.
  doc.SetHost(&withSwitch);
  ASSERT_TRUE(doc.LoadFromPath(path.c_str()));
  doc.SetPathName(path.c_str(), FALSE);
  doc.OnProjectStart();
  EXPECT_EQ(doc.RunTimeLimit, 7u);
  doc.EndRun();
  // The same project loaded again without the switch: its own limit.
  ASSERT_TRUE(doc.LoadFromPath(path.c_str()));
  doc.SetPathName(path.c_str(), FALSE);
  doc.OnProjectStart();
  // The test never resets HasTimeLimit, so getting 5 here shows that the switch served one load
  // and was not applied again.
  EXPECT_EQ(doc.RunTimeLimit, 5u);
  doc.EndRun();
  // withSwitch ends with this test body while doc belongs to the fixture, so the document must let
  // go of the pointer first.
  doc.SetHost(nullptr);
}

TEST_F(RunControl, CancellingThePreRunScanStartsNothing) {
  int root = AddStart("http://a.test/");
  // With the root this makes 100 entries, well past the 32 after which the scan first polls, so
  // the cancel arrives with 68 still unread.
  for (int i = 0; i < 99; ++i) Add(("http://a.test/" + std::to_string(i)).c_str(), root);
  CMessageLoop loop;
  // Cancel is pressed while the first poll of the scan pumps.
  CFunctionTarget presser(loop, [&](UINT, WPARAM, LPARAM) {
    EXPECT_TRUE(boxes.PressCancel());
    return LRESULT(0);
  });
  // Posted, not sent: the press waits in the queue until the scan pumps messages, and so happens
  // inside OnProjectStart.
  PostMessage(presser.GetHandle(), WM_USER + 1);
  doc.OnProjectStart();
  EXPECT_EQ(doc.Running, 0);
  EXPECT_EQ(doc.MainQueue.GetSize() + doc.UpdateQueue.GetSize(), 32u) << "the first 32 entries stay queued";
  EXPECT_TRUE(Report().empty()) << "nothing is shown";
  ASSERT_FALSE(boxes.Boxes().empty());
  EXPECT_EQ(boxes.Boxes().back()->Message,
            "Scanning the project database for files to retrieve or update...");
  EXPECT_TRUE(boxes.Boxes().back()->Closed);
}

TEST_F(RunControl, StopAbortAndPause) {
  AddStart("http://a.test/");
  doc.OnProjectStart();
  // Stop, then Abort: aborted by the user.
  doc.ProbeX = doc.ProbeY = 15;
  doc.ProbesLeft = 4;
  doc.ProbeMap = 0;
  doc.Sequential = 1;
  doc.RestartAfterRun = 1;
  doc.OnProjectStop();
  EXPECT_EQ(doc.Stopping, 1);
  EXPECT_TRUE(doc.MainQueue.IsEmpty());
  EXPECT_EQ(doc.ProbesLeft, 0);
  // -1 means no map; 0 would be a valid entry number, the one planted above.
  EXPECT_EQ(doc.ProbeMap, -1);
  EXPECT_EQ(doc.Sequential, 0);
  EXPECT_EQ(doc.RestartAfterRun, 0);
  EXPECT_EQ(host.Pane, "Stopping");
  doc.OnProjectAbort();
  EXPECT_EQ(doc.Aborting, 1);
  EXPECT_EQ(doc.UserAbort, 1);
  EXPECT_EQ(host.Pane, "Aborting");
  doc.EndRun();

  // Abort, then Stop: Stop is refused.
  doc.OnProjectStart();
  // A job in progress, so that Abort has one to stop.
  CFetchJob* busy = fetch.AddBusyJob("http://a.test/x", 0);
  doc.OnProjectAbort();
  EXPECT_TRUE(busy->Aborted.load()) << "every job is stopped";
  doc.OnProjectStop();
  EXPECT_EQ(doc.Stopping, 0);
  doc.EndRun();

  // Pause, then Abort: resumed, then aborted.
  doc.OnProjectStart();
  doc.OnRunCommand(ID_PROJECT_PAUSE);
  EXPECT_EQ(doc.Paused, 1);
  EXPECT_EQ(host.Pane, "Paused");
  doc.OnRunCommand(ID_PROJECT_ABORT);
  EXPECT_EQ(doc.Paused, 0);
  EXPECT_EQ(doc.Aborting, 1);
  CCommandState state;
  ASSERT_TRUE(doc.GetRunCommandState(ID_PROJECT_PAUSE, state));
  EXPECT_FALSE(state.Checked);
  // Pause can be used only in a run that is neither stopping nor aborting.
  EXPECT_FALSE(state.Enabled);
  ASSERT_TRUE(doc.GetRunCommandState(ID_PROJECT_ABORT, state));
  // The check mark follows UserAbort, so it also shows that this abort was counted as the user's.
  EXPECT_TRUE(state.Checked);
  doc.EndRun();

  // A limit's abort is not the user's.
  doc.OnProjectStart();
  // This mark tells OnProjectAbort that a limit asked for the abort. UserAbort then stays 0, and
  // Stop, refused after the user's abort above, is accepted.
  doc.LimitAbortPosted = 1;
  doc.OnProjectAbort();
  EXPECT_EQ(doc.UserAbort, 0);
  doc.OnProjectStop();
  EXPECT_EQ(doc.Stopping, 1) << "Stop after a limit's abort is allowed";
}

TEST_F(RunControl, CommandInterface) {
  CCommandState state;
  // The return value only says whether the id is a run command, so Enabled is tested along with
  // it.
  EXPECT_FALSE(doc.GetRunCommandState(ID_PROJECT_START, state) && state.Enabled) << "no starting address";
  AddStart("http://a.test/");
  ASSERT_TRUE(doc.GetRunCommandState(ID_PROJECT_START, state));
  EXPECT_TRUE(state.Enabled);
  EXPECT_TRUE(doc.OnRunCommand(ID_PROJECT_START));
  EXPECT_EQ(doc.Running, 1);
  ASSERT_TRUE(doc.GetRunCommandState(ID_PROJECT_START, state));
  EXPECT_FALSE(state.Enabled);
  EXPECT_TRUE(state.Checked);
  // g_DepthFirst is global and outlives the document; the second toggle puts it back for the tests
  // that follow.
  const BYTE depthFirst = g_DepthFirst;
  EXPECT_TRUE(doc.OnRunCommand(ID_PROJECT_DEPTHFIRST));
  EXPECT_NE(g_DepthFirst, depthFirst);
  doc.OnRunCommand(ID_PROJECT_DEPTHFIRST);
  EXPECT_EQ(g_DepthFirst, depthFirst);
  EXPECT_FALSE(doc.OnRunCommand(32812)) << "not a run command";
  EXPECT_FALSE(doc.GetRunCommandState(32812, state));
}

TEST_F(RunControl, AbortRetrievalStopsOnlyTheJobTheMenuWasOpenedFor) {
  AddStart("http://a.test/");
  doc.OnProjectStart();
  CFetchJob* first = fetch.AddBusyJob("http://a.test/one", 0);
  ASSERT_EQ(first->Slot, 0);
  // An idle slot has no menu.
  doc.OnRunCommand(ID_THREAD_SLOT0 + 1);
  EXPECT_TRUE(host.MenusShown.empty());
  host.SlotTexts[0] = "Requesting one";
  doc.OnRunCommand(ID_THREAD_SLOT0);
  EXPECT_EQ(host.MenusShown, std::vector<LONG>{0});
  EXPECT_EQ(doc.ThreadMenuSlot, 0);
  // While the menu is open, that job ends and another takes the slot.
  fetch.Finish(first);
  // The new job gets the same slot number, so a menu that remembered only the slot would stop the
  // wrong retrieval.
  CFetchJob* second = fetch.AddBusyJob("http://a.test/two", 1);
  ASSERT_EQ(second->Slot, 0);
  doc.OnRunCommand(ID_THREAD_ABORT);
  EXPECT_FALSE(second->Aborted.load());
  // Opened for the job that is there now, it stops that one.
  doc.OnRunCommand(ID_THREAD_SLOT0);
  doc.OnRunCommand(ID_THREAD_ABORT);
  EXPECT_TRUE(second->Aborted.load());
  EXPECT_EQ(second->CloseStatus.load(), FetchStatus::Aborted);
}

// A sequential run works through the starting addresses by keeping all but the current one
// disabled, and moves on when the queues run dry.
TEST_F(RunControl, RunSequentially) {
  int a = AddStart("http://a.test/");
  int b = AddStart("http://b.test/");
  doc.OnRunCommand(ID_PROJECT_RUNSEQUENTIALLY);
  ASSERT_EQ(doc.Running, 1);
  EXPECT_EQ(doc.Sequential, 1);
  EXPECT_FALSE(At(a).HasFlag(UrlFlag::Disabled));
  EXPECT_TRUE(At(b).HasFlag(UrlFlag::Disabled));
  EXPECT_EQ(Queue(), std::vector<DWORD>{static_cast<DWORD>(a)});
  CCommandState state;
  doc.GetRunCommandState(ID_PROJECT_RUNSEQUENTIALLY, state);
  EXPECT_TRUE(state.Checked);

  fetch.RequestStarted = true;
  doc.EngineTick();
  EXPECT_EQ(RequestIds(), std::vector<LONG>{a});
  fetch.FinishAll();
  // The test itself writes what a completed retrieval leaves on the entry: no longer queued, and
  // status 200.
  At(a).ClearFlag(UrlFlag::Queued);
  At(a).Status = 200;
  // The queues ran dry: the next address.
  EXPECT_TRUE(doc.EngineTick());
  EXPECT_TRUE(At(a).HasFlag(UrlFlag::Disabled));
  EXPECT_FALSE(At(b).HasFlag(UrlFlag::Disabled));
  EXPECT_EQ(RequestIds(), (std::vector<LONG>{a, b})) << "queued and dispatched in the same step";
  fetch.FinishAll();
  At(b).ClearFlag(UrlFlag::Queued);
  At(b).Status = 200;
  // The end takes two steps: this one finds no further address and drops the sequential mark, and
  // the next one ends the run.
  EXPECT_TRUE(doc.EngineTick());
  EXPECT_EQ(doc.Sequential, 0) << "the last address is done";
  EXPECT_EQ(doc.Running, 1);
  EXPECT_TRUE(doc.EngineTick());
  EXPECT_EQ(doc.Running, 0);
}

// The current address is disabled in mid-run, so no enabled starting address is left to step on
// from. The run must still end and not wait for ever.
TEST_F(RunControl, ASequentialRunWithEveryAddressDisabledEnds) {
  int a = AddStart("http://a.test/");
  doc.OnRunCommand(ID_PROJECT_RUNSEQUENTIALLY);
  ASSERT_EQ(doc.Running, 1);
  fetch.RequestStarted = true;
  doc.EngineTick();
  fetch.FinishAll();
  At(a).Status = 200;
  At(a).SetFlag(UrlFlag::Disabled);  // by the user, during the run
  doc.EngineTick();
  doc.EngineTick();
  EXPECT_EQ(doc.Running, 0);
}

}  // namespace
