// The command line of netcrane-project, the project tool: what it is asked,
// what it answers on standard output and standard error, and its exit
// status (0 done, 2 a command line or project it cannot use).
#pragma once

#include <string>
#include <vector>

// args: without the program's name. The help text lists every property of
// model/propertytable.h with its range, unit, default and meaning.
int RunProjectTool(const std::vector<std::string>& args, std::string& out, std::string& err);
