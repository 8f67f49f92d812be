#include "webapi/web_text.h"

#include <json/json.h>

#include "foundation/encoding_helpers.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"

namespace webtext {

std::string Utf8(const std::wstring& text) { return WideToUtf8(text); }
std::wstring FromUtf8(const std::string& text) { return Utf8ToWide(text); }
std::string Ansi(const std::wstring& text) { return WideToAnsi(text); }
std::wstring FromAnsi(const std::string& text) { return AnsiToWide(text); }
std::string UrlEncode(const std::string& bytes) { return ::UrlEncode(bytes); }
std::string UrlEncodeW(const std::wstring& text) { return WideToAnsi(::UrlEncodeW(text)); }
std::string Base64OfAnsi(const std::wstring& text) { return Base64Encode(WideToAnsi(text)); }
std::string Md5Hex(const std::string& bytes) { return ::Md5Hex(bytes); }

std::string JsonString(const std::wstring& text) {
  Json::StreamWriterBuilder w;
  w["emitUTF8"] = true;
  return Json::writeString(w, Json::Value(Utf8(text)));
}

}  // namespace webtext

#include <mutex>

namespace webtext {
namespace {
std::mutex g_versionLock;
std::wstring g_version;
}  // namespace

void SetAppVersion(const std::wstring& version) {
  std::lock_guard<std::mutex> guard(g_versionLock);
  g_version = version;
}

std::wstring AppVersion() {
  std::lock_guard<std::mutex> guard(g_versionLock);
  return g_version.empty() ? GetAppVersion() : g_version;
}

}  // namespace webtext
