// The support session's dialogs from the program's own windows: the connect-password dialog
// stays hidden until the session shows it and hands the password to the session, and the
// remote notice tells the session when the agent closes it and when it is gone.
#include <gtest/gtest.h>

#include "shell_fixture.h"
#include "ui/shell/CZTSupportDialogsUI.h"

namespace shell_test {
namespace {

struct SessionSide : CZTInputPasswordDlgOwner, CZTRemoteNotifyDlgOwner {
  std::vector<std::wstring> entered;
  int cancels = 0;
  int passwordFinals = 0;
  int noticeCloses = 0;
  int noticeFinals = 0;
  void OnPasswordEntered(const std::wstring& session, const std::wstring& password) override {
    entered.push_back(session + L"|" + password);
  }
  void OnPasswordCancelled() override { ++cancels; }
  void OnInputPasswordDlgFinalMessage() override { ++passwordFinals; }
  void OnRemoteNotifyClose() override { ++noticeCloses; }
  void OnRemoteNotifyFinal() override { ++noticeFinals; }
};

class SupportDialogsTest : public ShellTest {};

TEST_F(SupportDialogsTest, ThePasswordDialogShowsWhenAskedAndHandsOverThePassword) {
  SessionSide session;
  CZTSupportDialogsUI dialogs;
  CZTInputPasswordDlgInterface* dialog = dialogs.CreateInputPasswordDialog(&session, nullptr);
  ASSERT_NE(dialog, nullptr);
  UiWindow ui = UiDriver::FindWindow(L"CZTInputPwdDlg");
  ASSERT_TRUE(ui.Exists());
  EXPECT_FALSE(ui.Visible()) << "hidden until every announced request arrived";
  dialog->AddSession(L"PC", L"b", 0, L"Console", L"1");
  dialog->Show();
  EXPECT_TRUE(ui.Visible());
  EXPECT_TRUE(dialog->HasWindow());
  ASSERT_TRUE(ui.Control(L"edit_password").Type(L"s3cret"));
  ASSERT_TRUE(ui.Control(L"btn_ok").Click());
  EXPECT_EQ(session.entered, std::vector<std::wstring>{L"1|s3cret"});
  EXPECT_FALSE(ui.Exists());
  EXPECT_EQ(session.passwordFinals, 1) << "the session hears of the end once, and the go-between is gone";

  // Closed by the session: only the final message.
  dialog = dialogs.CreateInputPasswordDialog(&session, nullptr);
  ASSERT_NE(dialog, nullptr);
  UiWindow second = UiDriver::FindWindow(L"CZTInputPwdDlg");
  dialog->Close();
  UiDriver::Pump();
  EXPECT_FALSE(second.Exists());
  EXPECT_EQ(session.passwordFinals, 2);
  EXPECT_EQ(session.cancels, 0);
}

TEST_F(SupportDialogsTest, TheRemoteNoticeStartsAwayAndReportsItsCloseAndEnd) {
  SessionSide session;
  CZTSupportDialogsUI dialogs;
  CZTRemoteNotifyDlgInterface* notice = dialogs.CreateRemoteNotifyDialog(L"123456789_7", &session, nullptr);
  ASSERT_NE(notice, nullptr);
  UiWindow ui = UiDriver::FindWindow(L"CZRemoteTNotifyWindow");
  ASSERT_TRUE(ui.Exists());
  EXPECT_FALSE(notice->IsVisible());
  notice->ShowMessage(L"正在建立连接，请稍后...");
  EXPECT_TRUE(notice->IsVisible());
  ASSERT_TRUE(ui.Control(L"btn_close").Click());
  EXPECT_EQ(session.noticeCloses, 1);
  EXPECT_FALSE(notice->IsVisible());
  notice->Close();
  EXPECT_FALSE(ui.Exists());
  EXPECT_EQ(session.noticeFinals, 1);
}

}  // namespace
}  // namespace shell_test
