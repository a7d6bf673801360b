// The command line: the two hand-over forms that pass a request to the
// running instance, and the switch record of an ordinary start.
//
// On Linux a parameter that begins with '-' is a switch and one that begins
// with '/' is a path, as every absolute path begins with '/'. The hand-overs
// are recognised only as the first argument exactly as written, in any case:
// "/close", or "/add" followed by the address; so "/closet/x.ncx" opens a
// project.
#pragma once

#include <string>
#include <vector>

#include "foundation/bytestring.h"
#include "model/docviews.h"
#include "platform/types.h"

enum class HandOverKind { None, Close, AddUrl };

struct CHandOver {
  HandOverKind Kind = HandOverKind::None;
  CByteString Address;  // AddUrl: the arguments after "/add", joined by one blank
};

// args: the arguments without the program's name.
CHandOver ParseHandOver(const std::vector<std::string>& args);

// "--help" and "--version" are whole parameters, recognised anywhere on the
// command line before anything else is read (else "--help" would be read as
// the switch letter '-'); the first of them wins.
enum class InfoRequest { None, Help, Version };
InfoRequest FindInfoRequest(const std::vector<std::string>& args);
// What they print: the usage (every switch and hand-over, the exit
// statuses, where settings and projects live), and the program's version.
std::string GetCommandLineHelp();
std::string GetVersionText();

// Start modes of the c, n, r and u switches; the last of them wins.
namespace StartMode {
inline constexpr LONG None = 0;
inline constexpr LONG Start = 1;          // r
inline constexpr LONG Update = 2;         // u
inline constexpr LONG ClearAndStart = 3;  // c
inline constexpr LONG DoNotStart = 4;     // n
}  // namespace StartMode

class CAppCommandLineInfo {
 public:
  enum ShellCommandKind { FileNew, FileOpen };

  CByteString FileName;  // the first parameter that is no switch
  ShellCommandKind ShellCommand = FileNew;

  LONG StartMode = StartMode::None;
  BYTE Wizard = 0;        // w
  BYTE Relink = 0;        // l
  BYTE ExitWhenDone = 0;  // e, also set by l and s
  BYTE Scheduled = 0;     // s
  LONG ScheduleNumber = 0;
  LONG TimeLimit = 0;     // t<minutes>, 0 none
  BYTE HangUp = 0;        // d
  CByteString DialEntry;  // a<entry>
  // The switches whose letter means nothing, as written ("-x"); they change
  // nothing, and the program names them in a warning.
  std::vector<CByteString> UnknownSwitches;

  // One parameter; flag: it began with '-', which param no longer holds.
  void ParseParam(const char* param, BOOL flag, BOOL last);
  // Every argument in turn (without the program's name).
  void Parse(const std::vector<std::string>& args);
};

// The switches a project file that is read gives way to (the document
// applies and uses them up): the start mode and the time limit act on the
// first project read, a clear-and-start on the first start, the e switch on
// every project read.
CRunSwitches MakeRunSwitches(const CAppCommandLineInfo& info);

// A leading decimal integer as the standard library reads one (blanks and a
// sign allowed, digits up to the first other byte, 0 when there are none),
// held at the bounds of a 32-bit integer when it overflows.
LONG ReadLeadingNumber(const char* text);
