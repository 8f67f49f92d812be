// The appraisal window: the score table, the solved mark, the comment, and who hears of a
// confirmation.
#include <gtest/gtest.h>

#include "chat_fixture.h"
#include "ui/chat/CZTAppraiseDlg.h"
#include "ui/chat/CZTChatWindowsUI.h"

namespace chat_test {
namespace {

// Flattens each confirmation into one string, such as 5|thanks|S-1, so a test can compare score,
// comment and session in a single check.
struct AppraiseOwner : CZTAppraiseDlgCallback {
  std::vector<std::wstring> confirmed;
  void OnAppraiseConfirmed(const std::wstring& score, const std::wstring& comment, const std::wstring& sessionId) override {
    confirmed.push_back(score + L"|" + comment + L"|" + sessionId);
  }
};

class AppraiseTest : public ChatWindowTest {
 protected:
  // The caller does not own the dialog: it deletes itself once closed, so only its handle is
  // handed out. The owner is set before the window is created and may be null.
  UiWindow Open(int score, bool solved, const std::wstring& comment, AppraiseOwner* owner = nullptr) {
    auto* dialog = new CZTAppraiseDlg(L"客户甲", score, solved, true, false, comment, L"S-1");
    dialog->SetCallback(owner);
    dialog->CreateWithStyle(nullptr, L"");
    return UiWindow(dialog->GetHWND());
  }
};

TEST_F(AppraiseTest, TheScoreSelectsOptionsAndText) {
  struct Case {
    int score;
    bool bad, good, perfect, enabled;
    const wchar_t* tip;
  };
  // The options fill up from the left: 1 and 2 select the first, 3 and 4 the first two, 5 all
  // three. A score above the scale, here 7, is shown like 5, while zero and negative scores select
  // nothing, disable the options and leave the tip empty.
  const Case cases[] = {
      {7, true, true, true, true, L"非常满意(100分)"},  {5, true, true, true, true, L"非常满意(100分)"},
      {4, true, true, false, true, L"一般(80分)"},       {3, true, true, false, true, L"一般(80分)"},
      {2, true, false, false, true, L"不满意(不足60分)"}, {1, true, false, false, true, L"不满意(不足60分)"},
      {0, false, false, false, false, L""},              {-3, false, false, false, false, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    UiWindow ui = Open(c.score, true, L"");
    EXPECT_EQ(ui.Control(L"opt_bad").Selected(), c.bad);
    EXPECT_EQ(ui.Control(L"opt_good").Selected(), c.good);
    EXPECT_EQ(ui.Control(L"opt_perfect").Selected(), c.perfect);
    for (const wchar_t* option : {L"opt_bad", L"opt_good", L"opt_perfect"}) {
      EXPECT_EQ(ui.Control(option).Enabled(), c.enabled) << option;
    }
    EXPECT_EQ(ui.Control(L"label_tip").Text(), c.tip);
    EXPECT_EQ(ui.Control(L"text_tip").Text(), L"客户甲 对您的评价如下：");
    // Each case closes its window and lets the pending messages run before the next one is opened.
    ui.Close();
    UiDriver::Pump();
  }
}

TEST_F(AppraiseTest, SolvedMarkAndCommentAreShownReadOnly) {
  UiWindow unsolved = Open(4, false, L"");
  EXPECT_TRUE(unsolved.Control(L"opt_unsolve").Selected());
  EXPECT_FALSE(unsolved.Control(L"opt_solve").Selected());
  // An empty comment is replaced by a fixed sentence saying that the customer left none.
  EXPECT_EQ(unsolved.Control(L"RichEdit_comment").Text(), L"客户没有留下评述...");
  EXPECT_FALSE(unsolved.Control(L"RichEdit_comment").Enabled());
  // Typing is tried as well as the enabled state being read, so a box that only looked disabled
  // would be noticed.
  EXPECT_FALSE(unsolved.Control(L"RichEdit_comment").Type(L"x"));

  UiWindow solved = Open(4, true, L"很快就好了");
  EXPECT_TRUE(solved.Control(L"opt_solve").Selected());
  EXPECT_EQ(solved.Control(L"RichEdit_comment").Text(), L"很快就好了");
}

// Runs the same steps under two vendors. Both windows close on OK, but only ambervale's owner
// receives the confirmation, and its window hides the close button.
TEST_F(AppraiseTest, OnlyTheReportingVendorHearsOfTheConfirmation) {
  for (const char* vendor : {"7001", "ambervale"}) {
    SCOPED_TRACE(vendor);
    // The setting is written before Open, so that the dialog is built under this vendor.
    WriteConfig(std::string("[Main]\r\nvendorid=") + vendor + "\r\n");
    const bool reports = std::string(vendor) == "ambervale";
    AppraiseOwner owner;
    UiWindow ui = Open(5, true, L"thanks", &owner);
    EXPECT_EQ(ui.Control(L"closebtn").Visible(), !reports);
    ASSERT_TRUE(ui.Control(L"btn_ok").Click());
    EXPECT_FALSE(ui.Exists()) << "closed and deleted itself";
    EXPECT_EQ(owner.confirmed, reports ? std::vector<std::wstring>{L"5|thanks|S-1"} : std::vector<std::wstring>{});
  }
}

TEST_F(AppraiseTest, ASessionsAppraisalShowsItsValuesAndReportsItsSession) {
  WriteConfig("[Main]\r\nvendorid=ambervale\r\n");
  ZTAppraisal appraisal;
  appraisal.account = L"123456789";
  appraisal.title = L"客户乙";
  appraisal.score = 3;
  appraisal.solved = 0;
  appraisal.comment = L"还行";
  // The session id travels in extra and comes back as the last part of the confirmation, S-77.
  appraisal.extra = L"S-77";
  AppraiseOwner owner;
  CZTChatWindowsUI windows;
  ASSERT_TRUE(windows.ShowAppraiseDialog(&owner, appraisal, nullptr));
  // The dialog is looked up by its window class, since this test does not create it itself.
  UiWindow ui = UiDriver::FindWindow(L"CZTAppraiseDlg");
  ASSERT_TRUE(ui.Visible());
  EXPECT_EQ(ui.Control(L"text_tip").Text(), L"客户乙 对您的评价如下：");
  EXPECT_EQ(ui.Control(L"label_tip").Text(), L"一般(80分)");
  EXPECT_TRUE(ui.Control(L"opt_unsolve").Selected());
  ASSERT_TRUE(ui.Control(L"btn_ok").Click());
  EXPECT_EQ(owner.confirmed, std::vector<std::wstring>{L"3|还行|S-77"});
}

TEST_F(AppraiseTest, TheChatFrameIsMadeHiddenHiddenAgainAndClosed) {
  CZTChatWindowsUI windows;
  ASSERT_TRUE(windows.CreateChatFrame());
  ASSERT_NE(CZTSupportChatFrame::Instance(), nullptr);
  UiWindow frame = UiDriver::FindWindow(L"CZTSupportChatFrame");
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame.Title(), L"会话窗口");
  EXPECT_FALSE(frame.Visible());
  // With true the frame is only hidden and its window lives on; with false it is destroyed and
  // Instance() becomes null again.
  windows.CloseChatFrame(true);
  EXPECT_TRUE(frame.Exists());
  windows.CloseChatFrame(false);
  EXPECT_FALSE(frame.Exists());
  EXPECT_EQ(CZTSupportChatFrame::Instance(), nullptr);
}

}  // namespace
}  // namespace chat_test
