#include "webapi/web_log.h"

#include <cstdio>
#include <mutex>

#include "webapi/web_text.h"

void WebLog(const std::wstring& text) {
  static std::mutex lock;
  const std::string line = webtext::Utf8(text);
  std::lock_guard<std::mutex> guard(lock);
  std::fprintf(stderr, "[web] %s\n", line.c_str());
}
