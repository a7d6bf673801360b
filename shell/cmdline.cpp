#include "shell/cmdline.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>

CHandOver ParseHandOver(const std::vector<std::string>& args) {
  CHandOver handOver;
  if (args.empty()) return handOver;
  CByteString first(args[0].c_str());
  if (first.EqualsNoCase("/close")) {
    handOver.Kind = HandOverKind::Close;
  } else if (first.EqualsNoCase("/add") && args.size() >= 2) {
    handOver.Kind = HandOverKind::AddUrl;
    for (size_t i = 1; i < args.size(); ++i) {
      if (i > 1) handOver.Address.AppendChar(' ');
      handOver.Address.AppendBytes(args[i].data(), static_cast<UINT>(args[i].size()));
    }
  }
  return handOver;
}

LONG ReadLeadingNumber(const char* text) {
  if (!text) return 0;
  long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<LONG>(value);
}

void CAppCommandLineInfo::ParseParam(const char* param, BOOL flag, BOOL /*last*/) {
  if (!param) return;
  if (!flag) {
    if (*param && FileName.IsEmpty()) {
      FileName = param;
      ShellCommand = FileOpen;
    }
    return;
  }
  const char* rest = *param ? param + 1 : param;
  switch (std::tolower(static_cast<unsigned char>(*param))) {
    case 'a':
      DialEntry = rest;
      break;
    case 'c':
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
      break;
  }
}

void CAppCommandLineInfo::Parse(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    BOOL flag = !arg.empty() && arg[0] == '-';
    ParseParam(flag ? arg.c_str() + 1 : arg.c_str(), flag, i + 1 == args.size());
  }
}

CRunSwitches MakeRunSwitches(const CAppCommandLineInfo& info) {
  CRunSwitches s;
  s.Start = info.StartMode == StartMode::Start;
  s.Update = info.StartMode == StartMode::Update;
  s.ClearAndStart = info.StartMode == StartMode::ClearAndStart;
  s.NoStart = info.StartMode == StartMode::DoNotStart;
  s.HasTimeLimit = info.TimeLimit != 0;
  s.TimeLimit = static_cast<DWORD>(info.TimeLimit);
  s.Exit = info.ExitWhenDone != 0;
  return s;
}
