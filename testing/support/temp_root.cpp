#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "testing/support.h"

namespace testing_support {

TempRoot::TempRoot(bool setEnvironment) {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/agentdesk-test-XXXXXX";
  char* made = mkdtemp(pattern.data());
  path_ = made ? std::string(made) : std::string();
  if (!setEnvironment || path_.empty()) return;
  const std::pair<const char*, std::string> vars[] = {
      {"AGENTDESK_DRIVE_ROOT", path_},
      {"AGENTDESK_RUNTIME_DIR", path_ + "/.runtime"},
      {"AGENTDESK_STATE_DIR", path_ + "/.state"},
  };
  for (const auto& [name, value] : vars) {
    const char* old = getenv(name);
    // A root inside a test program, which already has one: the Win32 layer finds its runtime
    // folder once, and the windows and named objects of this process are there, so the
    // programs a test starts must look there too. Drive C: and the registry are the test's own.
    if (std::string(name) == "AGENTDESK_RUNTIME_DIR" && old && *old) continue;
    saved_[name] = old ? std::string(old) : std::string("\x01");
    std::filesystem::create_directories(value);
    setenv(name, value.c_str(), 1);
  }
}

TempRoot::~TempRoot() {
  for (const auto& [name, value] : saved_) {
    if (value == "\x01") {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  if (!path_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
}

}  // namespace testing_support
