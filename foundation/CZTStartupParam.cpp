/*
 * Turns command lines and start links into the fields that the getters hand out. ParseCommandLine
 * splits the line and gives the text after "-URL=" to ParseStartUrl, which strips the wrapping,
 * clears the previous link's fields and walks the items. An imparam item goes on to ReadImParam,
 * which undoes the base64, parses the JSON and deciphers the token. MaskStartLink uses none of
 * this state and only edits text for the log.
 */
#include "foundation/CZTStartupParam.h"

#include <json/json.h>

#include <memory>
#include <vector>

#include "foundation/CZTConfigIni.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/json_text.h"
#include "foundation/string_helpers.h"
#include "windows.h"

namespace {

// Start links come from web pages; a longer one is no link of ours.
constexpr size_t kMaxLinkChars = 8192;

// Folds only A to Z, so the comparisons do not depend on the locale.
wchar_t LowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
  }
  return true;
}

bool EqualsNoCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

// The command line as the program would get it in argv, without its program item.
std::vector<std::wstring> SplitArguments(const std::wstring& commandLine) {
  const size_t first = commandLine.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return {};
  // A text of switches only (as a caller may hand over) gets a stand-in program item, so that
  // the first switch is split by the rules of the other items.
  const std::wstring line = commandLine[first] == L'-' ? L"program " + commandLine.substr(first) : commandLine;
  int count = 0;
  // The array and its strings are one allocation, so the items are copied out before the single
  // LocalFree. The loop starts at 1 to skip the program item.
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> items;
  if (!argv) return items;
  for (int i = 1; i < count; ++i) items.emplace_back(argv[i]);
  LocalFree(argv);
  return items;
}

// The value must be a JSON object, which ReadImParam checks first. A missing member and a JSON
// null both read as empty; a member of another type is logged by name, without its value.
std::wstring JsonText(const Json::Value& object, const char* member) {
  const Json::Value& value = object[member];
  if (value.isNull()) return std::wstring();
  if (!value.isString()) {
    WriteLog(L"start link: imparam member " + AnsiToWide(member) + L" is not a text; ignored");
    return std::wstring();
  }
  return Utf8ToWide(value.asString());
}

}  // namespace

CZTStartupParam& CZTStartupParam::GetInstance() {
  static CZTStartupParam instance;
  return instance;
}

void CZTStartupParam::ParseCommandLine(const std::wstring& commandLine) {
  for (const std::wstring& item : SplitArguments(commandLine)) {
    // The substr offsets are the prefix lengths, 5 for "-URL=" and 12 for "-custominfo=", and must
    // change with them. A switch absent from this line leaves its earlier value in place.
    if (StartsWithNoCase(item, L"-URL=")) {
      ParseStartUrl(item.substr(5));
    } else if (StartsWithNoCase(item, L"-custominfo=")) {
      m_customInfo = item.substr(12);
    } else if (EqualsNoCase(item, L"-autorun")) {
      m_autorun = true;
    } else if (EqualsNoCase(item, L"-relogin")) {
      m_relogin = true;
    }
  }
}

// Leaves m_customInfo and the two flags alone, since the command line can set them without a link.
void CZTStartupParam::ClearLinkFields() {
  m_customerId.clear();
  m_userName.clear();
  m_password.clear();
  m_action.clear();
  m_uniqueId.clear();
  m_connectToken.clear();
  m_sessionId.clear();
}

bool CZTStartupParam::ParseStartUrl(const std::wstring& link) {
  if (link.size() > kMaxLinkChars) {
    WriteLog(L"start link of " + std::to_wstring(link.size()) + L" characters refused");
    return false;
  }
  std::wstring rest = link;
  if (!rest.empty() && rest[0] == L'"') rest.erase(0, 1);
  // The scheme is cut off where it stands; a link without it is read all the same.
  if (StartsWithNoCase(rest, kScheme)) rest.erase(0, std::wstring(kScheme).size());
  // The quote goes before the slash because it stands outside it: "a=b/" with a closing quote
  // first loses the quote, then the slash, and leaves a=b.
  if (!rest.empty() && rest.back() == L'"') rest.pop_back();
  if (!rest.empty() && rest.back() == L'/') rest.pop_back();
  if (rest.empty()) {
    WriteLog(L"start link without items refused");
    return false;
  }

  // Comes after both refusals, so a refused link keeps the fields of the one before.
  ClearLinkFields();
  std::vector<std::wstring> items;
  SplitString(rest, L"&", items);
  for (const std::wstring& item : items) {
    // Splits at the first equals sign, so base64 padding stays in the value: "imparam=QUI=" gives
    // the value "QUI=".
    const size_t equals = item.find(L'=');
    if (equals == std::wstring::npos) continue;
    const std::wstring key = item.substr(0, equals);
    const std::wstring value = item.substr(equals + 1);
    if (key == L"user_unique_id") {
      m_customerId = value;
    } else if (key == L"custom_info") {
      m_customInfo = value;
    } else if (key == L"imparam") {
      ReadImParam(value);
    }
  }
  // The password and the connect token are left out of this line.
  WriteLog(L"start link: user_unique_id=" + m_customerId + L" username=" + m_userName + L" action=" + m_action +
           L" uniqueid=" + m_uniqueId + L" sessionid=" + MaskSecret(m_sessionId));
  return true;
}

// Each early return leaves the fields as they were, and ParseStartUrl still goes on with the other
// items and returns true.
void CZTStartupParam::ReadImParam(const std::wstring& base64) {
  const std::string bytes = Base64DecodeString(base64);
  if (bytes.empty()) {
    WriteLog(L"start link: imparam is not base64; ignored");
    return;
  }
  Json::CharReaderBuilder builder;
  // Outside text: deep nesting would otherwise run the parser out of stack.
  builder["stackLimit"] = 64;
  Json::Value object;
  std::string errors;
  if (!ParseOutsideJson(builder, bytes.data(), bytes.data() + bytes.size(), &object, &errors) || !object.isObject()) {
    WriteLog(L"start link: imparam is not a JSON object; ignored");
    return;
  }
  m_userName = JsonText(object, "username");
  const std::wstring token = JsonText(object, "usertoken");
  m_password = CZTConfigIni::Decipher(token).value_or(token);
  m_action = JsonText(object, "action");
  m_uniqueId = JsonText(object, "uniqueid");
  m_connectToken = JsonText(object, "connecttoken");
  m_sessionId = JsonText(object, "sessionid");
}

std::wstring CZTStartupParam::MaskStartLink(const std::wstring& text) {
  std::wstring out = text;
  const std::wstring key = L"imparam=";
  for (size_t pos = 0; (pos = out.find(key, pos)) != std::wstring::npos;) {
    const size_t begin = pos + key.size();
    // The text may be a whole command line, so a quote, blank or tab ends the value as well as
    // "&".
    size_t end = out.find_first_of(L"&\" \t", begin);
    if (end == std::wstring::npos) end = out.size();
    out.replace(begin, end - begin, L"****");
    // Goes on behind the four asterisks, so the search moves forward even for an empty value. In
    // "imparam=abc&x=1" characters 8 to 10 are replaced and the search resumes at 12.
    pos = begin + 4;
  }
  return out;
}
