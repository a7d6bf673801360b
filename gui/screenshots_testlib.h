// Pictures of the windows the tests open, for a reviewer to look at: each
// lands as <name>.png under the folder NETCRANE_SCREENSHOTS names
// or else build/<config>/screenshots.
#pragma once

#include <QString>

class QWidget;

// Lays the window out, shows it and grabs it; the path written, empty when
// the picture could not be saved.
QString SaveScreenshot(QWidget& window, const QString& name);
