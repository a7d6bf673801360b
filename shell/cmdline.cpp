/*
 * Reads the argument list in three separate ways: FindInfoRequest scans it for the two information
 * options, ParseHandOver looks for a request to the running instance, and
 * CAppCommandLineInfo::Parse fills the switch record that MakeRunSwitches turns into flags for a
 * project. None of the three calls another, so the order in which they are asked is the caller's.
 * Parse knows nothing of hand-overs: given "/close" it takes it as the project's file name.
 */
#include "shell/cmdline.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "foundation/services.h"
#include "platform/userdirs.h"
#include "shell/exitstatus.h"
#include "shell/settings.h"

namespace {

// FindInfoRequest and Parse share these two texts, so what the one recognises the other passes
// over. The match is exact, case included: "--HELP" is not found here and ends among the unknown
// switches.
constexpr const char* kHelpOption = "--help";
constexpr const char* kVersionOption = "--version";

// The heading "Exit status:" has to stay last, because GetCommandLineHelp appends the status rows
// directly after it.
constexpr const char* kUsage =
    "usage: netcrane [SWITCH]... PROJECT.ncx\n"
    "       netcrane /close\n"
    "       netcrane /add ADDRESS\n"
    "\n"
    "Opens the program's window when there is a display (DISPLAY or WAYLAND_DISPLAY is set).\n"
    "Without one, or with --no-window, it runs the project without a window and exits when the run\n"
    "ends; its notices and its report go to standard error, and a live status line too when that is\n"
    "a terminal. Ctrl-C aborts the run and saves the project; a second Ctrl-C ends at once without\n"
    "saving.\n"
    "\n"
    "Switches (a letter after '-', in any case; the last of -r, -u, -c and -n wins):\n"
    "  -r           start the project\n"
    "  -u           start an update run: re-check the addresses the project already knows\n"
    "  -c           clear the project's database, then start\n"
    "  -n           do not start (a project that starts itself when opened)\n"
    "  -e           exit when the run ends (always so without a window)\n"
    "  -l           relink all saved files of the project, save it and exit\n"
    "  -t<minutes>  time limit of the run\n"
    "  -s<n>        scheduled run number n: its result is kept in the settings; exits when done\n"
    "  -w           the New Project Wizard (needs the window)\n"
    "  -a<entry>    dial-up entry to use (no dial-up on Linux: accepted, changes nothing)\n"
    "  -d           hang up the dial-up line when the run ends (likewise)\n"
    "  --no-window  no window, even with a display (scripts)\n"
    "  --help       this text\n"
    "  --version    the program's version\n"
    "\n"
    "Hand-overs to the running instance (the first argument only, in any case):\n"
    "  /close       close every running instance\n"
    "  /add ADDRESS add the address to the running instance's project as a starting address\n"
    "\n"
    "Exit status:\n";

}  // namespace

InfoRequest FindInfoRequest(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == kHelpOption) return InfoRequest::Help;
    if (arg == kVersionOption) return InfoRequest::Version;
  }
  return InfoRequest::None;
}

std::string GetCommandLineHelp() {
  std::string text = kUsage;
  // The rows come from the status table itself, so a status added there appears in the help
  // without a change here.
  for (const auto& s : kExitStatusTexts) text += "  " + std::to_string(s.Status) + "  " + s.Meaning + "\n";
  const std::string settings = GetProgramConfigDir();
  const std::string projects = GetUserDirs().DataHome + "/netcrane/Projects";
  text += "\nSettings, keys and saved passwords: " + settings +
          "/\n"
          "Projects: a project keeps its files beside its file, in the file's path without \".ncx\"\n"
          "(site.ncx keeps them in site/); new projects go to " +
          projects +
          "/.\n"
          "Make a project with netcrane-project, beside this program (netcrane-project --help).\n";
  return text;
}

std::string GetVersionText() { return std::string(kAppTitle) + " " + GetVersionString().c_str() + "\n"; }

// "/add" with no argument after it is no hand-over: the result stays None with an empty address.
CHandOver ParseHandOver(const std::vector<std::string>& args) {
  CHandOver handOver;
  if (args.empty()) return handOver;
  CByteString first(args[0].c_str());
  if (first.EqualsNoCase("/close")) {
    handOver.Kind = HandOverKind::Close;
  } else if (first.EqualsNoCase("/add") && args.size() >= 2) {
    handOver.Kind = HandOverKind::AddUrl;
    for (size_t i = 1; i < args.size(); ++i) {
      // The blank goes before each argument but the first, so "/add", "a", "b" gives "a b" with
      // none at either end.
      if (i > 1) handOver.Address.AppendChar(' ');
      handOver.Address.AppendBytes(args[i].data(), static_cast<UINT>(args[i].size()));
    }
  }
  return handOver;
}

LONG ReadLeadingNumber(const char* text) {
  if (!text) return 0;
  // The wider type lets a value past 32 bits be seen and held at the bound. A number too long even
  // for that is held by strtoll at its own limit, which the tests below then bring down to 32
  // bits.
  long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<LONG>(value);
}

void CAppCommandLineInfo::ParseParam(const char* param, BOOL flag, BOOL /*last*/) {
  if (!param) return;
  if (!flag) {
    // An empty parameter does not take the place of the file name, so "" followed by "a.ncx" still
    // opens a.ncx; later names are dropped.
    if (*param && FileName.IsEmpty()) {
      FileName = param;
      ShellCommand = FileOpen;
    }
    return;
  }
  // For a lone "-" param is empty, and rest then stays on the terminator instead of stepping past
  // it.
  const char* rest = *param ? param + 1 : param;
  // Only the first letter selects, so "-close" is read as c. The cast is needed because tolower is
  // undefined for a negative char, which a byte above 127 can be.
  switch (std::tolower(static_cast<unsigned char>(*param))) {
    case 'a':
      DialEntry = rest;
      break;
    case 'c':
      // A name before :: is looked up among namespaces and types only, so this finds the namespace
      // although the field assigned to has the same name.
      StartMode = StartMode::ClearAndStart;
      break;
    case 'd':
      HangUp = 1;
      break;
    case 'e':
      ExitWhenDone = 1;
      break;
    case 'l':
      Relink = 1;
      ExitWhenDone = 1;
      break;
    case 'n':
      StartMode = StartMode::DoNotStart;
      break;
    case 'r':
      StartMode = StartMode::Start;
      break;
    case 's':
      Scheduled = 1;
      // A bare "-s" gives number 0, so Scheduled, not the number, tells whether the run is a
      // scheduled one.
      ScheduleNumber = ReadLeadingNumber(rest);
      ExitWhenDone = 1;
      break;
    case 't': {
      // A limit below zero minutes would end the run before it began: no limit.
      LONG minutes = ReadLeadingNumber(rest);
      TimeLimit = minutes > 0 ? minutes : 0;
      break;
    }
    case 'u':
      StartMode = StartMode::Update;
      break;
    case 'w':
      Wizard = 1;
      break;
    default:
      // The dash that Parse took off is put back, so the switch is shown as it was typed.
      UnknownSwitches.push_back(FormatByteString("-%s", param));
      break;
  }
}

void CAppCommandLineInfo::Parse(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == kHelpOption || arg == kVersionOption) continue;
    // The length is tested first because an empty argument has no first character to compare; it
    // goes on as a plain parameter.
    BOOL flag = !arg.empty() && arg[0] == '-';
    ParseParam(flag ? arg.c_str() + 1 : arg.c_str(), flag, i + 1 == args.size());
  }
}

// The start mode is a single value, so at most one of the four start flags is set, and none when
// no mode letter was given.
CRunSwitches MakeRunSwitches(const CAppCommandLineInfo& info) {
  CRunSwitches s;
  s.Start = info.StartMode == StartMode::Start;
  s.Update = info.StartMode == StartMode::Update;
  s.ClearAndStart = info.StartMode == StartMode::ClearAndStart;
  s.NoStart = info.StartMode == StartMode::DoNotStart;
  s.HasTimeLimit = info.TimeLimit != 0;
  // ParseParam never stores a negative limit; one would become a huge unsigned number here.
  s.TimeLimit = static_cast<DWORD>(info.TimeLimit);
  s.Exit = info.ExitWhenDone != 0;
  return s;
}
