/*
 * Writes the web client's log lines and masks contact data in texts meant for them.
 * MaskContactData takes each listed field in turn, first masking its JSON values in place, then
 * passing the result through MaskUrlParameters for the query form. WebLog itself masks nothing, so
 * callers must mask before they log.
 */
#include "webapi/web_log.h"

#include <cwchar>
#include <cwctype>
#include <initializer_list>

#include "foundation/CZTLog.h"

void WebLog(const std::wstring& text) { WriteLog(text, L"web"); }

namespace {

// Fields of a contact that name or reach a person.
const wchar_t* const kContactFields[] = {L"contactname", L"contactmobile", L"querycontent", L"realName",
                                         L"CustPhone",   L"FixNumber",     L"email",        L"MobilePhone",
                                         L"SearchContent", L"contacter",   L"contacterMethod", L"name",
                                         L"mobile",      L"phone",         L"tel",          nullptr};

bool SameNoCase(const std::wstring& text, size_t at, const wchar_t* name) {
  for (size_t i = 0; name[i]; ++i) {
    if (at + i >= text.size() || std::towlower(text[at + i]) != std::towlower(name[i])) return false;
  }
  return true;
}

// "name": "value" -> "name": "****" for every JSON value of the field (texts and numbers).
void MaskJsonField(std::wstring& text, const wchar_t* name) {
  const size_t length = std::wcslen(name);
  for (size_t pos = text.find(L'"'); pos != std::wstring::npos; pos = text.find(L'"', pos + 1)) {
    // The closing quote must follow the name directly, so the field "name" does not match the key
    // "nameplate".
    if (!SameNoCase(text, pos + 1, name) || pos + 1 + length >= text.size() || text[pos + 1 + length] != L'"') continue;
    size_t at = pos + 2 + length;
    while (at < text.size() && text[at] == L' ') ++at;
    if (at >= text.size() || text[at] != L':') continue;
    ++at;
    while (at < text.size() && text[at] == L' ') ++at;
    if (at >= text.size()) continue;
    // A text value to its closing quote; a number or other bare value to the next delimiter.
    const bool quoted = text[at] == L'"';
    const size_t begin = quoted ? at + 1 : at;
    size_t end = begin;
    // A backslash skips the character after it, so an escaped quote does not end the value: for
    // {"tel":"123"} begin is 8 and end is 11.
    if (quoted) {
      while (end < text.size() && text[end] != L'"') end += text[end] == L'\\' ? 2 : 1;
    } else {
      while (end < text.size() && !std::wcschr(L",}] \t\r\n", text[end])) ++end;
    }
    // A text cut off right after a backslash leaves end one past the size.
    if (end > text.size()) end = text.size();
    const std::wstring masked = MaskSecret(text.substr(begin, end - begin));
    text.replace(begin, end - begin, masked);
    // Searching goes on behind the mask, whose length may differ from the value's.
    pos = begin + masked.size();
  }
}

}  // namespace

std::wstring MaskContactData(const std::wstring& text) {
  std::wstring out = text;
  for (const wchar_t* const* name = kContactFields; *name; ++name) {
    MaskJsonField(out, *name);
    out = MaskUrlParameters(out, {*name});
  }
  return out;
}
