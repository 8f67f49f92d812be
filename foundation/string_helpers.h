// Text helpers shared by the whole program: code-page conversion, formatting, numbers, splitting,
// client ids and the key:value items of the peer protocol.
//
// wchar_t is 4 bytes on Linux and 2 on Windows: helpers that speak of UTF-16 units convert
// explicitly (platform/base/utf.h) and never rely on the width of wchar_t.
#pragma once

#include <map>
#include <string>
#include <vector>

// Conversions over the whole length of the text (embedded NULs included). An empty text gives an
// empty text; a text that cannot be converted gives an empty text.
std::string WideToAnsi(const std::wstring& text);  // system code page (GetACP)
std::wstring AnsiToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
// The same, reporting false when the conversion gives no bytes (also for an empty text).
bool WideToUtf8(const std::wstring& text, std::string& out);
std::wstring Utf8ToWide(const std::string& text);

// printf-style formatting with the Windows meaning of the conversions (%s and %c take wide
// arguments, %S and %hs narrow ones, %I64d a 64-bit value). On a formatting error the target is
// left unchanged and false is returned.
bool FormatWStr(std::wstring& out, const wchar_t* format, ...);
std::wstring FormatWStr(const wchar_t* format, ...);

std::wstring IntToWStr(int value);
// The leading decimal digits of the text as a number; 0 when the text does not start with a digit
// (so "-5" and " 12" give 0). Values beyond the int range are clamped.
int WStrToInt(const std::wstring& text);
// The same with blanks and one sign allowed before the digits, for settings that may be negative.
int WStrToSignedInt(const std::wstring& text);
// The number the text starts with; 0 for an empty or non-numeric text.
double WStringToDouble(const std::wstring& text);

// A version text with its dots removed, read as a decimal number: "3.4" -> 34, "5.0.2.0" -> 5020.
int VersionToNumber(const std::wstring& text);

// Appends the pieces between occurrences of separator, empty pieces included. The search goes on
// one character after the start of each occurrence, so separators are meant to be one character
// long. The piece after the last occurrence is always appended, so an empty text gives one piece.
void SplitString(const std::wstring& text, const std::wstring& separator,
                 std::vector<std::wstring>& pieces);
// Appends the pieces between separators; empty pieces are kept, but a final separator adds no
// empty piece after it (and an empty text adds nothing).
void SplitWStr(const std::wstring& text, wchar_t separator, std::vector<std::wstring>& pieces);

// Replaces every occurrence in place, going on after each inserted replacement.
void ReplaceAll(std::wstring& text, const std::wstring& what, const std::wstring& with);

// "f%08d" of the text's leading decimal value (0 when there is none): the 9-character account id
// of an agent.
std::wstring FormatClientId(const std::wstring& numberText);
void FormatClientId(const std::wstring& numberText, std::wstring& out);
std::string FormatClientId(const std::string& numberText);
// Exactly 9 characters, the first "f" or a decimal digit, the other eight decimal digits.
bool IsClientIdText(const std::wstring& text);

// The decimal text of a pseudo-random number; the generator is seeded once with the time.
std::wstring MakeRandomNumberText();

// The one-character separator between the key:value items of a peer message. Process-wide; the
// hub sets it to the NUL character at its start, which is also the initial value.
const std::wstring& GetItemSeparator();
void SetItemSeparator(wchar_t separator);

// Splits a protocol text into key -> value. Items are separated by `separator`, each is split at
// its first ':', and the first occurrence of a key counts. An item that begins with "data:" ends
// the items: data then points just after those five characters, into text's own buffer (it is
// null when there is no such item). An item without ':' ends the parsing; empty items (doubled
// separators) are skipped.
void ParseMessageItems(const std::wstring& text, wchar_t separator,
                       std::map<std::wstring, std::wstring>& items, const wchar_t*& data);
// The same with the process-wide separator.
void ParseMessageItems(const std::wstring& text, std::map<std::wstring, std::wstring>& items,
                       const wchar_t*& data);
void ParseMessageItems(const std::wstring& text, std::map<std::wstring, std::wstring>& items);

