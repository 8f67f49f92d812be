// A private program folder "C:\app\" with the packed skin, a test language and config.ini, the
// shell's calls recorded, and the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "dui_testing/UiDriver.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/file_helpers.h"
#include "testing/app_folder.h"
#include "testing/support.h"
#include "platform/win32/standin/testscreen.h"
#include "platform/win32/standin/testshell.h"

namespace shell_test {

using dui_testing::UiDriver;
using dui_testing::UiControl;
using dui_testing::UiWindow;
using foundation_test::AppFile;

inline std::string Utf8(const std::wstring& text) {
  std::string out;
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  out.resize(static_cast<size_t>(size));
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// A language file as the program reads it: UTF-16LE with its mark.
inline void WriteLanguage(const std::wstring& name, const std::wstring& text) {
  std::filesystem::create_directories(AppFile("language"));
  testing_support::WriteFile(AppFile("language/L_" + Utf8(name) + ".ini"),
                             "\xFF\xFE" + foundation_test::Utf16Le(text));
}

// The open message boxes, by their text (a notice's or a question's), oldest first.
inline std::vector<std::wstring> MessageBoxTexts() {
  std::vector<std::wstring> texts;
  for (DuiLib::CPaintManagerUI* manager : DuiLib::CPaintManagerUI::AllManagers()) {
    const HWND window = manager->GetPaintWindow();
    if (!window || !IsWindow(window) || UiWindow(window).ClassName() != L"CZTMessageBoxDlg") continue;
    const UiWindow box(window);
    const std::wstring notice = box.Control(L"text_message2").RawText();
    texts.push_back(notice.empty() ? box.Control(L"text_message1").RawText() : notice);
  }
  return texts;
}

inline void CloseMessageBoxes() {
  std::vector<HWND> boxes;
  for (DuiLib::CPaintManagerUI* manager : DuiLib::CPaintManagerUI::AllManagers()) {
    const HWND window = manager->GetPaintWindow();
    if (window && IsWindow(window) && UiWindow(window).ClassName() == L"CZTMessageBoxDlg") boxes.push_back(window);
  }
  for (HWND box : boxes) DestroyWindow(box);
  UiDriver::Pump();
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Listing a folder makes it the current one (as on Windows), and the folder of an earlier
    // test is gone: the programs a test starts need a current folder that exists.
    std::filesystem::current_path(foundation_test::NativeRoot());
    // The process log writes into the folder from any thread, and a worker of an earlier test may
    // still be writing its last line there: taken away until it is gone.
    ASSERT_TRUE(testing_support::WaitFor([] {
      std::error_code ec;
      std::filesystem::remove_all(AppFile(""), ec);
      return !ec;
    }, std::chrono::seconds(10)));
    std::filesystem::create_directories(AppFile("skin"));
    ASSERT_TRUE(testing_support::InstallPrograms(AppFile(""), {"skin/skin.zip"}));
    SetModuleFolderForTest(L"C:\\app\\");
    DuiLib::CResourceStore::Instance().Reset();  // the archive of an earlier test is gone
    CZTConfig::GetInstance().Load();
    // The external-control items are shared memory of the runtime folder, which outlives every
    // test: a program an earlier test killed may have left its run mode there.
    CZTConfig::GetInstance().SetSupportMode(L"");
    CZTLanguage::GetInstance().LoadLanguage(L"None");  // no texts: every window shows its defaults
    UiDriver::UseVirtualClock();
    win32::testshell::SetShellRecorder([this](const win32::testshell::ShellCall& call) {
      m_shell.push_back(call);
      return true;
    });
  }

  void TearDown() override {
    // Windows a test left open go before the next test's folder does.
    for (int i = 0; i < 100; ++i) {
      bool any = false;
      for (DuiLib::CPaintManagerUI* manager : DuiLib::CPaintManagerUI::AllManagers()) {
        if (manager->GetPaintWindow() && IsWindow(manager->GetPaintWindow())) {
          DestroyWindow(manager->GetPaintWindow());
          any = true;
          break;
        }
      }
      if (!any) break;
    }
    UiDriver::Pump();
    win32::testshell::SetShellRecorder(nullptr);
    win32::testscreen::ResetWorkArea();
    UiDriver::UseRealClock();
    SetModuleFolderForTest(L"");
  }

  void WriteConfig(const std::string& text) { testing_support::WriteFile(AppFile("config.ini"), text); CZTConfig::GetInstance().Load(); }
  void WriteSkinFile(const std::string& name, const std::string& text) { testing_support::WriteFile(AppFile("skin/" + name), text); }

  std::vector<win32::testshell::ShellCall> m_shell;
};

}  // namespace shell_test
