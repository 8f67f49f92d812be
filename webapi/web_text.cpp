/*
 * Builds JSON literals from wide text and keeps one process-wide version text, guarded by a mutex,
 * that replaces GetAppVersion while it is not empty.
 */
#include "webapi/web_text.h"

#include <json/json.h>

#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"

namespace webtext {

std::string JsonString(const std::wstring& text) {
  Json::StreamWriterBuilder w;
  w["emitUTF8"] = true;
  return Json::writeString(w, Json::Value(WideToUtf8(text)));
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
