// The screenshot tool from the chat window (the tool's stand-in as a real process): its command
// lines, its picture pasted into the input when it reports, the frame hidden while it runs and
// shown again when it ends, a tool that does not start reported, and the option menu.
#include <gtest/gtest.h>

#include "chat_dlg_fixture.h"
#include "foundation/CZTConfig.h"

namespace {

using chat_test::Shape;
using chat_test::UiDriver;

class NoteFrame : public IFrameChatWindow {
 public:
  std::vector<bool> shown;
  bool OnChildMessage(CZTWindowImplChildrenChat*, UINT, WPARAM, LPARAM) override { return true; }
  void ShakeChild(CZTWindowImplChildrenChat*) override {}
  void FlashChild(CZTWindowImplChildrenChat*) override {}
  void ShowChild(CZTWindowImplChildrenChat*) override {}
  void EnableChildClose(CZTWindowImplChildrenChat*) override {}
  void DisableChildClose(CZTWindowImplChildrenChat*) override {}
  void SetChildRemoteHead(CZTWindowImplChildrenChat*, bool) override {}
  void CloseChild(CZTWindowImplChildrenChat*) override {}
  bool HasSingleChild(CZTWindowImplChildrenChat*) override { return true; }
  void GetChildSize(int& width, int& height) override { width = 750, height = 570; }
  void ShowFrame(bool show) override { shown.push_back(show); }
  void SetChildTransferring(CZTWindowImplChildrenChat*, bool) override {}
  bool IsFrameZoomed() override { return false; }
  void SetChildTitle(CZTWindowImplChildrenChat*, const std::wstring&) override {}
};

class ScreenshotTest : public chat_test::ChatDlgTest {
 protected:
  bool WithFrame() const override { return false; }
  void TearDown() override {
    CZTConfig::GetInstance().SetHideChatDlg(false);
    chat_test::ChatDlgTest::TearDown();
  }
  // A click at that many pixels from the button's left edge; what it posted is left in the
  // queue when pump is false.
  void ClickButtonAt(int dx, bool pump = true) {
    const RECT button = m_ui.Control(L"btn_screenshots").Pos();
    const LPARAM point = MAKELPARAM(button.left + dx, (button.top + button.bottom) / 2);
    SendMessageW(m_ui.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageW(m_ui.hwnd(), WM_LBUTTONUP, 0, point);
    if (pump) UiDriver::Pump();
  }
  void ClickTool(bool pump = true) { ClickButtonAt(10, pump); }
  bool PumpUntil(const std::function<bool()>& cond) {
    return testing_support::WaitFor(
        [&] {
          UiDriver::Pump();
          return cond();
        },
        std::chrono::seconds(20), std::chrono::milliseconds(2));
  }
  NoteFrame m_frame;
};

TEST_F(ScreenshotTest, CommandLinesFollowTheWindowsVersion) {
  const std::wstring handle = std::to_wstring(reinterpret_cast<uintptr_t>(m_chat->GetHWND()));
  EXPECT_EQ(m_chat->ScreenshotCommandLine(6), L"\"C:\\app\\grabshot.exe\" -w=" + handle);
  EXPECT_EQ(m_chat->ScreenshotCommandLine(10), L"\"C:\\app\\tracepost.exe\" -Proxy=grabshot.exe  -w=" + handle)
      << "two blanks before -w=";
}

TEST_F(ScreenshotTest, TheToolsPictureLandsInTheInputAndTheHiddenFrameComesBack) {
  ASSERT_TRUE(testing_support::InstallPrograms(chat_test::AppFile(""), {"grabshot", "tracepost"}));
  CZTConfig::GetInstance().SetHideChatDlg(true);
  m_chat->SetFrame(&m_frame);
  // The tool may be done before this thread pumps again (its end is posted here): the frame
  // is looked at before that.
  ClickTool(false);
  EXPECT_EQ(m_frame.shown, std::vector<bool>{false}) << "hidden while the tool runs";
  ASSERT_TRUE(PumpUntil([&] { return Input()->GetObjectCount() == 1 && m_frame.shown.size() == 2; }))
      << Shape(Input()).size() << " " << m_frame.shown.size();
  EXPECT_EQ(m_frame.shown, (std::vector<bool>{false, true}));
  EXPECT_EQ(Shape(Input()), L"[p]");
}

// Installed under "C:\Program Files", the tool is the one that runs, not a "C:\Program" that
// an unquoted command line would name; the launcher starts the tool from there the same way.
TEST_F(ScreenshotTest, TheToolsRunFromAFolderWithBlanks) {
  const std::string root = foundation_test::NativeRoot();
  ASSERT_TRUE(testing_support::InstallPrograms(root + "/Program Files/app", {"grabshot", "tracepost"}));
  const std::string trap = root + "/Program";
  ASSERT_TRUE(testing_support::WriteFile(trap, "#!/bin/sh\necho \"$*\" > \"$(dirname \"$0\")/unquoted.txt\"\n"));
  std::filesystem::permissions(trap, std::filesystem::perms::owner_all);
  SetModuleFolderForTest(L"C:\\Program Files\\app\\");
  ClickTool();
  const bool pasted = PumpUntil([&] { return Input()->GetObjectCount() == 1; });
  SetModuleFolderForTest(L"C:\\app\\");
  EXPECT_TRUE(pasted) << testing_support::ReadFile(root + "/unquoted.txt");
  EXPECT_FALSE(std::filesystem::exists(root + "/unquoted.txt"));
}

TEST_F(ScreenshotTest, AToolThatDoesNotStartIsReportedAndHidesNothing) {
  CZTConfig::GetInstance().SetHideChatDlg(true);
  m_chat->SetFrame(&m_frame);
  ClickTool();
  EXPECT_TRUE(m_frame.shown.empty());
  EXPECT_NE(std::wstring(Show()->GetText()).find(L"截图工具无法启动"), std::wstring::npos);

  // The right part of the button opens the option menu, which switches the setting.
  ClickButtonAt(30);
  chat_test::UiWindow menu = UiDriver::FindWindow(L"CZTMenuDlg");
  ASSERT_TRUE(menu);
  m_chat->OnMenuItemClick(CZTChatDlg::kScreenshotMenu, 0);
  EXPECT_FALSE(CZTConfig::GetInstance().IsHideChatDlg());
  DestroyWindow(menu.hwnd());
}

}  // namespace
