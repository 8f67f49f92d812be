/*
 * Turns the positional text items of three web replies into typed data: profile fields, permission
 * flags and a price-ordered service list. The two profile readers compare the item count with a
 * fixed minimum before they index anything, so a short reply leaves the profile as it was. The
 * service list is more lenient and drops a malformed entry by itself. Names and notices arrive in
 * base64 and are decoded here, while ids and counts are copied as they stand.
 */
#include "session/sign_in_replies.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"

namespace {

bool IsOne(const std::wstring& item) { return item == L"1"; }

std::wstring WithoutDateMarks(std::wstring text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](wchar_t c) { return c == L'-' || c == L':' || c == L' '; }),
             text.end());
  return text;
}

// A price as the server writes it; 0 for an empty or unreadable text.
float ReadPrice(const std::wstring& text) {
  if (text.empty()) return 0;
  wchar_t* end = nullptr;
  // wcstod reports a range error through errno but does not reset it on success, so an older error
  // would turn a good price into 0.
  errno = 0;
  const double value = std::wcstod(text.c_str(), &end);
  if (errno != 0 || end == text.c_str() || !std::isfinite(value)) return 0;
  // A finite double can still exceed a float, and converting such a value is undefined.
  if (std::fabs(value) > std::numeric_limits<float>::max()) return 0;
  return static_cast<float>(value);
}

// Keeps empty parts: "7,,3" gives three parts and an empty text gives one, so the part count is
// the comma count plus one.
std::vector<std::wstring> SplitAtCommas(const std::wstring& text) {
  std::vector<std::wstring> parts;
  size_t from = 0;
  for (;;) {
    const size_t comma = text.find(L',', from);
    parts.push_back(text.substr(from, comma == std::wstring::npos ? std::wstring::npos : comma - from));
    if (comma == std::wstring::npos) return parts;
    from = comma + 1;
  }
}

}  // namespace

bool ReadLoginReply(const ZTWebItems& items, CZTClient& profile) {
  if (items.size() < kLoginReplyItems) return false;
  profile.company_id = items[0];
  profile.m_companyHostPrefix = items[1];
  profile.client_id = items[2];
  profile.company_name = Base64ToWStr(items[3]);
  profile.work_num = Base64ToWStr(items[4]);
  profile.real_name = Base64ToWStr(items[5]);
  profile.phone = Base64ToWStr(items[6]);
  profile.mobile = Base64ToWStr(items[7]);
  profile.good_service_count = items[8];
  profile.medium_service_count = items[9];
  profile.bad_service_count = items[10];
  profile.picture_date = WithoutDateMarks(Base64ToWStr(items[11]));
  profile.picture_url = Base64ToWStr(items[12]);
  profile.rank = items[13];
  profile.m_permissions[7] = IsOne(items[14]);
  profile.m_permissions[0] = IsOne(items[15]);
  return true;
}

bool ReadSupportSetting(const ZTWebItems& items, CZTClient& profile, std::wstring& notice) {
  notice.clear();
  if (items.size() <= kSettingsReplyMinItems) return false;
  if (IsOne(items[11])) notice = Base64ToWStr(items[12]);
  auto& flags = profile.m_permissions;
  flags[1] = IsOne(items[0]);
  // Items 1, 2 and 6 are inverted: "0" sets the flag and any other text, an empty one included,
  // clears it.
  flags[3] = items[1] == L"0";
  flags[2] = items[2] == L"0";
  flags[4] = IsOne(items[3]);
  flags[5] = IsOne(items[4]);
  flags[6] = IsOne(items[5]);
  flags[8] = items[6] == L"0";
  flags[9] = IsOne(items[7]);
  flags[10] = IsOne(items[8]);
  flags[11] = IsOne(items[9]);
  flags[12] = IsOne(items[10]);
  // Item 14 is both the version mark and the first CRM text. With item 13 at "1" it decides
  // between flags 13 and 14, so the two are not set together.
  const bool secondVersion = items[14] == L"version-2";
  flags[13] = secondVersion && IsOne(items[13]);
  flags[14] = !secondVersion && IsOne(items[13]);
  // The profile's CRM-mode byte names the version in use: 1 or 2, 0 without a CRM.
  profile.m_crmMode = flags[13] ? 2 : flags[14] ? 1 : 0;
  flags[15] = IsOne(items[19]);
  flags[18] = IsOne(items[20]);
  for (size_t i = 0; i < profile.m_crmTexts.size(); ++i) profile.m_crmTexts[i] = items[14 + i];
  return true;
}

size_t ReadServiceList(const ZTWebItems& items, std::vector<ZTServiceChargeInfo>& services) {
  size_t skipped = 0;
  for (const std::wstring& item : items) {
    const std::vector<std::wstring> parts = SplitAtCommas(item);
    if (parts.size() != 3) {
      ++skipped;
      continue;
    }
    ZTServiceChargeInfo service;
    service.id = parts[0];
    service.name = Base64ToWStr(parts[1]);
    service.priceText = parts[2];
    service.price = ReadPrice(parts[2]);
    // upper_bound places a new entry after those of equal price: a 5 arriving at 5, 10 goes
    // between them. The search needs services to be sorted on entry.
    auto place = std::upper_bound(services.begin(), services.end(), service.price,
                                  [](float price, const ZTServiceChargeInfo& other) { return price < other.price; });
    services.insert(place, std::move(service));
  }
  return skipped;
}
