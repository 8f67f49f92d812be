/*
 * Builds peer messages as "key:value" text and reads them back from datagrams, stream frames or
 * plain text. The joined text is what gets sent, while a map holds the same items for lookup, so
 * whatever adds items must update both. Frame reading strips the byte count and hands the body to
 * the byte parser, which splits off a raw data tail and passes the rest to the text parser, where
 * the header rule is checked. Raw data stays outside the text and is joined to it only when the
 * bytes are written.
 */
#include "transport/ZTKeyValueMessage.h"

#include <algorithm>
#include <climits>

#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"
#include "platform/base/byte_order.h"
#include "platform/base/utf.h"

namespace {

const wchar_t kHeaderItem[] = L"header:";
const wchar_t kDataItem[] = L"data:";
constexpr size_t kHeaderItemLength = 7;
constexpr size_t kDataItemLength = 5;

// Falls back to NUL when the configured separator is empty. It is fetched on each call, so a
// message built across a change of the setting would mix two separators.
wchar_t Separator() {
  const std::wstring& separator = GetItemSeparator();
  return separator.empty() ? L'\0' : separator[0];
}

uint16_t UnitAt(const unsigned char* bytes, size_t unit) { return byte_order::LoadLe16(bytes + 2 * unit); }

// Whether the item that starts at unit `start` is the "data:" item.
bool IsDataItemAt(const unsigned char* bytes, size_t units, size_t start) {
  // The scan in Parse keeps start below units, so this subtraction cannot wrap; the check keeps
  // the comparison inside the body.
  if (units - start < kDataItemLength) return false;
  for (size_t i = 0; i < kDataItemLength; ++i) {
    if (UnitAt(bytes, start + i) != static_cast<uint16_t>(kDataItem[i])) return false;
  }
  return true;
}

void SetError(std::wstring* error, const std::wstring& text) {
  if (error) *error = text;
}

}  // namespace

ZTKeyValueMessage::ZTKeyValueMessage(const std::wstring& command) { Add(L"header", command); }

ZTKeyValueMessage& ZTKeyValueMessage::Add(const std::wstring& key, const std::wstring& value) {
  const std::wstring cleanKey = WithoutSeparator(key);
  const std::wstring cleanValue = WithoutSeparator(value);
  if (!m_text.empty()) m_text += Separator();
  m_text += cleanKey + L":" + cleanValue;
  // emplace leaves an existing key alone, so a repeated key is written to the text twice but still
  // reads as its first value, as it does for the receiver.
  m_items.emplace(cleanKey, cleanValue);
  if (cleanKey == L"header" && m_command.empty()) m_command = cleanValue;
  return *this;
}

ZTKeyValueMessage& ZTKeyValueMessage::AddNumber(const std::wstring& key, long long value) {
  return Add(key, std::to_wstring(value));
}

ZTKeyValueMessage& ZTKeyValueMessage::AppendItems(const std::wstring& items) {
  const wchar_t separator = Separator();
  size_t start = 0;
  if (m_text.empty()) {
    while (start < items.size() && items[start] == separator) ++start;
  }
  // Only a still empty text loses the leading separators; otherwise the first one is needed to
  // divide the new items from the old.
  m_text.append(items, start, std::wstring::npos);
  std::map<std::wstring, std::wstring> parsed;
  const wchar_t* data = nullptr;
  ParseMessageItems(items, separator, parsed, data);
  for (auto& item : parsed) m_items.emplace(item.first, item.second);
  if (m_command.empty()) m_command = Get(L"header");
  return *this;
}

// The flag is set even for empty bytes, so "data:" is still written. Items added afterwards go
// before the data, because the tail is kept apart from the text.
void ZTKeyValueMessage::SetData(const std::string& bytes) {
  m_hasData = true;
  m_data = bytes;
}

bool ZTKeyValueMessage::Parse(const unsigned char* bytes, size_t length, std::wstring* error) {
  *this = ZTKeyValueMessage();
  const size_t units = length / 2;
  const uint16_t separator = static_cast<uint16_t>(Separator());
  // Items are only looked at unit by unit up to a "data:" item; what follows it is raw.
  size_t textUnits = units;
  size_t dataStart = 0;
  bool hasData = false;
  for (size_t start = 0; start < units;) {
    if (IsDataItemAt(bytes, units, start)) {
      hasData = true;
      // Drops the separator in front of "data:". With "header:a", a separator and "data:", the
      // item starts at unit 9, so the text is 8 units and the raw bytes begin at byte 2 * (9 + 5)
      // = 28. A body that starts with "data:" leaves an empty text, which ParseText rejects.
      textUnits = start > 0 ? start - 1 : 0;
      dataStart = 2 * (start + kDataItemLength);
      break;
    }
    size_t next = start;
    while (next < units && UnitAt(bytes, next) != separator) ++next;
    start = next + 1;
  }
  // An odd length is acceptable only with a data tail, whose bytes need not form whole UTF-16
  // units.
  if (!hasData && length % 2 != 0) {
    SetError(error, L"odd byte count " + std::to_wstring(length));
    return false;
  }
  if (!ParseText(utf::WideFromUtf16Le(bytes, textUnits * 2, utf::Surrogates::kKeep), error)) return false;
  if (hasData) {
    // A file chunk's bytes are copied once, straight from the frame.
    m_hasData = true;
    m_data.assign(reinterpret_cast<const char*>(bytes) + dataStart, length - dataStart);
  }
  return true;
}

bool ZTKeyValueMessage::ParseText(const std::wstring& text, std::wstring* error) {
  *this = ZTKeyValueMessage();
  const wchar_t separator = Separator();
  const wchar_t* data = nullptr;
  ParseMessageItems(text, separator, m_items, data);
  if (data) {
    // The text form of a data tail: everything after "data:" (its separator not kept in the text).
    const size_t dataAt = static_cast<size_t>(data - text.c_str());
    // dataAt points just past "data:", so stepping back five characters and one separator gives
    // the end of the items.
    size_t textEnd = dataAt - kDataItemLength;
    if (textEnd > 0) --textEnd;
    m_text = text.substr(0, textEnd);
    SetData(Utf16LEFromText(text.substr(dataAt)));
  } else {
    m_text = text;
  }
  size_t first = 0;
  while (first < text.size() && text[first] == separator) ++first;
  auto header = m_items.find(L"header");
  // The header must be the first item after any leading separators; one further along, as in
  // "seq:1" followed by "header:check", is refused. A failed parse leaves the message empty.
  if (text.compare(first, kHeaderItemLength, kHeaderItem) != 0 || header == m_items.end() || header->second.empty()) {
    SetError(error, L"no header item");
    *this = ZTKeyValueMessage();
    return false;
  }
  m_command = header->second;
  return true;
}

ZTKeyValueMessage::FrameStatus ZTKeyValueMessage::ParseFrame(const unsigned char* bytes, size_t length,
                                                             size_t& consumed, std::wstring* error,
                                                             size_t maxBodyBytes) {
  consumed = 0;
  if (length < kFrameHeaderBytes) return FrameStatus::kIncomplete;
  const uint32_t count = byte_order::LoadLe32(bytes);
  // Checked before waiting for the body, so an oversized count is refused from its four bytes
  // alone instead of making the caller collect data for it.
  if (count > maxBodyBytes) {
    SetError(error,
             L"frame of " + std::to_wstring(count) + L" bytes is over the limit of " + std::to_wstring(maxBodyBytes));
    return FrameStatus::kBad;
  }
  // Subtracting the header size, already known to fit, avoids the overflow that adding it to count
  // could cause. With a count of 10 and 12 bytes present, 8 < 10 asks for more; at 14 bytes the
  // frame is complete and consumed is 14.
  if (length - kFrameHeaderBytes < count) return FrameStatus::kIncomplete;
  if (!Parse(bytes + kFrameHeaderBytes, count, error)) return FrameStatus::kBad;
  consumed = kFrameHeaderBytes + count;
  return FrameStatus::kComplete;
}

std::wstring ZTKeyValueMessage::Get(const std::wstring& key) const {
  auto it = m_items.find(key);
  return it == m_items.end() ? std::wstring() : it->second;
}

std::wstring ZTKeyValueMessage::GetAny(std::initializer_list<const wchar_t*> keys) const {
  for (const wchar_t* key : keys) {
    auto it = m_items.find(key);
    if (it != m_items.end()) return it->second;
  }
  return std::wstring();
}

bool ZTKeyValueMessage::GetNumber(const std::wstring& key, long long min, long long max, long long& out) const {
  auto it = m_items.find(key);
  return it != m_items.end() && ParseNumber(it->second, min, max, out);
}

std::string ZTKeyValueMessage::ToBytes() const {
  std::string bytes = Utf16LEFromText(m_text);
  if (m_hasData) {
    std::wstring item = kDataItem;
    if (!m_text.empty()) item.insert(item.begin(), Separator());
    bytes += Utf16LEFromText(item);
    bytes += m_data;
  }
  return bytes;
}

std::string ZTKeyValueMessage::ToFrame() const {
  const std::string body = ToBytes();
  // The count covers the body only, not its own four bytes, matching what ParseFrame expects.
  const uint32_t count = static_cast<uint32_t>(body.size());
  std::string frame;
  frame.reserve(kFrameHeaderBytes + body.size());
  byte_order::AppendLe32(frame, count);
  return frame + body;
}

std::wstring ZTKeyValueMessage::ToLogText() const {
  std::wstring text = LogTextOf(m_text);
  if (m_hasData) text += L" data:(" + std::to_wstring(m_data.size()) + L" bytes)";
  return text;
}

std::wstring ZTKeyValueMessage::LogTextOf(const std::wstring& messageText) {
  std::wstring text = messageText;
  // Separators become blanks before masking, so MaskSecrets works on the blank-separated form.
  std::replace(text.begin(), text.end(), Separator(), L' ');
  return MaskSecrets(text);
}

std::string ZTKeyValueMessage::Utf16LEFromText(const std::wstring& text) {
  return utf::Utf16LeFromWide(text, utf::Surrogates::kKeep);
}

bool ZTKeyValueMessage::ParseNumber(const std::wstring& text, long long min, long long max, long long& out) {
  size_t at = 0;
  const bool negative = !text.empty() && text[0] == L'-';
  if (negative) ++at;
  // Rejects an empty text and a lone "-".
  if (at == text.size()) return false;
  // Accumulated as a negative number so that the most negative value fits.
  long long value = 0;
  for (; at < text.size(); ++at) {
    const wchar_t c = text[at];
    if (c < L'0' || c > L'9') return false;
    const int digit = c - L'0';
    // Tests before multiplying, since signed overflow is undefined. At -922337203685477580 a next
    // digit of 8 still fits and gives LLONG_MIN, while 9 is refused.
    if (value < (LLONG_MIN + digit) / 10) return false;
    value = value * 10 - digit;
  }
  if (!negative) {
    // LLONG_MIN has no positive counterpart, so 9223372036854775808 without a minus sign is out of
    // range.
    if (value == LLONG_MIN) return false;
    value = -value;
  }
  if (value < min || value > max) return false;
  out = value;
  return true;
}

std::wstring ZTKeyValueMessage::WithoutSeparator(const std::wstring& text) {
  const wchar_t separator = Separator();
  if (text.find(separator) == std::wstring::npos) return text;
  std::wstring clean;
  clean.reserve(text.size());
  for (wchar_t c : text) {
    if (c != separator) clean += c;
  }
  return clean;
}
