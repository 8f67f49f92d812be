// sdkcaller: drives agentdesk from outside as an SDK program does, through the external-control
// items that agentdesk shares: it writes items (an account in SupportAccount makes the agentdesk
// started next run in SDK mode and sign in with it), then, once agentdesk's window is there,
// writes a command into item CommandParam and posts message 5524 to that window. With
// --signed-in the window is the one agentdesk names in item AgentdeskCallBackWin once signed in;
// otherwise its hidden window found by name. It keeps the items open until that window is gone
// (or the wait is over), as the items last only while a program holds them.
//
//   sdkcaller [--item NAME=VALUE]... [--signed-in] [--command NAME [--param TEXT]] [--wait SECONDS]
//
// Exit codes: 0 done, 1 an item could not be written or no agentdesk window came in time,
// 2 bad arguments.
#include <json/json.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/CZTExternalConfig.h"
#include "windows.h"

namespace {

constexpr UINT kSdkNotifyMessage = 5524;
constexpr const wchar_t* kHubWindow = L"_vmt_support_wnd_";

int Usage(const std::string& why) {
  std::fprintf(stderr,
               "sdkcaller: %s\nusage: sdkcaller [--item NAME=VALUE]... [--signed-in] [--command NAME [--param TEXT]] "
               "[--wait SECONDS]\n",
               why.c_str());
  return 2;
}

bool Write(CZTExternalConfig& items, const std::string& name, const std::string& value) {
  std::string error;
  if (items.SetValue(name, value, error)) return true;
  std::fprintf(stderr, "sdkcaller: the item %s was not written: %s\n", name.c_str(), error.c_str());
  return false;
}

// The window agentdesk names once it has signed in; null while it names none that is there (a
// name left by an earlier run is no window any more).
HWND SignedInWindow(const CZTExternalConfig& items) {
  const std::string text = items.GetValue("AgentdeskCallBackWin");
  char* end = nullptr;
  const unsigned long long number = std::strtoull(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || number == 0) return nullptr;
  HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(number));
  return IsWindow(window) ? window : nullptr;
}

// Polled: the window is another program's, which tells nobody when it appears.
HWND WaitForHub(const CZTExternalConfig& items, bool signedIn, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (HWND window = signedIn ? SignedInWindow(items) : FindWindowW(kHubWindow, kHubWindow)) return window;
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> writes;
  std::string command, param;
  int waitSeconds = 60;
  bool signedIn = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--signed-in") {
      signedIn = true;
      continue;
    }
    if (i + 1 >= argc) return Usage("no value after " + option);
    const std::string value = argv[++i];
    if (option == "--item") {
      const size_t equals = value.find('=');
      if (equals == std::string::npos || equals == 0) return Usage("--item takes NAME=VALUE");
      writes.emplace_back(value.substr(0, equals), value.substr(equals + 1));
    } else if (option == "--command") {
      command = value;
    } else if (option == "--param") {
      param = value;
    } else if (option == "--wait") {
      char* end = nullptr;
      const long seconds = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || seconds < 0 || seconds > 3600) return Usage("--wait takes 0 to 3600 seconds");
      waitSeconds = static_cast<int>(seconds);
    } else {
      return Usage("unknown option " + option);
    }
  }
  if (writes.empty() && command.empty()) return Usage("nothing to do");

  CZTExternalConfig items;
  for (const auto& [name, value] : writes) {
    if (!Write(items, name, value)) return 1;
  }
  std::printf("sdkcaller: %zu items written\n", writes.size());
  std::fflush(stdout);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
  HWND hub = WaitForHub(items, signedIn, deadline);
  if (!hub) {
    std::fprintf(stderr, "sdkcaller: no %s agentdesk window within %d s\n", signedIn ? "signed-in" : "", waitSeconds);
    return 1;
  }
  if (!command.empty()) {
    Json::Value text;
    text["command"] = command;
    text["param"] = param;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    if (!Write(items, "CommandParam", Json::writeString(writer, text))) return 1;
    if (!PostMessageW(hub, kSdkNotifyMessage, 0, 0)) {
      std::fprintf(stderr, "sdkcaller: the command could not be posted (error %lu)\n",
                   static_cast<unsigned long>(GetLastError()));
      return 1;
    }
    std::printf("sdkcaller: sent the command %s to agentdesk\n", command.c_str());
    std::fflush(stdout);
  }
  while (IsWindow(hub) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return 0;
}
