#include "webapi/web_text.h"

#include <openssl/evp.h>

#include <json/json.h>

#include "windows.h"

namespace webtext {
namespace {

std::string FromWide(UINT codePage, const std::wstring& text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring ToWide(UINT codePage, const std::string& text) {
  if (text.empty()) return {};
  int size = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

}  // namespace

std::string Utf8(const std::wstring& text) { return FromWide(CP_UTF8, text); }
std::wstring FromUtf8(const std::string& text) { return ToWide(CP_UTF8, text); }
std::string Ansi(const std::wstring& text) { return FromWide(CP_ACP, text); }
std::wstring FromAnsi(const std::string& text) { return ToWide(CP_ACP, text); }

std::string UrlEncode(const std::string& bytes) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (unsigned char c : bytes) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string UrlEncodeW(const std::wstring& text) { return UrlEncode(Ansi(text)); }

std::string Base64OfAnsi(const std::wstring& text) {
  const std::string bytes = Ansi(text);
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

std::string Md5Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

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
  return g_version;
}

}  // namespace webtext
