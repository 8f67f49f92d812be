// A viewer frame window in a private program folder with the packed skin, its host recording
// the session commands it sends, and helpers to run its messages.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dui_testing/UiDriver.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/file_helpers.h"
#include "platform/win32/standin/testcontrols.h"
#include "platform/win32/standin/testshell.h"
#include "testing/app_folder.h"
#include "testing/support.h"
#include "viewer/ui/CZTRemoteToolbar.h"
#include "viewer/ui/ViewerConfig.h"
#include "viewer/ui/ViewerWindow.h"

namespace viewer_frame_test {

using dui_testing::UiDriver;
using dui_testing::UiWindow;
using foundation_test::AppFile;

// Implements both interfaces the frame reports to, so Open passes the same object twice. Each call
// becomes one line of text, which lets a test compare it with a plain string.
class Host : public ViewerHost, public CZTViewerWindowCallback {
 public:
  void reopenRemoteView(const std::string& peerId, uint16_t index, const StringStorage& title) override {
    // For example "reopen 100000002 257 Customer A".
    commands.push_back(L"reopen " + std::wstring(peerId.begin(), peerId.end()) + L" " + std::to_wstring(index) + L" " +
                       title.getString());
  }
  void sendViewerCommand(const std::string&, uint16_t, const wchar_t* command, const wchar_t* parameter) override {
    // A null or empty parameter leaves the bare command, without a trailing space.
    commands.push_back(parameter != nullptr && *parameter ? std::wstring(command) + L" " + parameter : command);
  }
  void openPlaybackFile(const StringStorage* path) override { commands.push_back(L"play " + std::wstring(path->getString())); }
  std::vector<std::wstring> commands;
};

class ViewerFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    // Removes what the previous test left, such as a config.ini or a log.
    std::filesystem::remove_all(AppFile(""));
    std::filesystem::create_directories(AppFile("skin"));
    ASSERT_TRUE(testing_support::InstallPrograms(AppFile(""), {"skin/skin.zip"}));
    // Comes before the singletons below are loaded; they outlive a test and are set up afresh for
    // each one.
    SetModuleFolderForTest(L"C:\\app\\");
    DuiLib::CResourceStore::Instance().Reset();
    CZTConfig::GetInstance().Load();
    CZTLanguage::GetInstance().LoadLanguage(L"None");
  }
  void TearDown() override {
    // The handlers may hold references to locals of the finished test, so they go before the frame
    // is destroyed.
    win32::testcontrols::SetModalHandler(nullptr);
    win32::testshell::SetFileDialogAnswerer(nullptr);
    frame.reset();
    // Runs messages still queued, so none reach the next test.
    UiDriver::Pump();
    SetModuleFolderForTest(L"");
  }
  void Open(bool service = false, bool playback = false, bool mobile = false, Logger* logger = nullptr) {
    // Gives the host "customer" and port 5900 that a saved connection file shows.
    data.setHost(L"customer::5900");
    frame = std::make_unique<ViewerWindow>(&host, &data, &options, logger, service, playback, mobile, &host);
    frame->setTitleText(L"Customer A");
    frame->setPeer("100000002", 257);
    ASSERT_NE(frame->getHWnd(), nullptr);
    ASSERT_NE(frame->getRemoteToolbar(), nullptr);
  }
  // Looks the window up on each call, so it follows a reopened frame; Open must have run.
  UiWindow Toolbar() { return UiWindow(frame->getRemoteToolbar()->GetHWND()); }
  HWND ClassicBar() { return frame->getClassicToolbar()->getHWnd(); }
  std::wstring LastCommand() const { return host.commands.empty() ? L"" : host.commands.back(); }

  Host host;
  ConnectionData data;
  ConnectionConfig options;
  // Declared last and so destroyed first, while the host, data and options it points to still
  // exist.
  std::unique_ptr<ViewerWindow> frame;
};

}  // namespace viewer_frame_test
