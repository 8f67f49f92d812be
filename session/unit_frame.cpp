/*
 * Scans a frame body unit by unit until a data item opens, converts the units read so far to wide
 * text and copies the remaining bytes unchanged. Separately, it renders NUL-separated protocol
 * text for logs, hiding the values of listed keys.
 */
#include "session/unit_frame.h"

#include <algorithm>
#include <array>

#include "platform/base/utf.h"

namespace {

constexpr char16_t kDataItem[] = u"data:";
constexpr size_t kDataItemUnits = 5;

// Items whose values never reach a log file.
constexpr std::array<const wchar_t*, 8> kMaskedKeys = {L"password", L"token",        L"usertoken", L"connect_token",
                                                       L"pwk_info", L"text",         L"connecttoken", L"sessionid"};

bool IsMasked(const std::wstring& key) {
  for (const wchar_t* masked : kMaskedKeys) {
    if (key == masked) return true;
  }
  return false;
}

}  // namespace

ZTUnitFrame SplitUnitFrame(const unsigned char* body, size_t length) {
  ZTUnitFrame frame;
  std::u16string units;
  // The text of a message: a data message's bytes after it are not units.
  units.reserve(std::min<size_t>(length / 2, 1024));
  size_t at = 0;
  for (; at + 1 < length; at += 2) {
    const char16_t unit = static_cast<char16_t>(body[at] | (body[at + 1] << 8));
    units += unit;
    const size_t n = units.size();
    // The match must open an item: "xdata:" stays text, while "a", NUL, "data:" matches at n = 7
    // because units[1] is NUL.
    if (n >= kDataItemUnits && units.compare(n - kDataItemUnits, kDataItemUnits, kDataItem) == 0 &&
        (n == kDataItemUnits || units[n - kDataItemUnits - 1] == 0)) {
      frame.hasData = true;
      // The break skips the loop's own step, so this moves past the colon; for a body starting
      // with "data:", at goes from 8 to 10.
      at += 2;
      break;
    }
  }
  frame.text = utf::WideFromUtf16(units, utf::Surrogates::kKeep);
  if (frame.hasData) frame.data.assign(reinterpret_cast<const char*>(body) + at, length - at);
  return frame;
}

std::wstring ProtocolLogText(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  size_t start = 0;
  // An empty item after a trailing NUL still gets its pass, so "a" plus NUL gives "a" and a blank.
  while (start <= text.size()) {
    size_t end = text.find(L'\0', start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring item = text.substr(start, end - start);
    const size_t colon = item.find(L':');
    if (colon != std::wstring::npos && colon + 1 < item.size() && IsMasked(item.substr(0, colon))) {
      out += item.substr(0, colon + 1) + L"****";
    } else {
      // A peer's control characters would reach the log file as they stand.
      for (wchar_t c : item) out += (c < 0x20 || c == 0x7F) ? L'?' : c;
    }
    if (end == text.size()) break;
    out += L' ';
    start = end + 1;
  }
  return out;
}
