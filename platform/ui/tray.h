// The notification-area (tray) icon as a service. The window's renderer
// shows it and, when the user clicks it, sends the callback message to the
// window; without a renderer there is no tray, and the headless service
// answers FALSE to every request while recording it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"
#include "platform/ui/window.h"

class CTrayService {
 public:
  virtual ~CTrayService() = default;
  // Shows the icon resource iconId (16 by 16) for the window, with the tip
  // text; iconId also names the tray icon. TRUE when it is shown.
  virtual BOOL AddIcon(CUiWindow* window, UINT iconId, UINT callbackMessage, std::string_view tip) = 0;
  // TRUE when that icon was there and is removed.
  virtual BOOL DeleteIcon(CUiWindow* window, UINT iconId) = 0;
};

class CHeadlessTray : public CTrayService {
 public:
  struct CRequest {
    BOOL Add = FALSE;
    UINT IconId = 0;
    UINT CallbackMessage = 0;
    std::string Tip;
  };
  BOOL AddIcon(CUiWindow*, UINT iconId, UINT callbackMessage, std::string_view tip) override {
    m_Requests.push_back({TRUE, iconId, callbackMessage, std::string(tip)});
    return FALSE;
  }
  BOOL DeleteIcon(CUiWindow*, UINT iconId) override {
    m_Requests.push_back({FALSE, iconId, 0, {}});
    return FALSE;
  }
  const std::vector<CRequest>& Requests() const { return m_Requests; }

 private:
  std::vector<CRequest> m_Requests;
};

// The service in force (platform/ui/services.h), else a process-wide one
// that answers FALSE and keeps nothing.
CTrayService& GetTrayService();
