/*
 * Formats a given time or the local clock's time with zero-padded fields, so that texts with the
 * date also sort in order of time.
 */
#include "foundation/time_helpers.h"

#include "foundation/string_helpers.h"

std::wstring FormatTime(const SYSTEMTIME& time, bool withDate) {
  if (withDate) {
    return FormatWStr(L"%02d-%02d-%02d %02d:%02d:%02d", time.wYear, time.wMonth, time.wDay,
                      time.wHour, time.wMinute, time.wSecond);
  }
  return FormatWStr(L"%02d:%02d:%02d", time.wHour, time.wMinute, time.wSecond);
}

std::wstring GetNowText(bool withDate) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return FormatTime(now, withDate);
}
