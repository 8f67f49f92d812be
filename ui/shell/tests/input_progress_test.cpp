// The one-line input and the progress window.
#include <gtest/gtest.h>

#include "shell_fixture.h"
#include "ui/shell/CZTProgressDlg.h"
#include "ui/shell/CZTSingleInputDlg.h"

namespace shell_test {
namespace {

// Drives the one-line input window and the progress window through their controls and a stepped
// clock, then compares what their owners were told. Each input case builds a window with a
// recording owner, performs one action and reads back the texts and close reports. The progress
// tests share a maker that hands out the window hidden, so it is SetText that brings it up and
// starts the bar.
struct InputOwner : CZTSingleInputDlgCallback {
  std::vector<std::wstring> texts;
  std::vector<CZTSingleInputDlg*> closed;
  void OnInputText(const std::wstring& text) override { texts.push_back(text); }
  void OnInputClosed(CZTSingleInputDlg* window) override { closed.push_back(window); }
};

class InputTest : public ShellTest {};

TEST_F(InputTest, OkAndEnterReportTheTextCancelAndEscDoNot) {
  struct Case {
    const wchar_t* action;  // a button, or "enter" / "esc"
    const wchar_t* typed;
    bool closes;
    std::vector<std::wstring> texts;
  };
  const Case cases[] = {
      {L"btn_ok", L"", true, {L"窗口A"}},          // unchanged: the initial text
      {L"enter", L"1", true, {L"窗口A1"}},
      {L"btn_cancel", L"xyz", true, {}},
      {L"esc", L"", false, {}},
      {L"closebtn", L"", true, {}},
  };
  for (const Case& c : cases) {
    InputOwner owner;
    // The object outlives its window: the owner gets this same pointer in OnInputClosed, and the
    // test deletes it itself after the last check.
    auto* dialog = new CZTSingleInputDlg(L"窗口标识", L"请输入：", L"窗口A", false, &owner);
    dialog->CreateWithStyle(nullptr, L"");
    UiWindow ui(dialog->GetHWND());
    EXPECT_EQ(ui.Control(L"label_title").Text(), L"窗口标识");
    EXPECT_EQ(ui.Control(L"label_prompt").Text(), L"请输入：");
    // Typing adds to the initial text, so "1" on 窗口A gives 窗口A1. An empty string skips the step.
    if (*c.typed) {
      ASSERT_TRUE(ui.Control(L"edit_input").Type(c.typed));
    }
    std::wstring action = c.action;
    if (action == L"enter") {
      ui.Key(VK_RETURN);
    } else if (action == L"esc") {
      ui.Key(VK_ESCAPE);
    } else {
      ASSERT_TRUE(ui.Control(c.action).Click());
    }
    EXPECT_EQ(ui.Exists(), !c.closes) << Utf8(c.action);
    EXPECT_EQ(owner.texts, c.texts) << Utf8(c.action);
    // Esc leaves the window open, so it is closed here and every row reaches the same check for
    // exactly one close report.
    if (ui.Exists()) ui.Close();
    ASSERT_EQ(owner.closed.size(), 1u);
    EXPECT_EQ(owner.closed[0], dialog);
    delete dialog;
  }
}

struct ProgressOwner : CZTProgressDlgCallBack {
  int cancels = 0;
  void OnProgressCancel() override { ++cancels; }
};

class ProgressTest : public ShellTest {
 protected:
  CZTProgressDlg* MakeProgress(ProgressOwner* owner) {
    auto* progress = new CZTProgressDlg(owner);
    progress->Create();
    progress->ShowWindow(false);
    return progress;
  }
};

TEST_F(ProgressTest, TheBarRunsWhileShownAndHidesBehindACoverWindow) {
  ProgressOwner owner;
  CZTProgressDlg* progress = MakeProgress(&owner);
  UiWindow ui(progress->GetHWND());
  progress->SetText(L"正在登录，请稍候...");
  EXPECT_TRUE(progress->IsShown());
  EXPECT_EQ(ui.Control(L"text_message").Text(), L"正在登录，请稍候...");
  // The bar moves one step per 100 ms: 99 steps after SetText it stands at 99, and the next one
  // wraps it to 0.
  UiDriver::Advance(100 * 99);
  EXPECT_EQ(progress->GetProgressValue(), 99);
  UiDriver::Advance(100);
  EXPECT_EQ(progress->GetProgressValue(), 0);  // 0 to 99, then again
  EXPECT_EQ(ui.Control(L"progress").as<DuiLib::CProgressUI>(L"Progress")->GetValue(), 0);

  // A visible cover window hides the progress at the next step and keeps it hidden.
  UiWindow cover(CreateWindowExW(0, L"CZTProgressDlg", L"cover", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
  progress->AddCoverWindow(cover.hwnd());
  UiDriver::Advance(100);
  EXPECT_FALSE(progress->IsShown());
  // While the cover is visible, SetText still changes the label but does not bring the window
  // back.
  progress->SetText(L"正在连接...");
  EXPECT_FALSE(progress->IsShown());
  EXPECT_EQ(ui.Control(L"text_message").Text(), L"正在连接...");
  DestroyWindow(cover.hwnd());  // a gone cover no longer counts
  progress->SetText(L"正在连接...");
  EXPECT_TRUE(progress->IsShown());
  DestroyWindow(progress->GetHWND());
}

TEST_F(ProgressTest, CloseAfterHidesLaterUnlessTextComesInBetween) {
  ProgressOwner owner;
  CZTProgressDlg* progress = MakeProgress(&owner);
  progress->SetText(L"对方拒绝了连接");
  UiDriver::Advance(300);
  progress->CloseAfter(4500);
  // Read after CloseAfter, so any later step of the bar would show. The waits of 4499 and 1 ms pin
  // the hiding to the full 4500 ms.
  const int stoppedAt = progress->GetProgressValue();
  UiDriver::Advance(4499);
  EXPECT_TRUE(progress->IsShown());
  EXPECT_EQ(progress->GetProgressValue(), stoppedAt);  // the bar stopped at once
  UiDriver::Advance(1);
  EXPECT_FALSE(progress->IsShown());
  EXPECT_TRUE(IsWindow(progress->GetHWND()));  // hidden, not destroyed

  progress->SetText(L"again");
  progress->CloseAfter(4500);
  UiDriver::Advance(2000);
  // The new text comes 2000 ms into the 4500 ms delay. The clock then runs to 7000 ms, well past
  // the planned hiding, so a window still shown means the text called it off.
  progress->SetText(L"connected");
  UiDriver::Advance(5000);
  EXPECT_TRUE(progress->IsShown());
  EXPECT_GT(progress->GetProgressValue(), 0);
  DestroyWindow(progress->GetHWND());
}

TEST_F(ProgressTest, TheCloseButtonCancelsAndForgetsTheTarget) {
  ProgressOwner owner;
  CZTProgressDlg* progress = MakeProgress(&owner);
  // Name and number must both match: 3 is the target, 4 with the same name is not.
  progress->SetTarget(L"123456789", 3);
  EXPECT_TRUE(progress->IsForTarget(L"123456789", 3));
  EXPECT_FALSE(progress->IsForTarget(L"123456789", 4));
  progress->SetText(L"正在连接...");
  ASSERT_TRUE(UiWindow(progress->GetHWND()).Control(L"bt_close").Click());
  EXPECT_EQ(owner.cancels, 1);
  EXPECT_FALSE(progress->IsShown());
  EXPECT_EQ(progress->GetTargetName(), L"");
  EXPECT_FALSE(progress->IsForTarget(L"123456789", 3));
  progress->CenterOnScreen();
  RECT rc = UiWindow(progress->GetHWND()).Rect();
  // The centre of a 1920 x 1080 screen less 180 and 55, which gives 780 and 485.
  EXPECT_EQ(rc.left, 1920 / 2 - 180);
  EXPECT_EQ(rc.top, 1080 / 2 - 55);
  DestroyWindow(progress->GetHWND());
}

}  // namespace
}  // namespace shell_test
