// The session's message boxes: a question's answer and its end reach the owner, which deletes
// the box; a notice deletes itself; a box whose owner goes first closes without a word.
#include <gtest/gtest.h>

#include "chat_fixture.h"
#include "ui/chat/CZTSessionWindowsUI.h"

namespace {

using chat_test::UiDriver;
using chat_test::UiWindow;

class BoxOwner : public CZTSessionMessageBoxCallback {
 public:
  std::vector<std::wstring> calls;
  void OnMessageBoxShown(int id) override { calls.push_back(L"shown " + std::to_wstring(id)); }
  void OnMessageBoxResult(int id, bool ok) override {
    calls.push_back(L"result " + std::to_wstring(id) + (ok ? L" yes" : L" no"));
  }
  void OnMessageBoxClosed(int id, CZTMessageBoxInterface* box) override {
    calls.push_back(L"closed " + std::to_wstring(id));
    delete box;
  }
};

class SessionWindowsTest : public chat_test::ChatWindowTest {
 protected:
  CZTSessionWindowsUI m_windows;
  BoxOwner m_owner;
};

TEST_F(SessionWindowsTest, QuestionsAnswerTheOwnerAndNoticesGoByThemselves) {
  CZTMessageBoxInterface* box = m_windows.CreateMessageBox(false, L"客户请求远程协助，是否同意？", L"远程协助", 1, 1,
                                                           42, &m_owner, nullptr);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->IsWindowOpen());
  UiWindow ui = UiDriver::FindWindow(L"CZTMessageBoxDlg");
  ASSERT_TRUE(ui);
  EXPECT_EQ(ui.Control(L"text_message1").Text(), L"客户请求远程协助，是否同意？");
  EXPECT_EQ(ui.Control(L"label_title").Text(), L"远程协助");
  ASSERT_TRUE(ui.Control(L"btn_ok").Click());
  UiDriver::Pump();
  EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{L"shown 42", L"result 42 yes", L"closed 42"}));

  // A notice: shown, closed by the user, never handed back.
  m_owner.calls.clear();
  ASSERT_NE(m_windows.CreateMessageBox(true, L"会话已结束", L"", 0, 0, 7, &m_owner, nullptr), nullptr);
  UiWindow notice = UiDriver::FindWindow(L"CZTMessageBoxDlg");
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice.Control(L"text_message2").Text(), L"会话已结束");
  ASSERT_TRUE(notice.Close());
  UiDriver::Pump();
  EXPECT_FALSE(notice.Exists());
  EXPECT_EQ(m_owner.calls, std::vector<std::wstring>{L"shown 7"});
}

TEST_F(SessionWindowsTest, ABoxWhoseOwnerGoesFirstClosesSilently) {
  CZTMessageBoxInterface* box = m_windows.CreateMessageBox(false, L"是否结束服务？", L"", 1, 1, 3, &m_owner, nullptr);
  ASSERT_NE(box, nullptr);
  const HWND window = UiDriver::FindWindow(L"CZTMessageBoxDlg").hwnd();
  delete box;
  UiDriver::Pump();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(m_owner.calls, std::vector<std::wstring>{L"shown 3"});
  // Close on a box closed by the user is harmless: the owner heard of its end once.
  box = m_windows.CreateMessageBox(false, L"x", L"", 1, 1, 4, &m_owner, nullptr);
  box->Close();
  UiDriver::Pump();
  EXPECT_EQ(m_owner.calls.back(), L"closed 4");
}

}  // namespace
