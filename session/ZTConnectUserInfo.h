// What a connect request knows of the customer before the session opens.
#pragma once

#include <string>

struct ZTConnectUserInfo {
  std::wstring sessionid;   // the session-request id
  std::wstring token;
  std::wstring customInfo;  // "id:text" for integrations that tag sessions
  std::wstring ticketId;
  bool showchat = true;
  bool autoConnect = false;
};
