/*
 * Reads the services on each call, so no pointer is cached.
 */
#include "platform/ui/window.h"

#include "platform/ui/services.h"

CUiWindow* GetMainUiWindow() { return GetUiServices().MainWindow; }
