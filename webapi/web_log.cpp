#include "webapi/web_log.h"

#include "foundation/CZTLog.h"

void WebLog(const std::wstring& text) { WriteLog(text, L"web"); }
