// The program's own icon (a globe with a downward arrow), as SVG text: the
// desktop integration installs it for the program and its project files,
// and the window uses it for itself and the tray. The build makes it from
// resources/icons/netcrane.svg.
#pragma once

extern const char kAppIconSvg[];
