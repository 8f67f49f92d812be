// The small dialogs of the main window's lists and the chats: the waiting customer's details,
// the mass message, the session chooser, the new company, the company information, the CRM
// account and the new customer. Each is driven through its skin as the agent uses it.
#include <string>
#include <vector>

#include "foundation/encoding_helpers.h"
#include "ui/webchat/CZTAddCompanyDlg.h"
#include "ui/webchat/CZTCompanyInfoDlg.h"
#include "ui/webchat/CZTCrmVerificationDlg.h"
#include "ui/webchat/CZTGroupDialogs.h"
#include "ui/webchat/CZTMassMessageDlg.h"
#include "ui/webchat/CZTProblemDlg.h"
#include "ui/webchat/CZTSessionDlg.h"
#include "ui/webchat/tests/webchat_fixture.h"

namespace webchat_test {
namespace {

using dui_testing::UiControl;

// The text of the open message box, closing it; empty when none is open.
std::wstring TakeMessageBox() {
  // The text is taken before the box is closed, since the controls are gone afterwards. Pumping
  // lets the close finish, so that the next call does not find the same box again.
  UiWindow box = UiDriver::FindWindow(L"CZTMessageBoxDlg");
  if (!box) return L"";
  const std::wstring text = box.Dump();
  box.Close();
  UiDriver::Pump();
  return text;
}

bool Shows(const std::wstring& dump, const std::wstring& text) { return dump.find(text) != std::wstring::npos; }

// Creates the dialog without a parent and paints it once, because DuiLib gives controls their
// places while painting and a test needs them before it clicks. The returned UiWindow is made from
// the handle only; who deletes the dialog differs from test to test.
template <typename Dialog>
UiWindow Show(Dialog* dialog) {
  dialog->CreateWithStyle(nullptr, L"");
  dialog->ShowWindow(true);
  UiWindow ui(dialog->GetHWND());
  ui.Paint();
  return ui;
}

class SmallDialogsTest : public WindowTest {};

// Joins the four cancel arguments into one text so that their order is checked too, and keeps the
// dialog's pointer from the final call, which lets the test compare it and then delete the dialog
// itself.
struct ProblemOwner : CZTProblemDlgCallback {
  std::vector<std::wstring> cancels;
  std::vector<CZTProblemDlg*> finals;
  void CancelDispatch(const std::wstring& a, const std::wstring& b, const std::wstring& c,
                      const std::wstring& d) override {
    cancels.push_back(a + L"|" + b + L"|" + c + L"|" + d);
  }
  void OnProblemDlgFinal(CZTProblemDlg* dialog) override { finals.push_back(dialog); }
};

// The rows vary two choices. A target id switches the title to the dispatch wording and shows the
// cancel button. The custom information replaces the computer name when it is not empty: with
// exactly one colon only the part before it is shown, while "a:b:c" and "nocolon" are shown whole.
TEST_F(SmallDialogsTest, ProblemDialogShowsQueuedAndDispatchedCustomersAndCancelsADispatch) {
  struct Case {
    const wchar_t* target;
    const wchar_t* customInfo;
    const wchar_t* title;
    bool cancelButton;
    const wchar_t* computer;
  };
  const Case cases[] = {
      {L"", L"", L"123456789的排队信息", false, L"FRONT-PC"},
      {L"5002", L"前台:二楼", L"123456789的派单信息", true, L"前台"},
      {L"", L"a:b:c", L"123456789的排队信息", false, L"a:b:c"},
      {L"", L"nocolon", L"123456789的排队信息", false, L"nocolon"},
  };
  for (const Case& c : cases) {
    ProblemOwner owner;
    auto* dialog = new CZTProblemDlg(&owner);
    UiWindow ui = Show(dialog);
    ZTWaitUserInfo item;
    item.target_unique_id = c.target;
    item.custom_info = c.customInfo;
    item.computer_name = L"FRONT-PC";
    item.company_name = L"星河科技";
    item.contact_person = L"王先生";
    item.problem = L"打印机不能用";
    item.dispatch_support_id = L"5002";
    item.support_id = L"5001";
    // The last two arguments are not part of the item; they come back as the third and fourth part
    // of the cancel text, "5002|5001|123456789|proxy7".
    dialog->SetInfo(item, L"123456789", L"proxy7");
    EXPECT_EQ(ui.Control(L"label_title").Text(), c.title);
    EXPECT_EQ(ui.Control(L"btn_cancel_dispatch").Visible(), c.cancelButton);
    EXPECT_EQ(ui.Control(L"text_computer").Text(), c.computer);
    EXPECT_EQ(ui.Control(L"text_computer").ToolTip(), c.computer);
    EXPECT_EQ(ui.Control(L"text_company").Text(), L"星河科技");
    EXPECT_EQ(ui.Control(L"text_problem").Text(), L"打印机不能用");
    // Two service times are no answer; three show the second and third decoded.
    dialog->SetServiceTimes({L"x", WStrToBase64(L"2026-01-01")});
    EXPECT_EQ(ui.Control(L"service_start").Text(), L"");
    dialog->SetServiceTimes({L"x", WStrToBase64(L"2026-01-01"), WStrToBase64(L"2026-12-31")});
    EXPECT_EQ(ui.Control(L"service_start").Text(), L"2026-01-01");
    EXPECT_EQ(ui.Control(L"service_end").Text(), L"2026-12-31");
    if (c.cancelButton) {
      // Cancelling the dispatch also closes the dialog, so this branch does not close it, unlike
      // the other one.
      ASSERT_TRUE(ui.Control(L"btn_cancel_dispatch").Click());
      UiDriver::Pump();
      EXPECT_EQ(owner.cancels, (std::vector<std::wstring>{L"5002|5001|123456789|proxy7"}));
      EXPECT_FALSE(ui.Exists());
    } else {
      ui.Close();
      UiDriver::Pump();
    }
    // Exactly one final call with this very dialog is required before the delete; the dialog does
    // not delete itself.
    ASSERT_EQ(owner.finals, (std::vector<CZTProblemDlg*>{dialog}));
    delete dialog;
  }
}

// Deletes the dialog in its final call, so a test must not use its dialog pointer once the message
// has been sent and the queue pumped.
struct MassOwner : CZTMassMessageDlgCallback {
  std::vector<std::wstring> sent;
  int finals = 0;
  void OnMassMessage(const std::wstring& text) override { sent.push_back(text); }
  void OnMassMessageDlgFinal(CZTMassMessageDlg* dialog) override {
    ++finals;
    delete dialog;
  }
};

TEST_F(SmallDialogsTest, MassMessageGoesOutAsTypedEvenEmptyAndSitsBesideTheCursor) {
  const int screen = GetSystemMetrics(SM_CXFULLSCREEN);
  {
    MassOwner owner;
    auto* dialog = new CZTMassMessageDlg(&owner);
    UiWindow ui = Show(dialog);
    dialog->PlaceNear(100, 300);
    RECT rc = ui.Rect();
    // The window opens 20 pixels to the right of the given point and 5 above it: 100 becomes 120
    // and 300 becomes 295.
    EXPECT_EQ(rc.left, 120);
    EXPECT_EQ(rc.top, 295);
    EXPECT_EQ(rc.right - rc.left, 280);
    EXPECT_EQ(rc.bottom - rc.top, 200);
    // Near the right edge the window keeps inside the screen.
    dialog->PlaceNear(screen - 100, 300);
    // Unlimited, the left edge would be screen - 80 and the 280 wide window would reach 200 pixels
    // past the edge; it is moved back until its right side meets the screen's.
    EXPECT_EQ(ui.Rect().left, screen - 280);
    // The edit is emptied first, so that what goes out is known. An empty text is still sent, as
    // one message, and is not refused.
    ui.Control(L"edit_message").get()->SetText(L"");
    ASSERT_TRUE(ui.Control(L"btn_send").Click());
    UiDriver::Pump();
    EXPECT_EQ(owner.sent, (std::vector<std::wstring>{L""}));
    EXPECT_EQ(owner.finals, 1);
  }
  {
    MassOwner owner;
    auto* dialog = new CZTMassMessageDlg(&owner);
    UiWindow ui = Show(dialog);
    ui.Control(L"edit_message").get()->SetText(L"");
    ASSERT_TRUE(ui.Control(L"edit_message").Type(L"请稍等 "));
    // Return sends just as the button does, and the blank at the end of the typed text is kept.
    ASSERT_TRUE(ui.Key(VK_RETURN));
    UiDriver::Pump();
    EXPECT_EQ(owner.sent, (std::vector<std::wstring>{L"请稍等 "}));
    EXPECT_EQ(owner.finals, 1);
  }
}

// Takes the id by value, so the text stays good even after the dialog that passed it has deleted
// itself.
struct SessionOwner : CZTSessionDlgCallback {
  std::vector<std::wstring> chosen;
  void OnSessionChosen(std::wstring id) override { chosen.push_back(id); }
};

// The rows follow the map's key order, so ids 1, 3 and 5 become rows 0, 1 and 2. The states 0 and
// 4 have words of their own, and 2 falls to the text for an unknown state.
TEST_F(SmallDialogsTest, SessionChooserListsTheSessionsPreselectsTheCurrentAndPassesTheClickedId) {
  std::map<std::wstring, ZTSessionInfo> sessions;
  sessions[L"1"] = ZTSessionInfo{L"1", L"Console", 0, L"alice", L"PC1"};
  sessions[L"3"] = ZTSessionInfo{L"3", L"RDP-Tcp#2", 4, L"bob", L"LAPTOP"};
  sessions[L"5"] = ZTSessionInfo{L"5", L"RDP-Tcp#3", 2, L"carol", L"TAB"};
  sessions[L"x"] = ZTSessionInfo{L"x", L"bad", 0, L"mallory", L""};
  SessionOwner owner;
  auto* dialog = new CZTSessionDlg(sessions, L"3", &owner);
  UiWindow ui = Show(dialog);
  auto* list = ui.Control(L"list_session").as<DuiLib::CListUI>(L"List");
  ASSERT_NE(list, nullptr);
  // A session id that is no number is not offered.
  ASSERT_EQ(list->GetCount(), 3);
  const std::wstring states[] = {L"活动的", L"断开的", L"未知"};
  const std::wstring users[] = {L"alice", L"bob", L"carol"};
  for (int i = 0; i < 3; ++i) {
    UiControl row(list->GetItemAt(i), ui.hwnd());
    EXPECT_EQ(row.Child(L"text_state").Text(), states[i]);
    EXPECT_EQ(row.Child(L"text_user").Text(), users[i]);
    // The dialog was given the current id 3, which is row 1; no other row may be selected.
    EXPECT_EQ(row.Selected(), i == 1);
  }
  EXPECT_EQ(UiControl(list->GetItemAt(0), ui.hwnd()).Child(L"text_session").Text(), L"Console");
  // Preselecting a row must not count as a choice; only the click below reports an id.
  EXPECT_TRUE(owner.chosen.empty());
  ASSERT_TRUE(UiControl(list->GetItemAt(2), ui.hwnd()).Click());
  UiDriver::Pump();
  EXPECT_EQ(owner.chosen, (std::vector<std::wstring>{L"5"}));
  EXPECT_FALSE(ui.Exists());  // and the dialog deleted itself
}

// Follows the choice through both dialogs: the button opens the chooser, a click on a row there
// closes the loop, and the password dialog shows the session it got back.
TEST_F(SmallDialogsTest, PasswordDialogsChangeButtonOpensTheSessionChooser) {
  struct PasswordOwner : CZTInputPasswordDlgCallback {
    void OnPasswordEntered(const std::wstring&, const std::wstring&, const std::wstring&) override {}
    void OnPasswordCancelled() override {}
    void OnPasswordDlgClosed(CZTInputPasswordDlg*) override {}
  } owner;
  // The password dialog reaches its chooser through a hook that belongs to the class, so it must
  // be registered before the button is clicked.
  CZTSessionDlg::RegisterChooser();
  auto* password = new CZTInputPasswordDlg(false, false, L"123456789", &owner);
  UiWindow ui = Show(password);
  password->AddSession(L"PC1", L"alice", 0, L"Console", L"1");
  password->AddSession(L"LAPTOP", L"bob", 4, L"RDP-Tcp#2", L"3");
  ui.Paint();
  ASSERT_TRUE(ui.Control(L"btn_change").Click());
  UiDriver::Pump();
  UiWindow chooser = UiDriver::FindWindow(L"CZTSessionDlg");
  ASSERT_TRUE(chooser);
  auto* list = chooser.Control(L"list_session").as<DuiLib::CListUI>(L"List");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 2);
  // No session was chosen yet, so the one added first is the current one.
  EXPECT_TRUE(UiControl(list->GetItemAt(0), chooser.hwnd()).Selected());
  // This window was opened by the dialog and not by Show, so it needs its own paint before a row
  // can be clicked.
  chooser.Paint();
  ASSERT_TRUE(UiControl(list->GetItemAt(1), chooser.hwnd()).Click());
  UiDriver::Pump();
  EXPECT_EQ(password->GetChosenSessionId(), L"3");
  // The label is built from the user and the session id, here bob and 3.
  EXPECT_EQ(ui.Control(L"text_session").Text(), L"bob(3)");
  // The hook outlives this test's dialog, so it is taken out again to keep later tests
  // independent.
  CZTInputPasswordDlg::SetSessionChooser(nullptr);
  ui.Close();
  UiDriver::Pump();
  delete password;
}

// Puts the name and the choice of who sees the company into one text, so that both are compared
// together.
struct CompanyOwner : CZTAddCompanyDlgCallback {
  std::vector<std::wstring> added;
  int finals = 0;
  void OnAddCompanyDlgFinal(CZTAddCompanyDlg*) override { ++finals; }
  void AddCompany(const std::wstring& name, bool all) override { added.push_back(name + (all ? L"|all" : L"|own")); }
};

TEST_F(SmallDialogsTest, NewCompanyRefusesTakenAndBlankNamesAndPassesTheNameAndWhoSeesIt) {
  CompanyOwner owner;
  auto* dialog = new CZTAddCompanyDlg(false, {{L"7", L"星河科技"}, {L"8", L"东方电子"}}, &owner);
  UiWindow ui = Show(dialog);
  EXPECT_FALSE(ui.Control(L"text_tip").Visible());
  // The name is checked while it is typed: a taken one shows the tip and disables both buttons at
  // once, without a click on OK.
  ASSERT_TRUE(ui.Control(L"edit_company").Type(L"星河科技"));
  EXPECT_TRUE(ui.Control(L"text_tip").Visible());
  EXPECT_FALSE(ui.Control(L"btn_ok").Enabled());
  EXPECT_FALSE(ui.Control(L"btn_cancel").Enabled());
  // Typing adds to what is there, so the name is now the taken one followed by 2, which is free.
  ASSERT_TRUE(ui.Control(L"edit_company").Type(L"2"));
  EXPECT_FALSE(ui.Control(L"text_tip").Visible());
  EXPECT_TRUE(ui.Control(L"btn_ok").Enabled());
  // Blanks only: the message, and the dialog stays.
  ui.Control(L"edit_company").get()->SetText(L"");
  ASSERT_TRUE(ui.Control(L"edit_company").Type(L"   "));
  // Blanks pass the check made while typing, so the button is enabled; they are refused only at
  // the click.
  ASSERT_TRUE(ui.Control(L"btn_ok").Click());
  UiDriver::Pump();
  EXPECT_TRUE(Shows(TakeMessageBox(), L"请输入有效的公司名称"));
  EXPECT_TRUE(ui.Exists());
  EXPECT_TRUE(owner.added.empty());
  ui.Control(L"edit_company").get()->SetText(L"");
  ASSERT_TRUE(ui.Control(L"edit_company").Type(L" 南方 "));
  // The option starts selected, so one click turns it off and the owner gets "|own". The blanks
  // around the name reach the owner untrimmed.
  ASSERT_TRUE(ui.Control(L"opt_all").Click());  // no longer for everyone
  ASSERT_TRUE(ui.Control(L"btn_ok").Click());
  UiDriver::Pump();
  EXPECT_EQ(owner.added, (std::vector<std::wstring>{L" 南方 |own"}));
  EXPECT_EQ(owner.finals, 1);
  delete dialog;
}

TEST_F(SmallDialogsTest, CompanyInformationTakesOnlyThreeTexts) {
  struct Owner : CZTCompanyInfoDlgCallback {
    int closed = 0;
    void OnCompanyInfoDlgClosed(CZTCompanyInfoDlg*) override { ++closed; }
  } owner;
  auto* dialog = new CZTCompanyInfoDlg(&owner);
  UiWindow ui = Show(dialog);
  // Two texts are too few, and the fields stay empty instead of being filled in part.
  dialog->SetCompanyInfo({WStrToBase64(L"星河科技"), WStrToBase64(L"2026-01-01")});
  EXPECT_EQ(ui.Control(L"edit_company").Text(), L"");
  dialog->SetCompanyInfo({WStrToBase64(L"星河科技"), WStrToBase64(L"2026-01-01"), WStrToBase64(L"2027-01-01")});
  EXPECT_EQ(ui.Control(L"edit_company").Text(), L"星河科技");
  EXPECT_EQ(ui.Control(L"edit_start").Text(), L"2026-01-01");
  EXPECT_EQ(ui.Control(L"edit_end").Text(), L"2027-01-01");
  ui.Close();
  UiDriver::Pump();
  EXPECT_EQ(owner.closed, 1);
  delete dialog;
}

// The fields are checked in order, user name first, so the click with both empty complains only
// about the name. Neither refusal closes the dialog or calls the owner.
TEST_F(SmallDialogsTest, CrmAccountNeedsBothFieldsAndPassesOnlyThePasswordsDigest) {
  struct Owner : CZTCrmVerificationDlgCallBack {
    std::vector<std::wstring> entered;
    int closed = 0;
    void OnCrmVerificationDlgClosed() override { ++closed; }
    void OnCrmAccountEntered(const std::wstring& user, const std::wstring& digest) override {
      entered.push_back(user + L"|" + digest);
    }
  } owner;
  auto* dialog = new CZTCrmVerificationDlg(&owner);
  UiWindow ui = Show(dialog);
  ASSERT_TRUE(ui.Control(L"btn_save").Click());
  EXPECT_TRUE(Shows(TakeMessageBox(), L"用户名不能为空"));
  ASSERT_TRUE(ui.Control(L"edit_username").Type(L"crm.agent"));
  ASSERT_TRUE(ui.Control(L"btn_save").Click());
  EXPECT_TRUE(Shows(TakeMessageBox(), L"密码不能为空"));
  EXPECT_TRUE(owner.entered.empty());
  ASSERT_TRUE(ui.Control(L"edit_password").Type(L"secret"));
  // The third click is the first with both fields filled: it reports once and closes the dialog.
  // What the owner gets is the digest in lower-case hex.
  ASSERT_TRUE(ui.Control(L"btn_save").Click());
  UiDriver::Pump();
  // MD5 of "secret".
  EXPECT_EQ(owner.entered, (std::vector<std::wstring>{L"crm.agent|5ebe2294ecd0e0f08eab7690d2a6ee69"}));
  EXPECT_EQ(owner.closed, 1);
  delete dialog;
}

// Length is checked before content: "1234567a" has 8 characters and gets the message about nine
// places, while "12345678a" has nine and gets the one about digits. Ten digits fail on length
// again.
TEST_F(SmallDialogsTest, NewCustomerNeedsNineDigits) {
  struct Owner : CZTAddUserDlgCallback {
    std::vector<std::wstring> added;
    void OnAddCustomer(const std::wstring& id, const std::wstring& computer, const std::wstring& contact,
                       const std::wstring& phone) override {
      added.push_back(id + L"|" + computer + L"|" + contact + L"|" + phone);
    }
  };
  struct Case {
    const wchar_t* id;
    const wchar_t* message;  // null: accepted
  };
  const Case cases[] = {{L"12345678", L"请输入9位ID"},
                        {L"1234567a", L"请输入9位ID"},
                        {L"12345678a", L"请输入9位全数字的客户ID"},
                        {L"1234567890", L"请输入9位ID"},
                        {L"123456789", nullptr}};
  for (const Case& c : cases) {
    Owner owner;
    auto* dialog = new CZTAddUserDlg(&owner);
    UiWindow ui = Show(dialog);
    ASSERT_TRUE(ui.Control(L"edit_ID").Type(c.id));
    ASSERT_TRUE(ui.Control(L"edit_contacter").Type(L"王"));
    ASSERT_TRUE(ui.Control(L"btn_save").Click());
    UiDriver::Pump();
    if (c.message) {
      EXPECT_TRUE(Shows(TakeMessageBox(), c.message)) << c.id;
      EXPECT_TRUE(owner.added.empty());
      ASSERT_TRUE(ui.Exists());
      ui.Close();
      UiDriver::Pump();
    } else {
      // The computer and phone fields were left alone and are passed as empty texts; neither is
      // required.
      EXPECT_EQ(owner.added, (std::vector<std::wstring>{L"123456789||王|"}));
      EXPECT_FALSE(ui.Exists());
    }
  }
}

}  // namespace
}  // namespace webchat_test
