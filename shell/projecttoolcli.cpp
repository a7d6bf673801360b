#include "shell/projecttoolcli.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "dialogs/startaddressdlg.h"
#include "model/properties.h"
#include "model/propertytable.h"
#include "platform/program.h"
#include "shell/projecttool.h"

namespace {

constexpr int kUsageError = 2;

const char kUsage[] =
    "usage: netcrane-project [--set NAME=VALUE]... --start ADDRESS [start options]... PROJECT.ncx\n"
    "       netcrane-project --list PROJECT.ncx\n"
    "       netcrane-project --loopback-settings\n"
    "       netcrane-project --properties\n"
    "\n"
    "Writes a new project file; run it with: netcrane -r PROJECT.ncx\n"
    "\n"
    "  --start ADDRESS      a starting address; the options below apply to the last one.\n"
    "                       http:// is added when it has no scheme; file:///PATH is a local\n"
    "                       file; an account and password written in it\n"
    "                       (http://ACCOUNT:PASSWORD@server/) are taken out of the address\n"
    "    --mode N           boundary 0..8 (default 1):\n"
    "                       0 the starting server, within the starting address's folder\n"
    "                       1 the starting server\n"
    "                       2 as 1, and every address linked from inside\n"
    "                       3 as 1, and --external links beyond the starting server\n"
    "                       4 anywhere, --depth links from the starting address\n"
    "                       5, 6, 7 as 1, 2, 3 with domains in place of servers\n"
    "                       8 only addresses that match --include\n"
    "    --depth N          links deep from the starting address (default 3)\n"
    "    --external N       links beyond the boundary, modes 3 and 7 (default 0)\n"
    "    --account TEXT     account sent to the server\n"
    "    --password TEXT    its password, kept in your protected store, never in the file\n"
    "    --title TEXT       title of the starting address\n"
    "    --include PATTERNS addresses also in bounds (* and ? wildcards, ; between them)\n"
    "    --aliases NAMES    other names of the starting server (; between them)\n"
    "  --set NAME=VALUE     a project property (below); \\r, \\n, \\t and \\\\ in VALUE\n"
    "                       stand for CR, LF, TAB and \\\n"
    "  --list               one line per entry of the project: number, status, flags,\n"
    "                       kind, parent, address, local path (TAB between them)\n"
    "  --loopback-settings  connectivity probes to 127.0.0.1 and no proxy detection,\n"
    "                       in the settings of $XDG_CONFIG_HOME\n"
    "  --properties         the property names alone, one a line\n"
    "\n"
    "Example, a copy of a site with its folders:\n"
    "  netcrane-project --set ReplicateDirectories=yes --set RequestDelay=0 \\\n"
    "      --start http://127.0.0.1:8080/docs/index.html --depth 20 site.ncx\n"
    "\n"
    "Properties (yes/no ones also take true/false, on/off, 1/0):\n";

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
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
      default:
        out += text[i];
        break;
    }
  }
  return out;
}

bool ParseWord(const std::string& text, long limit, long& value) {
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && end && *end == '\0' && value >= 0 && value <= limit;
}

// A value as the help and the summary show it: yes/no for flags, quoted
// texts, numbers as they are.
std::string ShowValue(const CPropertyInfo& info, const CByteString& value) {
  if (info.Kind == PropertyKind::Flag) return value.Equals("0") ? "no" : "yes";
  if (info.Kind == PropertyKind::Number || info.Kind == PropertyKind::Choice) return value.c_str();
  std::string shown = "\"";
  for (const char* p = value.c_str(); *p; ++p) {
    if (*p == '\r')
      shown += "\\r";
    else if (*p == '\n')
      shown += "\\n";
    else if (*p == '\t')
      shown += "\\t";
    else
      shown += *p;
  }
  return shown + "\"";
}

std::string PropertyHelp() {
  const CProjectProperties defaults;
  std::string text;
  for (const CPropertyInfo& info : ProjectPropertyTable()) {
    std::string line = "  ";
    line += info.Name;
    if (line.size() < 24) line.resize(24, ' ');
    line += ' ';
    line += DescribePropertyRange(info).c_str();
    if (*info.Unit) line += std::string(" ") + info.Unit;
    line += ", default " + ShowValue(info, GetPropertyText(defaults, info));
    text += line + "\n      " + info.Meaning + "\n";
  }
  return text;
}

// A word the shell passes through unchanged.
std::string ShellWord(const std::string& word) {
  bool plain = !word.empty();
  for (char c : word)
    if (!(std::isalnum(static_cast<unsigned char>(c)) ||
          std::string_view("/._-+:,=@%").find(c) != std::string_view::npos))
      plain = false;
  if (plain) return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The program beside this tool, else by its name on the PATH.
std::string ProgramCommand() {
  std::string self = GetProgramFilePath();
  const size_t slash = self.rfind('/');
  return slash == std::string::npos ? "netcrane" : ShellWord(self.substr(0, slash + 1) + "netcrane");
}

std::string Summary(const std::string& path) {
  CProjectContents contents;
  CProjectProperties properties;
  std::string error;
  if (!ReadProject(path, contents, properties, error)) return "wrote " + path + "\n";
  std::string text = "wrote " + path + " (its files go to " + contents.Folder + ")\n";
  for (const CProjectStart& s : contents.Starts) {
    text += "  starting address " + s.Url + ": boundary mode " + std::to_string(s.Mode) + ", depth " +
            std::to_string(s.Depth);
    if (s.ExternalDepth) text += ", external depth " + std::to_string(s.ExternalDepth);
    if (!s.Account.empty()) text += ", account " + s.Account + " (its password is not in the file)";
    text += "\n";
  }
  const CProjectProperties defaults;
  for (const CPropertyInfo& info : ProjectPropertyTable()) {
    const CByteString value = GetPropertyText(properties, info);
    const CByteString standard = GetPropertyText(defaults, info);
    if (value.Equals(standard.c_str())) continue;
    text += "  ";
    text += info.Name;
    text += " = " + ShowValue(info, value) + " (default " + ShowValue(info, standard) + ")\n";
  }
  text += "run it with: " + ProgramCommand() + " -r " + ShellWord(path) + "\n";
  return text;
}

int List(const std::string& path, std::string& out, std::string& err) {
  CProjectContents contents;
  std::string error;
  if (!ReadProject(path, contents, error)) {
    err += "netcrane-project: " + error + "\n";
    return kUsageError;
  }
  char line[64];
  for (const CProjectEntry& e : contents.Entries) {
    std::snprintf(line, sizeof line, "%ld\t%u\t0x%08x\t%d\t%ld\t", static_cast<long>(e.Number), e.Status,
                  e.Flags, e.Kind, static_cast<long>(e.Parent));
    out += line + e.Url + "\t" + e.LocalPath + "\n";
  }
  return 0;
}

// A --set as the user wrote it: a known name, and a value within its range.
bool CheckProperty(const std::string& name, const std::string& value, std::string& error) {
  const CPropertyInfo* info = FindProjectProperty(name.c_str());
  if (!info) {
    error = "no such project property: " + name;
    if (const CPropertyInfo* near = NearestProjectProperty(name.c_str()))
      error += std::string(" (did you mean ") + near->Name + "?)";
    error += "; netcrane-project --help lists them";
    return false;
  }
  CProjectProperties scratch;
  CByteString reason;
  if (SetPropertyText(scratch, *info, value.c_str(), reason)) return true;
  error = reason.c_str();
  return false;
}

}  // namespace

int RunProjectTool(const std::vector<std::string>& args, std::string& out, std::string& err) {
  auto fail = [&err](const std::string& message) {
    err += "netcrane-project: " + message + "\n";
    return kUsageError;
  };
  if (args.empty()) {
    err += kUsage;
    err += PropertyHelp();
    return kUsageError;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    out += kUsage;
    out += PropertyHelp();
    return 0;
  }
  if (args[0] == "--list")
    return args.size() == 2 ? List(args[1], out, err) : fail("--list takes one project file");
  if (args[0] == "--properties") {
    for (const CPropertyInfo& info : ProjectPropertyTable()) out += std::string(info.Name) + "\n";
    return 0;
  }
  if (args[0] == "--loopback-settings") {
    std::string error;
    return WriteLoopbackSettings(error) ? 0 : fail(error);
  }

  CProjectPlan plan;
  std::string output;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) != 0) {
      if (!output.empty()) return fail("more than one project file: " + output + ", " + a);
      output = a;
      continue;
    }
    if (i + 1 == args.size()) return fail(a + " wants a value");
    const std::string value = args[++i];
    if (a == "--set") {
      const size_t eq = value.find('=');
      if (eq == std::string::npos || eq == 0) return fail("--set wants NAME=VALUE: " + value);
      const std::string name = value.substr(0, eq), text = Unescape(value.substr(eq + 1));
      std::string error;
      if (!CheckProperty(name, text, error)) return fail(error);
      plan.Properties.emplace_back(name, text);
      continue;
    }
    if (a == "--start") {
      plan.Starts.push_back(CProjectStart());
      plan.Starts.back().Url = value;
      continue;
    }
    if (plan.Starts.empty()) return fail(a + " comes before any --start");
    CProjectStart& s = plan.Starts.back();
    long number = 0;
    if (a == "--mode" || a == "--depth" || a == "--external") {
      if (!ParseWord(value, a == "--mode" ? 8 : kStartDepthMax, number))
        return fail(a + ": out of range: " + value);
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
      return fail("unknown option " + a + "; netcrane-project --help lists them");
    }
  }
  if (output.empty()) return fail("no project file named");
  if (plan.Starts.empty()) return fail("no starting address (--start ADDRESS)");
  std::string error;
  if (!WriteProject(output, plan, error, StartAddressForm::AsTheDialog)) return fail(error);
  out += Summary(output);
  return 0;
}
