/*
 * Reads what other local processes send the hub and turns it into plain values or a refusal.
 * Copy-data blocks become text first, bounded by their byte count; a ticket text or an SDK command
 * is then split into its parts. MaskSecretsForLog gives the form of a text meant for the log, and
 * IsRecordingFile checks a path by name, attributes and leading bytes. The functions share no
 * changing state, so they can be called in any order.
 */
#include "session/hub_message_texts.h"

#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <cwctype>

#include "foundation/json_text.h"
#include "foundation/string_helpers.h"
#include "platform/base/utf.h"
#include "viewer/core/CZTRecordRfbInputGate.h"

// The ticket is written only once both colons are found, so a refused text leaves it as it was.
// "7:a:b:c" gives id "7", type "a" and extra "b:c".
bool SplitTicketText(const std::wstring& text, ZTTicketRequest& ticket) {
  const size_t first = text.find(L':');
  if (first == std::wstring::npos) return false;
  const size_t second = text.find(L':', first + 1);
  if (second == std::wstring::npos) return false;
  ticket.id = text.substr(0, first);
  ticket.type = text.substr(first + 1, second - first - 1);
  ticket.extra = text.substr(second + 1);
  return true;
}

std::wstring WideTextFromCopyData(const COPYDATASTRUCT* data) {
  if (!data || !data->lpData || data->cbData < 2 || data->cbData % 2 != 0) return std::wstring();
  const auto* bytes = static_cast<const unsigned char*>(data->lpData);
  // A unit ends the text only when both its bytes are zero, as a plain "A" is 41 00. The block
  // need not hold a NUL, so its size bounds the count too.
  size_t units = 0;
  while (units < data->cbData / 2 && (bytes[2 * units] != 0 || bytes[2 * units + 1] != 0)) ++units;
  return utf::WideFromUtf16Le(bytes, units * 2, utf::Surrogates::kKeep);
}

std::wstring NarrowTextFromCopyData(const COPYDATASTRUCT* data) {
  if (!data || !data->lpData || data->cbData == 0) return std::wstring();
  const auto* bytes = static_cast<const char*>(data->lpData);
  // The sender may leave out the closing NUL, so the search stops at the block's end.
  const size_t length = strnlen(bytes, data->cbData);
  return AnsiToWide(std::string(bytes, length));
}

bool ParseSdkCommand(const std::string& text, ZTSdkCommand& command, std::string& error) {
  command = ZTSdkCommand();
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 64;
  Json::Value root;
  if (!ParseOutsideJson(builder, text.data(), text.data() + text.size(), &root, &error)) return false;
  // This must come before the member lookups, since JsonCpp does not allow a lookup by name on an
  // array, a number or a string.
  if (!root.isObject()) {
    error = "not a JSON object";
    return false;
  }
  if (root["command"].isString()) command.command = root["command"].asString();
  if (root["param"].isString()) command.param = root["param"].asString();
  return true;
}

namespace {

// Keys whose values never reach the log.
constexpr const wchar_t* kSecretKeys[] = {L"token", L"password", L"passwd", L"pwd", L"imparam", L"sessionid"};

// A quoted value ends only at its own quote, so blanks and commas inside it are masked too; an
// unquoted one ends at any of these separators.
bool IsValueEnd(wchar_t c, wchar_t quote) {
  if (quote != 0) return c == quote;
  return c == L'&' || c == L' ' || c == L'\t' || c == L'"' || c == L'\'' || c == L',' || c == L'}' ||
         c == L'|' || c == L'\r' || c == L'\n';
}

}  // namespace

// Copies the text and replaces each value that follows a secret key. "Password=abc&x=1" becomes
// "Password=****&x=1".
std::wstring MaskSecretsForLog(const std::wstring& text) {
  // Lowered one character at a time, so that an index in this copy is the same place in the
  // original, whose case is kept in the output.
  std::wstring lower(text.size(), L'\0');
  std::transform(text.begin(), text.end(), lower.begin(), [](wchar_t c) { return std::towlower(c); });
  std::wstring out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t keyEnd = std::wstring::npos;
    for (const wchar_t* key : kSecretKeys) {
      const size_t n = std::wcslen(key);
      if (lower.compare(i, n, key) == 0) {
        keyEnd = i + n;
        break;
      }
    }
    if (keyEnd == std::wstring::npos) {
      out += text[i++];
      continue;
    }
    // The rest of the key's word ("access_token_x"), a closing quote, blanks, then "=" or ":".
    size_t at = keyEnd;
    while (at < text.size() && (std::iswalnum(text[at]) || text[at] == L'_')) ++at;
    if (at < text.size() && (text[at] == L'"' || text[at] == L'\'')) ++at;
    while (at < text.size() && text[at] == L' ') ++at;
    // The word is no key here, so it is copied up to the point reached. In "token password=x" the
    // scan resumes at "password", which is then masked.
    if (at >= text.size() || (text[at] != L'=' && text[at] != L':')) {
      out.append(text, i, at - i);
      i = at;
      continue;
    }
    ++at;
    while (at < text.size() && text[at] == L' ') ++at;
    wchar_t quote = 0;
    if (at < text.size() && (text[at] == L'"' || text[at] == L'\'')) quote = text[at++];
    out.append(text, i, at - i);
    size_t end = at;
    while (end < text.size() && !IsValueEnd(text[end], quote)) ++end;
    if (end > at) out += L"****";
    // The separator or closing quote is not skipped: the next round copies it to the output.
    i = end;
  }
  return out;
}

bool IsRecordingFile(const std::wstring& path, std::wstring& reason) {
  std::wstring suffix = path.size() >= 4 ? path.substr(path.size() - 4) : std::wstring();
  std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](wchar_t c) { return std::towlower(c); });
  if (suffix != L".fbs") {
    reason = L"not a recording file name (*.fbs)";
    return false;
  }
  // Asked before opening, so that a missing file and a folder each get their own reason.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    reason = L"no such file";
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    reason = L"a folder, not a file";
    return false;
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    reason = L"the file cannot be read";
    return false;
  }
  constexpr size_t kHeaderBytes = CZTRecordRfbInputGate::kFileHeaderSize;
  char header[kHeaderBytes] = {};
  DWORD got = 0;
  const BOOL read = ReadFile(file, header, kHeaderBytes, &got, nullptr);
  CloseHandle(file);
  // ReadFile succeeds on a file shorter than the header, so the byte count must be checked as well
  // as the result.
  if (!read || got != kHeaderBytes || std::memcmp(header, CZTRecordRfbInputGate::kFileHeader, kHeaderBytes) != 0) {
    reason = L"the file is no session recording";
    return false;
  }
  return true;
}
