/*
 * Passes the text unchanged to WriteLog, the program's shared log.
 */
#include "transport/transport_log.h"

#include "foundation/CZTLog.h"

void TransportLog(const std::wstring& text) { WriteLog(text); }
