// Text helpers of the web API client: the reply items, JSON literals and the version text sent.
// The encodings of request values are the foundation's (string_helpers.h, encoding_helpers.h).
#pragma once

#include <string>
#include <vector>

typedef std::vector<std::wstring> ZTWebItems;

namespace webtext {

// A JSON string literal (quotes included) of the text, as UTF-8.
std::string JsonString(const std::wstring& text);

}  // namespace webtext

namespace webtext {
// The program's version text as requests send it ("Version="): the file version unless set.
void SetAppVersion(const std::wstring& version);
std::wstring AppVersion();
}  // namespace webtext
