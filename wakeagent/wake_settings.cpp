/*
 * Finds the default wake server by reading the settings file beside the running program, and falls
 * back to the built-in host when no usable value is there.
 */
#include "wakeagent/wake_settings.h"

#include <vector>

#include "windows.h"

namespace {

constexpr wchar_t kSettingsFileName[] = L"wakeagent.ini";
constexpr DWORD kMaxModulePathChars = 32768;

std::wstring SettingsPath() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A path that was cut fills the whole buffer, so only a smaller length is complete. Otherwise
    // the buffer doubles, from 260 to 520 and on.
    if (length < path.size()) {
      std::wstring program(path.data(), length);
      std::size_t slash = program.find_last_of(L"\\/");
      return program.substr(0, slash == std::wstring::npos ? 0 : slash + 1) + kSettingsFileName;
    }
    if (path.size() >= kMaxModulePathChars) return {};
    path.resize(path.size() * 2);
  }
}

}  // namespace

std::string DefaultServerHost(std::string& problem) {
  problem.clear();
  const std::wstring path = SettingsPath();
  if (path.empty()) return kBuiltInServerHost;

  // One character more than a host may have tells a long value from one cut to fit.
  wchar_t host[kMaxServerHostChars + 2] = {};
  // The buffer holds 257 characters with the terminator: a value of 255 returns 255, while 256 or
  // more returns 256 and is refused below.
  DWORD length = GetPrivateProfileStringW(L"Server", L"Host", L"", host, kMaxServerHostChars + 2, path.c_str());
  if (length == 0) return kBuiltInServerHost;
  if (length > kMaxServerHostChars) {
    problem = "Ignoring the Host of wakeagent.ini: longer than " + std::to_string(kMaxServerHostChars) + " characters";
    return kBuiltInServerHost;
  }
  char narrow[4 * (kMaxServerHostChars + 1)] = {};
  int bytes = WideCharToMultiByte(CP_ACP, 0, host, static_cast<int>(length), narrow, sizeof narrow - 1, nullptr, nullptr);
  if (bytes <= 0) return kBuiltInServerHost;
  return std::string(narrow, static_cast<std::size_t>(bytes));
}
