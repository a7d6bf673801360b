// makeproject: writes a project file for a demonstration or a benchmark run
// with the program's project-file code, lists a project's entries after a
// run, and writes the settings that keep unattended runs on this machine.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/projecttool.h"

namespace {

// The mode range given here is the one main checks, so the two must change together. The defaults
// in parentheses are not set by main: a start keeps whatever CProjectStart gives it until an
// option overrides it.
const char kUsage[] =
    "usage: makeproject [--set NAME=VALUE]... --start URL [start options]... PROJECT.ncx\n"
    "       makeproject --list PROJECT.ncx\n"
    "       makeproject --loopback-settings\n"
    "       makeproject --properties\n"
    "\n"
    "  --start URL          a starting address; the options below apply to the last one\n"
    "    --mode N           boundary mode 0..8 (1: the starting server)\n"
    "    --depth N          links deep (3)\n"
    "    --external N       links beyond the boundary (0)\n"
    "    --account TEXT, --password TEXT, --title TEXT\n"
    "    --include PATTERNS, --aliases NAMES\n"
    "  --set NAME=VALUE     a project property by its field name (see --properties);\n"
    "                       \\r, \\n, \\t and \\\\ in VALUE stand for CR, LF, TAB and \\\n"
    "  --list               one line per entry: number, status, flags, kind, parent,\n"
    "                       address, local path (TAB between them)\n"
    "  --loopback-settings  connectivity probes to 127.0.0.1 and no proxy detection,\n"
    "                       in the settings of $XDG_CONFIG_HOME\n";

// Returns the exit status, so that callers can report and leave in one statement. Messages go to
// stderr, apart from the listing on stdout.
int Fail(const std::string& message) {
  std::fprintf(stderr, "makeproject: %s\n", message.c_str());
  return 2;
}

// Works in one pass, so a character that came out of an escape is not read again: two backslashes
// and an n give a backslash and an n, not a line feed.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (text[++i]) {
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      // Covers the doubled backslash; other characters also stand for themselves, so \q gives q.
      default:
        out += text[i];
        break;
    }
  }
  return out;
}

// Accepts only text that strtol reads to its end: "12x" stops at the x and fails, as do "" and
// "-1". A number too big for long comes back as the largest long, which is over the limits used
// here. The value is written even when the result is false.
bool ParseWord(const std::string& text, long limit, long& value) {
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && end && *end == '\0' && value >= 0 && value <= limit;
}

int List(const std::string& path) {
  CProjectContents contents;
  std::string error;
  // The project is read before the first line is printed, so a failed read leaves stdout empty.
  if (!ReadProject(path, contents, error)) return Fail(error);
  for (const CProjectEntry& e : contents.Entries)
    std::printf("%ld\t%u\t0x%08x\t%d\t%ld\t%s\t%s\n", static_cast<long>(e.Number), e.Status, e.Flags, e.Kind,
                static_cast<long>(e.Parent), e.Url.c_str(), e.LocalPath.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  // This mode and the two below count only as the first argument. Further on, the loop takes them
  // for options with a value and refuses them.
  if (args[0] == "--list") return args.size() == 2 ? List(args[1]) : Fail("--list takes one project file");
  if (args[0] == "--properties") {
    for (const std::string& name : ProjectPropertyNames()) std::printf("%s\n", name.c_str());
    return 0;
  }
  if (args[0] == "--loopback-settings") {
    std::string error;
    return WriteLoopbackSettings(error) ? 0 : Fail(error);
  }

  CProjectPlan plan;
  std::string output;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) != 0) {
      if (!output.empty()) return Fail("more than one project file: " + output + ", " + a);
      output = a;
      continue;
    }
    if (i + 1 == args.size()) return Fail(a + " wants a value");
    // The value is taken whatever it looks like, so "--title --x" sets the title to "--x".
    const std::string value = args[++i];
    if (a == "--set") {
      // Splits at the first equals sign: A=b=c sets A to b=c. An empty value is allowed, an empty
      // name is not.
      const size_t eq = value.find('=');
      if (eq == std::string::npos || eq == 0) return Fail("--set wants NAME=VALUE: " + value);
      plan.Properties.emplace_back(value.substr(0, eq), Unescape(value.substr(eq + 1)));
      continue;
    }
    if (a == "--start") {
      plan.Starts.push_back(CProjectStart());
      plan.Starts.back().Url = value;
      continue;
    }
    // The options below change the last start, and back() on an empty vector is undefined.
    if (plan.Starts.empty()) return Fail(a + " comes before any --start");
    CProjectStart& s = plan.Starts.back();
    long number = 0;
    if (a == "--mode" || a == "--depth" || a == "--external") {
      // The limits fit the BYTE and WORD fields, so the casts below lose nothing.
      if (!ParseWord(value, a == "--mode" ? 8 : 65535, number)) return Fail(a + ": out of range: " + value);
      if (a == "--mode")
        s.Mode = static_cast<BYTE>(number);
      else if (a == "--depth")
        s.Depth = static_cast<WORD>(number);
      else
        s.ExternalDepth = static_cast<WORD>(number);
    } else if (a == "--account") {
      s.Account = value;
    } else if (a == "--password") {
      s.Password = value;
    } else if (a == "--title") {
      s.Title = value;
    } else if (a == "--include") {
      s.Inclusions = value;
    } else if (a == "--aliases") {
      s.Aliases = value;
    } else {
      return Fail("unknown option " + a);
    }
  }
  // Can be judged only now, as the file name may stand anywhere among the options. Nothing is
  // written until all arguments have been accepted.
  if (output.empty()) return Fail("no project file named");
  if (plan.Starts.empty()) return Fail("no starting address (--start URL)");
  std::string error;
  if (!WriteProject(output, plan, error)) return Fail(error);
  return 0;
}
