// The message box: countdown, answers by button, key and close button, the link tip, placement
// near the pointer and the owner's closed notice.
#include <gtest/gtest.h>

#include "shell_fixture.h"
#include "ui/shell/CZTMessageBoxDlg.h"
#include "ui/shell/ui_helpers.h"

namespace shell_test {
namespace {

// Drives message boxes through their controls, keys, timers and pointer position, then checks what
// the owner was told and whether the window is gone. Open() creates, centres and shows a box and
// pumps messages; its caller id, 7 by default, comes back in the owner's records. An answer and a
// closing are separate notices: some ways of closing give no answer at all. A box opened with
// deleteSelf may be gone once it closes, so tests read its handle beforehand, while a test that
// passes false deletes the box itself. Time moves only through UiDriver::Advance, which makes the
// countdown steps exact.
struct Owner : CZTMessageBoxDlgCallback {
  std::vector<std::pair<int, bool>> results;
  std::vector<int> closed;
  CZTMessageBoxDlg* closedBox = nullptr;
  void OnMessageBoxResult(int callerId, bool ok) override { results.emplace_back(callerId, ok); }
  void OnMessageBoxClosed(int callerId, CZTMessageBoxDlg* box) override {
    closed.push_back(callerId);
    closedBox = box;
  }
};

class MessageBoxTest : public ShellTest {
 protected:
  // The skin may be null for the box's default layout, and the owner may be null when no answer is
  // wanted. The box has to be created before it can be centred and shown, and the final pump
  // handles the messages this raises, so callers find a settled window.
  CZTMessageBoxDlg* Open(const wchar_t* skin, const std::wstring& text, bool ask, int countdown, Owner* owner,
                         bool deleteSelf = true, int callerId = 7) {
    auto* box = new CZTMessageBoxDlg(deleteSelf, skin, text, ask, countdown, callerId, owner);
    box->CreateWithStyle(nullptr, L"");
    box->CenterWindow();
    box->ShowWindow();
    UiDriver::Pump();
    return box;
  }
};

// The tip shows 3 at the start, 2 after one second and 1 after two; the third second gives the
// answer instead of showing 0.
TEST_F(MessageBoxTest, CountdownOfThreeCountsDownAndAnswersYesOnce) {
  Owner owner;
  CZTMessageBoxDlg* box = Open(nullptr, L"对方请求远程协助", false, 3, &owner);
  UiWindow ui(box->GetHWND());
  EXPECT_EQ(ui.Control(L"text_message2").Text(), L"对方请求远程协助");
  EXPECT_EQ(ui.Control(L"text_timetip").Text(), L"（本窗口3秒钟后自动消失）");
  EXPECT_TRUE(ui.Control(L"text_timetip").Visible());
  UiDriver::Advance(1000);
  EXPECT_EQ(ui.Control(L"text_timetip").Text(), L"（本窗口2秒钟后自动消失）");
  EXPECT_EQ(ui.Control(L"btn_ok").Text(), L"同意(2)");
  UiDriver::Advance(1000);
  EXPECT_EQ(ui.Control(L"text_timetip").Text(), L"（本窗口1秒钟后自动消失）");
  EXPECT_EQ(ui.Control(L"btn_ok").Text(), L"同意(1)");
  EXPECT_TRUE(owner.results.empty());
  // Taken before the last tick, because the box deletes itself on closing and its pointer must not
  // be used afterwards.
  HWND hwnd = box->GetHWND();
  UiDriver::Advance(1000);
  EXPECT_EQ(owner.results, (std::vector<std::pair<int, bool>>{{7, true}}));
  EXPECT_FALSE(IsWindow(hwnd));
  // Extra time shows that the countdown does not fire again after the answer.
  UiDriver::Advance(5000);
  EXPECT_EQ(owner.results.size(), 1u);
}

TEST_F(MessageBoxTest, NoCountdownHidesTheTipAndTheQuestionPageCountsDownHidden) {
  Owner owner;
  CZTMessageBoxDlg* box = Open(nullptr, L"notice", false, 0, &owner);
  UiWindow ui(box->GetHWND());
  EXPECT_FALSE(ui.Control(L"text_timetip").Visible());
  // A countdown of 0 means none: ten seconds pass without an answer or a closing.
  UiDriver::Advance(10000);
  EXPECT_TRUE(ui.Exists());
  EXPECT_TRUE(owner.results.empty());
  ui.Close();

  CZTMessageBoxDlg* ask = Open(nullptr, L"question", true, 2, &owner);
  UiWindow askUi(ask->GetHWND());
  // With ask set, page 0 of the switch is shown and the text goes to text_message1 instead of
  // text_message2.
  EXPECT_EQ(askUi.Control(L"switch").CurSel(), 0);
  EXPECT_EQ(askUi.Control(L"text_message1").Text(), L"question");
  EXPECT_FALSE(askUi.Control(L"text_timetip").Visible());
  // The tip is hidden on this page, yet the two seconds still run and end in a yes.
  UiDriver::Advance(2000);
  EXPECT_FALSE(askUi.Exists());
  // The first box was closed by the system menu: no answer; the question's countdown said yes.
  EXPECT_EQ(owner.results, (std::vector<std::pair<int, bool>>{{7, true}}));
}

TEST_F(MessageBoxTest, EveryAnswerPathReportsAsItShould) {
  // One layout with a button for each name the box reacts to, so that the table below can try them
  // without depending on which skin carries which button.
  WriteSkinFile("message_box_every.xml", R"(<Window size="400,200"><VerticalLayout>
      <Text name="text_message" height="40"/>
      <HorizontalLayout height="30">
        <Button name="btn_close"/><Button name="message_close"/><Button name="btn_cancel"/><Button name="btn_yes"/>
        <Button name="btn_ok"/><Button name="btn_open"/><Button name="btn_ignore"/><Button name="btn_close_all"/>
        <Button name="btn_close_current"/><Button name="closebtn"/>
      </HorizontalLayout></VerticalLayout></Window>)");
  struct Case {
    const wchar_t* button;  // null: a key
    int key;
    // An empty answer means that the box closes without calling OnMessageBoxResult, which differs
    // from answering false.
    std::optional<bool> answer;
  };
  const Case cases[] = {
      {L"btn_close", 0, false},        {L"message_close", 0, std::nullopt}, {L"btn_cancel", 0, false},
      {L"btn_yes", 0, true},           {L"btn_ok", 0, true},                {L"btn_open", 0, std::nullopt},
      {L"btn_ignore", 0, false},       {L"btn_close_all", 0, true},         {L"btn_close_current", 0, false},
      {L"closebtn", 0, false},         {nullptr, VK_RETURN, true},          {nullptr, VK_ESCAPE, false},
  };
  // Each row needs a fresh box and owner, since whichever way it is answered the box closes.
  for (const Case& c : cases) {
    Owner owner;
    CZTMessageBoxDlg* box = Open(L"message_box_every.xml", L"x", false, 0, &owner);
    UiWindow ui(box->GetHWND());
    if (c.button) {
      ASSERT_TRUE(ui.Control(c.button).Click()) << Utf8(c.button);
    } else {
      ui.Key(c.key);
    }
    EXPECT_FALSE(ui.Exists()) << (c.button ? Utf8(c.button) : std::to_string(c.key));
    if (c.answer) {
      EXPECT_EQ(owner.results, (std::vector<std::pair<int, bool>>{{7, *c.answer}}));
    } else {
      EXPECT_TRUE(owner.results.empty());
    }
  }
  // "btn_open" shows the crash-report folder.
  ASSERT_FALSE(m_shell.empty());
  // The recorder belongs to the fixture and keeps its calls across the rows, so the call made by
  // btn_open is still there after the loop.
  EXPECT_EQ(m_shell.back().file, L"explorer");
  EXPECT_EQ(m_shell.back().parameters, L"/select, \"C:\\app\\log_dump\\\"");
}

TEST_F(MessageBoxTest, TheLinkTipOpensItsAddressOnlyFromInside) {
  Owner owner;
  // Passing false for deleteSelf keeps the object valid after closing, so its address can be
  // compared with the one the owner received.
  CZTMessageBoxDlg* box = Open(L"message_box_msg.xml", L"", false, 0, &owner, false);
  box->SetLink(ZTMessageLink{L"42", L"如何开始远程协助？", L"http://help.test/q?id=42"});
  UiWindow ui(box->GetHWND());
  // The raw text holds the link and font markup, while Text() and the tooltip give the bare title.
  EXPECT_EQ(ui.Control(L"text_msg").RawText(), L"{a}{f 0}如何开始远程协助？{/f}{/a}");
  EXPECT_EQ(ui.Control(L"text_msg").Text(), L"如何开始远程协助？");
  EXPECT_EQ(ui.Control(L"text_msg").ToolTip(), L"如何开始远程协助？");
  RECT rc = ui.Control(L"text_msg").Pos();
  // A click exactly on the left edge does not count as inside the text; one pixel further right,
  // below, it does.
  UiDriver::Deliver(box->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rc.left, rc.top + 5));
  UiDriver::Deliver(box->GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(rc.left, rc.top + 5));
  UiDriver::Pump();
  EXPECT_TRUE(m_shell.empty());
  EXPECT_TRUE(ui.Exists());
  UiDriver::Deliver(box->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rc.left + 1, rc.top + 5));
  UiDriver::Deliver(box->GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(rc.left + 1, rc.top + 5));
  UiDriver::Pump();
  ASSERT_EQ(m_shell.size(), 1u);
  EXPECT_EQ(m_shell[0].file, L"chrome.exe");
  EXPECT_EQ(m_shell[0].parameters, L"\"http://help.test/q?id=42\"");
  // Following the link also closes the box and reports false, so the owner gets an answer as well
  // as the closed notice.
  EXPECT_EQ(owner.results, (std::vector<std::pair<int, bool>>{{7, false}}));
  EXPECT_FALSE(ui.Exists());
  EXPECT_EQ(owner.closed, std::vector<int>{7});
  EXPECT_EQ(owner.closedBox, box);
  delete box;
}

TEST_F(MessageBoxTest, AnEmptyAddressOpensNothing) {
  Owner owner;
  CZTMessageBoxDlg* box = Open(L"message_box_msg.xml", L"", false, 0, &owner);
  box->SetLink(ZTMessageLink{L"1", L"no address", L""});
  UiWindow ui(box->GetHWND());
  // Without an address the view button does nothing: no program starts, no answer is given and the
  // box stays open.
  ASSERT_TRUE(ui.Control(L"btn_view").Click());
  EXPECT_TRUE(ui.Exists());
  EXPECT_TRUE(owner.results.empty());
  EXPECT_TRUE(m_shell.empty());
  ui.Close();
}

TEST_F(MessageBoxTest, MoveNearCentresOnThePointerAndKeepsTheRightEdgeOnScreen) {
  const int full = GetSystemMetrics(SM_CXFULLSCREEN);
  struct Case {
    int x, y, left;
  };
  // The box is 280 wide, so it starts 140 left of the pointer: 500 - 140 = 360. At full - 10 it
  // would end 130 pixels beyond the screen and is pushed back to full - 280. The left side is not
  // held: 100 - 140 = -40. Its bottom sits at the pointer's y, so y 155 puts the top at 0.
  const Case cases[] = {{500, 400, 360}, {full - 10, 300, full - 280}, {100, 155, -40}};
  CZTMessageBoxDlg* box = Open(L"message_box_msg.xml", L"", false, 0, nullptr);
  for (const Case& c : cases) {
    box->MoveNear(c.x, c.y);
    RECT rc = UiWindow(box->GetHWND()).Rect();
    EXPECT_EQ(rc.left, c.left) << c.x;
    EXPECT_EQ(rc.right - rc.left, 280);
    EXPECT_EQ(rc.bottom, c.y);
    EXPECT_EQ(rc.bottom - rc.top, 155);
  }
  UiWindow(box->GetHWND()).Close();
}

TEST_F(MessageBoxTest, ThePointerTimerClosesSilentlyOnceThePointerLeaves) {
  Owner owner;
  CZTMessageBoxDlg* box = Open(L"message_box_msg.xml", L"", false, 0, &owner);
  RECT rc = UiWindow(box->GetHWND()).Rect();
  SetCursorPos(rc.left + 10, rc.top + 10);
  box->SetTimer(CZTMessageBoxDlg::kPointerTimer, 160);
  // Three ticks of 160 ms with the pointer inside leave the box open; the first tick after it has
  // left closes the box.
  UiDriver::Advance(480);
  EXPECT_TRUE(IsWindow(box->GetHWND()));
  SetCursorPos(rc.right + 5, rc.top + 10);
  HWND hwnd = box->GetHWND();
  UiDriver::Advance(160);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_TRUE(owner.results.empty());
}

TEST_F(MessageBoxTest, TheGroupQuestionAndTheCreationFunctions) {
  Owner owner;
  CZTMessageBoxDlg* group = Open(L"message_box_deletegroup.xml", L"组内的客户将移到默认分组", true, 0, &owner);
  UiWindow ui(group->GetHWND());
  EXPECT_EQ(ui.Control(L"text_notify2").Text(), L"组内的客户将移到默认分组");
  ASSERT_TRUE(ui.Control(L"btn_yes").Click());
  EXPECT_EQ(owner.results, (std::vector<std::pair<int, bool>>{{7, true}}));

  // A text far longer than the box still shows, whole, in the text control.
  std::wstring longText(5000, L'字');
  // There is no owner here, so the button can only be judged by the window closing.
  CZTMessageBoxDlg* box = CreateMessageBox(longText, nullptr, nullptr, 0);
  ASSERT_NE(box, nullptr);
  UiWindow notice(box->GetHWND());
  EXPECT_TRUE(notice.Visible());
  EXPECT_EQ(notice.Control(L"text_message2").RawText(), longText);
  notice.Control(L"btn_ok").Click();
  EXPECT_FALSE(notice.Exists());
}

}  // namespace
}  // namespace shell_test

namespace shell_test {
namespace {

TEST_F(MessageBoxTest, NoticeIsDrawnAsItsGoldenPicture) {
  Owner owner;
  CZTMessageBoxDlg* box = Open(nullptr, L"客户已结束本次服务。The customer ended the service.", false, 5, &owner);
  const std::string golden = std::string(AGENTDESK_SHELL_TESTDATA) + "/message_box.png";
  EXPECT_EQ(dui_testing::CompareWithGolden(box->GetHWND(), golden), "");
  // While the pictures are being rewritten there is nothing to compare against, so the
  // counter-check below is skipped.
  if (dui_testing::UpdatingGoldens()) return;
  // The tolerance takes font differences, not another notice.
  UiWindow notice(box->GetHWND());
  auto* pages = notice.Control(L"switch").as<DuiLib::CTabLayoutUI>(L"TabLayout");
  ASSERT_NE(pages, nullptr);
  pages->SelectItem(0);  // the question's page
  UiDriver::Pump();
  // Looks for the message about differing pixels, so a comparison that fails for another reason
  // does not pass as proof.
  EXPECT_NE(dui_testing::CompareWithGolden(box->GetHWND(), golden).find("of the pixels differ"), std::string::npos);
}

}  // namespace
}  // namespace shell_test
