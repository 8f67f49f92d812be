/*
 * Decodes the raw blocks and texts of the browser host and builds the texts used for page tokens,
 * log lines and scripts. The free functions keep no state between calls. A download record is
 * filled by From, its fields are decoded anew by each reader, and SetPath overwrites the name
 * field in place, so the suggested name has to be read before that.
 */
#include "ui/shell/cef_records.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "platform/base/utf.h"

namespace {

std::wstring FieldText(const uint8_t* field, size_t size) {
  // The search stops at the field's end, so a text without a NUL yields the whole field instead of
  // running into the next one.
  const void* end = std::memchr(field, 0, size);
  const size_t length = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - field) : size;
  return Utf8ToWide(std::string(reinterpret_cast<const char*>(field), length));
}

}  // namespace

ZTCEFDownloadRecord ZTCEFDownloadRecord::From(const void* data, size_t size) {
  ZTCEFDownloadRecord record;
  if (data) std::memcpy(record.bytes, data, std::min(size, kBytes));
  // A text that fills its field has no NUL: the record's own copy gets one.
  record.bytes[kNameOffset + kNameBytes - 1] = 0;
  record.bytes[kUrlOffset + kUrlBytes - 1] = 0;
  return record;
}

uint32_t ZTCEFDownloadRecord::ProcessId() const {
  // Put together byte by byte, so the result does not depend on the machine's byte order: 39 30 00
  // 00 gives 0x3039, which is 12345.
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 | static_cast<uint32_t>(bytes[2]) << 16 |
         static_cast<uint32_t>(bytes[3]) << 24;
}

std::wstring ZTCEFDownloadRecord::Name() const { return FieldText(bytes + kNameOffset, kNameBytes); }
std::wstring ZTCEFDownloadRecord::Url() const { return FieldText(bytes + kUrlOffset, kUrlBytes); }

void ZTCEFDownloadRecord::SetPath(const std::wstring& path) {
  std::string text = WideToUtf8(path);
  // text[limit] is the first byte to be dropped. If it is a UTF-8 continuation byte (10xxxxxx),
  // the cut would split a character, so limit moves back to that character's lead byte, which is
  // dropped too.
  size_t limit = kNameBytes - 1;
  if (text.size() > limit) {
    while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;
    text.resize(limit);
  }
  // Clearing the whole field removes the rest of a longer earlier name and leaves the closing NUL,
  // since the text has at most 259 bytes.
  std::memset(bytes + kNameOffset, 0, kNameBytes);
  std::memcpy(bytes + kNameOffset, text.data(), text.size());
}

bool SplitPageCall(const std::wstring& text, std::wstring* name, std::vector<std::wstring>* arguments) {
  std::vector<std::wstring> pieces;
  std::wstring piece;
  bool open = false;  // a piece has begun that no ";" has ended yet
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    // A backslash at the very end has no partner to escape and falls through to the last branch as
    // an ordinary character.
    if (c == kPageCallEscape && i + 1 < text.size() &&
        (text[i + 1] == kPageCallSeparator || text[i + 1] == kPageCallEscape)) {
      piece += text[++i];
      open = true;
    } else if (c == kPageCallSeparator) {
      pieces.push_back(std::move(piece));
      piece.clear();
      open = false;
    } else {
      piece += c;
      open = true;
    }
  }
  // Pushes a last piece that no ";" closed: "a;b" still has "b" open here, while "a;" has nothing.
  // The text ";" yields one empty piece, so it counts as a call with an empty name.
  if (open) pieces.push_back(std::move(piece));
  if (pieces.empty()) return false;
  *name = std::move(pieces.front());
  arguments->assign(std::make_move_iterator(pieces.begin() + 1), std::make_move_iterator(pieces.end()));
  return true;
}

std::wstring CopyDataText(const void* data, size_t size) {
  if (!data) return std::wstring();
  // The mask drops an odd last byte, so 3 bytes are read as one UTF-16 unit.
  std::wstring text = utf::WideFromUtf16Le(data, size & ~static_cast<size_t>(1));
  const size_t nul = text.find(L'\0');
  if (nul != std::wstring::npos) text.resize(nul);
  return text;
}

std::wstring SafeDownloadName(const std::wstring& suggested) {
  std::wstring name = suggested;
  // The path is cut first and the ends are trimmed last, because dropping forbidden characters can
  // bring dots to the front: "?..x" becomes "..x", then "x".
  const size_t slash = name.find_last_of(L"/\\");
  if (slash != std::wstring::npos) name.erase(0, slash + 1);
  std::wstring clean;
  for (wchar_t c : name) {
    if (c < 0x20 || std::wcschr(L"<>:\"|?*", c)) continue;
    clean += c;
  }
  while (!clean.empty() && (clean.front() == L'.' || clean.front() == L' ')) clean.erase(0, 1);
  while (!clean.empty() && (clean.back() == L'.' || clean.back() == L' ')) clean.pop_back();
  return clean.empty() ? L"download" : clean;
}

std::wstring MakePageToken(const std::string& randomText, const std::wstring& key) {
  return Utf8ToWide(Md5Hex(randomText + WideToAnsi(key)));
}

bool RandomFromReply(const std::string& reply, std::string* randomText) {
  static const std::string kPrefix = "APIResult;";
  const size_t at = reply.find(kPrefix);
  if (at == std::string::npos) return false;
  std::string rest = reply.substr(at + kPrefix.size());
  // The last character goes whatever it is. With nothing after the prefix the random text is empty
  // and the result is still true.
  if (!rest.empty()) rest.pop_back();
  *randomText = rest;
  return true;
}

std::wstring WithoutToken(const std::wstring& text) {
  std::wstring out = text;
  for (const wchar_t* key : {L"PassPhrase=", L"AuthCode="}) {
    const size_t keyLength = std::wcslen(key);
    for (size_t at = out.find(key); at != std::wstring::npos; at = out.find(key, at)) {
      // Moving past the key makes the next search start at the replaced value, so the same key is
      // not found again.
      at += keyLength;
      size_t end = out.find_first_of(L"&#", at);
      if (end == std::wstring::npos) end = out.size();
      out.replace(at, end - at, L"***");
    }
  }
  return out;
}

std::wstring ScriptString(const std::wstring& text) {
  std::wstring out = L"'";
  for (wchar_t c : text) {
    switch (c) {
      case L'\\': out += L"\\\\"; break;
      case L'\'': out += L"\\'"; break;
      case L'\n': out += L"\\n"; break;
      case L'\r': out += L"\\r"; break;
      // U+2028 and U+2029 are line terminators in JavaScript, and engines before ES2019 do not
      // accept them raw inside a quoted string.
      case 0x2028: out += L"\\u2028"; break;
      case 0x2029: out += L"\\u2029"; break;
      default: out += c;
    }
  }
  return out + L"'";
}
