#include "platform/ui/status.h"
#include "platform/ui/tray.h"

namespace {

CStatusLine* g_StatusLine = nullptr;
CTrayService* g_Tray = nullptr;

class CNoTray : public CTrayService {
 public:
  BOOL AddIcon(CUiWindow*, UINT, UINT, std::string_view) override { return FALSE; }
  BOOL DeleteIcon(CUiWindow*, UINT) override { return FALSE; }
};

}  // namespace

CStatusLine& GetStatusLine() {
  static CHeadlessStatusLine headless;  // keeps the last text only
  return g_StatusLine != nullptr ? *g_StatusLine : headless;
}

void SetStatusLine(CStatusLine* line) { g_StatusLine = line; }

CTrayService& GetTrayService() {
  static CNoTray none;
  return g_Tray != nullptr ? *g_Tray : none;
}

void SetTrayService(CTrayService* service) { g_Tray = service; }
