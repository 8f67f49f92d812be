#include "transport/transport_log.h"

#include <cstdio>
#include <mutex>

#include "windows.h"

void TransportLog(const std::wstring& text) {
  static std::mutex lock;
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string line(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), line.data(), size, nullptr, nullptr);
  std::lock_guard<std::mutex> guard(lock);
  std::fprintf(stderr, "[transport] %s\n", line.c_str());
}
