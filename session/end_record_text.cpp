/*
 * Reads and writes the stored mark of the last chat line sent, in two layouts that the caller
 * picks by the same flag for both directions.
 */
#include "session/end_record_text.h"

#include <cmath>
#include <cwchar>

#include "foundation/string_helpers.h"

bool ReadEndRecordText(const std::wstring& text, bool withCustomInfo, ZTEndRecord& record) {
  record = ZTEndRecord();
  if (text.empty() || text == L"0") return false;
  const size_t first = text.find(L'_');
  // This also refuses a text without any underscore, as npos is not 9 either.
  if (first != 9) return false;
  size_t timeStart = first + 1;
  if (withCustomInfo) {
    const size_t second = text.find(L'_', first + 1);
    if (second == std::wstring::npos) return false;
    record.customInfo = text.substr(first + 1, second - first - 1);
    timeStart = second + 1;
  }
  const std::wstring timeText = text.substr(timeStart);
  if (timeText.empty()) return false;
  wchar_t* end = nullptr;
  const double time = std::wcstod(timeText.c_str(), &end);
  // The whole rest must be a number: "123456789_45000.5" gives 45000.5, "123456789_45000.5x"
  // fails. customInfo may be filled by then, so use the record only after true.
  if (end != timeText.c_str() + timeText.size() || !std::isfinite(time)) return false;
  record.account = text.substr(0, first);
  record.time = time;
  return true;
}

std::wstring EndRecordText(const ZTEndRecord& record, bool withCustomInfo) {
  return record.account + L"_" + (withCustomInfo ? record.customInfo + L"_" : L"") + FormatWStr(L"%f", record.time);
}
