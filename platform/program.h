// The running program's own file.
#pragma once

#include <string>

// The absolute path of the program file; "" when the system does not say.
std::string GetProgramFilePath();
