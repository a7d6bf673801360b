#include "platform/ui/services.h"

#include <cassert>

#include "platform/ui/status.h"
#include "platform/ui/tray.h"

namespace {

CUiServices g_Services;
const CUiServicesScope* g_Innermost = nullptr;

class CNoTray : public CTrayService {
 public:
  BOOL AddIcon(CUiWindow*, UINT, UINT, std::string_view) override { return FALSE; }
  BOOL DeleteIcon(CUiWindow*, UINT) override { return FALSE; }
};

}  // namespace

const CUiServices& GetUiServices() { return g_Services; }

CUiServicesScope::CUiServicesScope(const CUiServices& services)
    : m_Previous(g_Services), m_Outer(g_Innermost) {
  g_Services = services;
  g_Innermost = this;
}

CUiServicesScope::~CUiServicesScope() {
  // A scope that ends before one it encloses would bring back a set whose
  // services may be gone.
  assert(g_Innermost == this);
  g_Services = m_Previous;
  g_Innermost = m_Outer;
}

CStatusLine& GetStatusLine() {
  static CHeadlessStatusLine headless;  // keeps the last text only
  return g_Services.StatusLine != nullptr ? *g_Services.StatusLine : headless;
}

CTrayService& GetTrayService() {
  static CNoTray none;
  return g_Services.Tray != nullptr ? *g_Services.Tray : none;
}
