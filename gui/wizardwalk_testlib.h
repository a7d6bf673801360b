// The New Project Wizard walked in the window with the keyboard alone, as a
// user would: Alt with a mnemonic, the arrow keys in a radio group, Tab,
// typing, Enter for the default button (Next, then Finish), and the save
// dialog's file name typed. Keys go to the widget that has the focus, so a
// page that leaves the focus nowhere useful fails the walk.
//
// The walk makes a browsable copy (kind 0) of the address: step 1 picks
// "Duplicate" by its mnemonic and goes back up to the first kind with the
// arrow; step 2 takes the address and types the depth over the preset;
// step 3 moves the quick choice up from "Everything" to the one asked for;
// step 4 goes Back and on again (the address is added a second time, which
// the project merges), then Finish.
#pragma once

#include <functional>
#include <string>

class QWidget;

struct CWizardWalk {
  std::string Address;
  std::string Depth = "5";
  std::string SaveAs;   // the path typed into the save dialog
  int QuickChoice = 1;  // 0 "Just text" .. 3 "Everything"
  // Told what the user saw and did, one line each ("step: TITLE | HEADING",
  // "fault: ..." when the window did not answer as it should).
  std::function<void(const std::string&)> Say;
};

// One step of the walk as far as the window lets it go now: call it from a
// timer. TRUE once the save dialog was answered (the project is saved when
// the command returns).
class CWizardWalker {
 public:
  explicit CWizardWalker(CWizardWalk walk) : m_Walk(std::move(walk)) {}
  bool Step();
  bool Failed() const { return m_Failed; }

 private:
  bool Walk();
  void Fault(const std::string& what);
  bool Page1(QWidget& sheet);
  bool Page2(QWidget& sheet);
  bool Page3(QWidget& sheet);
  bool Page4(QWidget& sheet);
  bool SaveDialog(QWidget& dialog);

  CWizardWalk m_Walk;
  int m_Stage = 0;  // the next page to walk: 1..4, 5 the save dialog, 6 done
  bool m_WentBack = false;
  bool m_Failed = false;
  bool m_Busy = false;
};
