/*
 * Strips the short prefix from IM user names and converts times between local text and UTC stamps.
 * Both conversions pick six numbers out of the text by position, fill a tm and leave the shift to
 * the C library, so results depend on the time zone of the process. Parsing is lenient: a field
 * that does not start with a digit counts as 0.
 */
#include "im/im_text.h"

#include <cstdio>
#include <ctime>

namespace {

constexpr size_t kMaxPrefixUnderscore = 5;
const wchar_t kDigitsW[] = L"0123456789";

// The decimal number at the start of text (0 when it starts with none); stops at a non-digit.
template <class Char>
int LeadingNumber(const std::basic_string<Char>& text, size_t from) {
  long value = 0;
  for (size_t i = from; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 100000) break;  // no date field is that large; keeps the sum in range
  }
  return static_cast<int>(value);
}

}  // namespace

// "u2_a" becomes "a", and "u2_a_b" becomes "a_b", as only the first underscore counts. It must
// stand at index 5 or lower: "abcdef_x" has it at 6 and stays whole.
std::string StripIMPrefix(const std::string& userName) {
  const size_t underscore = userName.find('_');
  if (underscore == std::string::npos || underscore > kMaxPrefixUnderscore) return userName;
  return userName.substr(underscore + 1);
}

std::string LocalTimeToUtcStamp(const std::wstring& localTime) {
  int fields[6] = {};
  size_t pos = 0;
  // One character of any sort separates two fields, so "2024-01-02 03:04:05" and "2024/1/2 3:4:5"
  // read alike. A doubled separator adds a field of 0 and moves the rest along.
  for (int i = 0; i < 6; ++i) {
    fields[i] = pos < localTime.size() ? LeadingNumber(localTime, pos) : 0;
    if (i == 5) break;
    const size_t separator = localTime.find_first_not_of(kDigitsW, pos);
    // Fewer than five separators means an incomplete time, which gives an empty stamp.
    if (separator == std::wstring::npos) return std::string();
    pos = separator + 1;
  }
  std::tm local{};
  local.tm_year = fields[0] - 1900;
  local.tm_mon = fields[1] - 1;
  local.tm_mday = fields[2];
  local.tm_hour = fields[3];
  local.tm_min = fields[4];
  local.tm_sec = fields[5];
  // Lets mktime() work out whether daylight saving time applies on that date.
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  std::tm utc{};
  if (when == static_cast<std::time_t>(-1) || !gmtime_r(&when, &utc)) return std::string();
  char text[64];
  std::snprintf(text, sizeof text, "%d-%02d-%02dT%02d:%02d:%02d.000000Z", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

std::string DelayStampToLocalText(const std::string& stamp) {
  const size_t t = stamp.find('T');
  if (t == std::string::npos) return stamp;
  const std::string date = stamp.substr(0, t);
  std::string time = stamp.substr(t + 1);
  const size_t dot = time.find('.');
  if (dot != std::string::npos) time.resize(dot);
  // Looks at the whole stamp, since cutting off the fraction has also removed a Z behind it.
  // Without a Z the time is not shifted: "20240102T03:04:05" becomes "20240102 03:04:05".
  if (stamp.find('Z') == std::string::npos) return date + " " + time;

  int numbers[6] = {};
  const std::string* parts[2] = {&date, &time};
  // The date fills numbers 0 to 2 and the time 3 to 5. At the end of a part pos stays at its size,
  // so missing fields become 0.
  for (int part = 0; part < 2; ++part) {
    size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
      numbers[part * 3 + i] = pos < parts[part]->size() ? LeadingNumber(*parts[part], pos) : 0;
      const size_t end = parts[part]->find_first_not_of("0123456789", pos);
      pos = end == std::string::npos ? parts[part]->size() : end + 1;
    }
  }
  std::tm utc{};
  utc.tm_year = numbers[0] - 1900;
  utc.tm_mon = numbers[1] - 1;
  utc.tm_mday = numbers[2];
  utc.tm_hour = numbers[3];
  utc.tm_min = numbers[4];
  utc.tm_sec = numbers[5];
  // timegm() reads the fields as UTC, where mktime() would take them as local. In a zone eight
  // hours ahead, "2024-01-02T20:04:05Z" comes out as "2024-01-03 04:04:05".
  const std::time_t when = timegm(&utc);
  std::tm local{};
  if (when == static_cast<std::time_t>(-1) || !localtime_r(&when, &local)) return date + " " + time;
  char text[64];
  std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}
