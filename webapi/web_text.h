// Text helpers of the web API client: encodings of request values and of reply items.
#pragma once

#include <string>
#include <vector>

typedef std::vector<std::wstring> ZTWebItems;

namespace webtext {

std::string Utf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);
// The system code page (CP_ACP).
std::string Ansi(const std::wstring& text);
std::wstring FromAnsi(const std::string& text);

// Form encoding of the text in the system code page: ASCII letters and digits kept, blank as
// "+", every other byte as "%" and two upper-case hex digits.
std::string UrlEncodeW(const std::wstring& text);
std::string UrlEncode(const std::string& bytes);
// Standard base64 ("=" padded) of the text in the system code page.
std::string Base64OfAnsi(const std::wstring& text);
// 32 lower-case hex digits.
std::string Md5Hex(const std::string& bytes);
// A JSON string literal (quotes included) of the text, as UTF-8.
std::string JsonString(const std::wstring& text);

}  // namespace webtext

namespace webtext {
// The program's version text as requests send it ("Version="): the file version unless set.
void SetAppVersion(const std::wstring& version);
std::wstring AppVersion();
}  // namespace webtext
