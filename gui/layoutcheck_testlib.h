// What a reviewer looks for in a picture of a dialog, checked on its
// widgets: a caption that does not fit its control (cut off, or a wrapped
// text taller than its room), controls that overlap or run outside the
// window. Hidden controls are left out.
#pragma once

#include <string>
#include <vector>

class QWidget;

// One text per fault, naming the control by its caption.
std::vector<std::string> LayoutFaults(QWidget& window);
