// A private program folder "C:\app\" with the packed skin, no language texts, config.ini, the
// shell's calls recorded and the virtual clock, for the tests of the chat windows.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "dui_testing/UiDriver.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "platform/win32/standin/testshell.h"
#include "testing/app_folder.h"
#include "testing/support.h"

namespace chat_test {

using dui_testing::UiControl;
using dui_testing::UiDriver;
using dui_testing::UiWindow;
using foundation_test::AppFile;

// A fresh "C:\\app\\" with the packed skin and a log folder, and the process's settings, log,
// language and skin read from there. The process log writes into the folder from any thread, and
// a worker of an earlier test may still be writing its last line there: the old folder is taken
// away once it is gone.
inline bool ResetProgramFolder() {
  if (!testing_support::WaitFor([] {
        std::error_code ec;
        std::filesystem::remove_all(AppFile(""), ec);
        return !ec;
      }, std::chrono::seconds(10)))
    return false;
  std::filesystem::create_directories(AppFile("skin"));
  std::filesystem::create_directories(AppFile("log"));
  if (!testing_support::InstallPrograms(AppFile(""), {"skin/skin.zip"})) return false;
  SetModuleFolderForTest(L"C:\\app\\");
  CZTLog::GetInstance().Start(L"C:\\app\\log\\", true);
  DuiLib::CResourceStore::Instance().Reset();
  CZTConfig::GetInstance().Load();
  CZTLanguage::GetInstance().LoadLanguage(L"None");
  return true;
}

class ChatWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ResetProgramFolder());
    UiDriver::UseVirtualClock();
    UiDriver::RecordShellCalls(&m_shell);
  }

  void TearDown() override {
    // Windows a test left open go before the next test's folder does.
    for (int i = 0; i < 100; ++i) {
      HWND open = nullptr;
      for (DuiLib::CPaintManagerUI* manager : DuiLib::CPaintManagerUI::AllManagers()) {
        if (manager->GetPaintWindow() && IsWindow(manager->GetPaintWindow())) open = manager->GetPaintWindow();
      }
      if (!open) break;
      DestroyWindow(open);
    }
    UiDriver::Pump();
    UiDriver::RecordShellCalls(nullptr);
    UiDriver::UseRealClock();
    SetModuleFolderForTest(L"");
  }

  // Everything the log folder holds, as text.
  static std::wstring Log() {
    std::wstring text;
    for (const auto& entry : std::filesystem::directory_iterator(AppFile("log"))) {
      text += foundation_test::FromUtf16Le(testing_support::ReadFile(entry.path().string()));
    }
    return text;
  }

  void WriteConfig(const std::string& text) {
    testing_support::WriteFile(AppFile("config.ini"), text);
    CZTConfig::GetInstance().Load();
  }

  std::vector<win32::testshell::ShellCall> m_shell;
};

}  // namespace chat_test
