// One browser host for the test program, as the program has one: its display (Xvfb) and the
// browser wrapper live until the program's tests have run, when the wrapper is released. A released
// wrapper does not come back in the same process, so suites that run one after the other in one
// process share it instead of releasing it at their end. Shared by the test programs whose suites
// open page windows, with the program folder such a suite lays out and its wait for the pages.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "UIlib.h"
#include "dui_testing/UiDriver.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "testing/app_folder.h"
#include "testing/support.h"
#include "testing/xdisplay/x_display.h"
#include "ui/shell/CZTCEFWrapper.h"

namespace webchat_test {

// The display, started by the first suite that asks for it.
inline e2e::Xvfb& PageDisplay() {
  static e2e::Xvfb xvfb;
  return xvfb;
}

// After the program's last test, while everything it stands on is still there.
struct PageHostRelease : ::testing::Environment {
  void TearDown() override { CZTCEFWrapper::Release(); }
};
inline ::testing::Environment* const kPageHostRelease = ::testing::AddGlobalTestEnvironment(new PageHostRelease);

inline bool StartPageDisplay() {
  e2e::Xvfb& xvfb = PageDisplay();
  if (xvfb.display.empty() && !xvfb.start()) return false;
  setenv("DISPLAY", xvfb.display.c_str(), 1);
  return true;
}

// Runs this thread's messages (the wrapper's and the pages' windows) until cond holds or the
// limit passes.
inline bool PumpUntil(const std::function<bool()>& cond,
                      std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  return testing_support::WaitFor(
      [&] {
        dui_testing::UiDriver::Pump();
        return cond();
      },
      limit);
}

// The settings of a program whose pages and API share one webapisvc at this port.
inline std::string PageConfig(int port) {
  const std::string text = std::to_string(port);
  return "[main]\r\nCurrAddr=127.0.0.1\r\nCurrPort=" + text + "\r\nWebHost=127.0.0.1:" + text + "\r\n";
}

// The program folder "C:\app\" of a suite that shows pages: the browser host, the skin and the
// other files named, the config.ini text given (none when it is empty), and the settings,
// language, log and skin of the process read from there. A wrapper that an earlier suite of the
// program made before the host was installed found no host to start: it looks again now.
inline bool InstallPageProgram(const std::string& config, std::vector<std::string> files = {}) {
  const std::string app = foundation_test::AppFile("");
  std::error_code ec;
  for (const char* folder : {"/CefExternal", "/skin", "/log"}) std::filesystem::create_directories(app + folder, ec);
  files.insert(files.begin(), {"CefExternal/vistamere", "skin/skin.zip"});
  if (!testing_support::InstallPrograms(app, files)) return false;
  if (!config.empty()) testing_support::WriteFile(app + "/config.ini", config);
  SetModuleFolderForTest(L"C:\\app\\");
  CZTConfig::GetInstance().Load();
  CZTLanguage::GetInstance().LoadLanguage(L"None");
  CZTLog::GetInstance().Start(L"C:\\app\\log\\", true);
  DuiLib::CResourceStore::Instance().Reset();
  if (CZTCEFWrapper::Exists()) CZTCEFWrapper::Instance()->StartHost();
  return true;
}

}  // namespace webchat_test
