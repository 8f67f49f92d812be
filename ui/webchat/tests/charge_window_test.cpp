// The charge window through the test driver: the type list with the current type chosen, the
// price shown, a deduction refused above the balance and taken at the balance, asking to pay,
// closing without a choice, the deposit panel's checks of what the agent typed, a paid deposit
// added to the balance, the certification page; and the overdue tip's three answers.
#include <string>
#include <tuple>
#include <vector>

#include "session/CZTNotifyDatabase.h"
#include "ui/webchat/CZTOverdueTipDlg.h"
#include "ui/webchat/CZTSelectServiceTypeDlg.h"
#include "webchat_fixture.h"

namespace {

using dui_testing::UiDriver;
using dui_testing::UiWindow;

// Records what the charge window reports. It deletes the dialog in the final callback, so
// afterwards the tests may compare the kept pointer as an address but must not call through it.
struct ChargeOwner : CZTSelectServiceTypeDlgCallback {
  std::vector<std::wstring> deposits;
  std::vector<ZTServiceChargeInfo*> chosen;
  CZTSelectServiceTypeDlg* final = nullptr;
  void RequestDeposit(const std::wstring& amount, const std::wstring& coupon, const std::wstring& sum) override {
    // Joined into one string so that a single comparison covers amount, coupon and sum.
    deposits.push_back(amount + L"|" + coupon + L"|" + sum);
  }
  void OnServiceTypeChosen(ZTServiceChargeInfo* type) override { chosen.push_back(type); }
  void OnSelectServiceTypeDlgFinal(CZTSelectServiceTypeDlg* dialog) override {
    final = dialog;
    delete dialog;
  }
};

ZTServiceChargeInfo Type(const wchar_t* id, const wchar_t* name, const wchar_t* price) {
  ZTServiceChargeInfo type;
  type.id = id;
  type.name = name;
  type.priceText = price;
  return type;
}

// Holds the types and the owner that the dialog is given by address. Both must outlive it, and
// m_types must not be resized while it is open.
class ChargeWindowTest : public webchat_test::WindowTest {
 protected:
  // Gives an empty UiWindow when creation fails, which the callers' ASSERT_TRUE catches before
  // they touch a control.
  UiWindow Open(const std::wstring& balance, const std::wstring& current) {
    m_dialog = new CZTSelectServiceTypeDlg(false, &m_types, balance, current, L"星河科技", &m_owner);
    if (!m_dialog->CreateWithStyle(nullptr, L"")) return UiWindow();
    m_dialog->ShowWindow(true);
    UiDriver::Pump();
    return UiWindow(m_dialog->GetHWND());
  }
  static UiWindow Box() { return UiDriver::FindWindow(L"CZTMessageBoxDlg"); }
  // Empty when no box is open, so a search for an expected message fails instead of reaching into
  // a missing window.
  static std::wstring BoxText() {
    UiWindow box = Box();
    return box ? box.Control(L"text_message2").Text() : std::wstring();
  }
  static void CloseBox() {
    if (UiWindow box = Box()) box.Close();
    UiDriver::Pump();
  }

  // The prices are set around the balance of 30 in the first test: row 2 costs exactly that, row 3
  // costs more. Rows 1 and 2 share an id to show which of them is preselected.
  std::vector<ZTServiceChargeInfo> m_types = {Type(L"1", L"远程协助", L"0"), Type(L"2", L"上门服务", L"12.50"),
                                              Type(L"2", L"加急上门", L"30"), Type(L"3", L"年度维护", L"100")};
  ChargeOwner m_owner;
  CZTSelectServiceTypeDlg* m_dialog = nullptr;
};

TEST_F(ChargeWindowTest, TheTypesTheBalanceAndTheChoiceOfHowThePriceIsPaid) {
  UiWindow window = Open(L"30", L"2");
  ASSERT_TRUE(window);
  RECT rc = window.Rect();
  EXPECT_EQ(rc.right - rc.left, CZTSelectServiceTypeDlg::kWidth);
  EXPECT_EQ(rc.bottom - rc.top, CZTSelectServiceTypeDlg::kHeight);
  EXPECT_EQ(window.Control(L"edit_company").Text(), L"星河科技");
  EXPECT_EQ(window.Control(L"edit_servicecharge").Text(), L"30.00 元");
  EXPECT_EQ(window.Control(L"combo_servicelist").Rows(),
            (std::vector<std::wstring>{L"远程协助", L"上门服务", L"加急上门", L"年度维护"}));
  // Two types have the current id: the later one is chosen.
  EXPECT_EQ(window.Control(L"combo_servicelist").CurSel(), 2);
  EXPECT_TRUE(window.Control(L"option_askpay").Selected());
  EXPECT_NE(window.Control(L"text_tip2").Text().find(L"不会扣除"), std::wstring::npos);
  ASSERT_TRUE(window.Control(L"combo_servicelist").Select(3));
  // The price appears as its own text, "100", while the balance "30" was shown with two decimals.
  EXPECT_EQ(window.Control(L"edit_deductcharge").Text(), L"100 元");

  // Deducted from the balance: above it refused, the dialog stays; exactly the balance taken.
  ASSERT_TRUE(window.Control(L"option_deductfee").Click());
  EXPECT_NE(window.Control(L"text_tip2").Text().find(L"直接从服务费余额中扣除"), std::wstring::npos);
  ASSERT_TRUE(window.Control(L"btn_ok").Click());
  EXPECT_NE(BoxText().find(L"余额不足，无法扣费"), std::wstring::npos);
  EXPECT_TRUE(m_owner.chosen.empty());
  CloseBox();
  ASSERT_TRUE(window.Control(L"combo_servicelist").Select(2));
  ASSERT_TRUE(window.Control(L"btn_ok").Click());
  // Compares addresses: the dialog hands back the caller's own element, which tells row 2 from row
  // 1 although their ids are equal.
  ASSERT_EQ(m_owner.chosen, std::vector<ZTServiceChargeInfo*>{&m_types[2]});
  EXPECT_FALSE(m_types[2].onlinePay);
  // This is the balance as it was given to the window, not what remains after the price of 30.
  EXPECT_EQ(m_types[2].remainServiceCharge, L"30");
  UiDriver::Pump();
  ASSERT_EQ(m_owner.final, m_dialog) << "the owner deletes the dialog at its end";
  EXPECT_FALSE(window.Exists());

  // Asking the customer to pay takes any price; the close button chooses nothing.
  m_owner = ChargeOwner();
  window = Open(L"0", L"9");
  ASSERT_TRUE(window);
  EXPECT_EQ(window.Control(L"combo_servicelist").CurSel(), 0) << "no type has the id: the first";
  ASSERT_TRUE(window.Control(L"combo_servicelist").Select(3));
  ASSERT_TRUE(window.Control(L"btn_ok").Click());
  ASSERT_EQ(m_owner.chosen, std::vector<ZTServiceChargeInfo*>{&m_types[3]});
  // A price of 100 against a balance of 0 goes through because asking the customer to pay is the
  // preselected option.
  EXPECT_TRUE(m_types[3].onlinePay);
  m_owner = ChargeOwner();
  window = Open(L"5", L"1");
  ASSERT_TRUE(window.Control(L"closebtn").Click());
  // Closing still reports once, with a null type; an empty list would mean that no report came at
  // all.
  EXPECT_EQ(m_owner.chosen, std::vector<ZTServiceChargeInfo*>{nullptr});
  EXPECT_EQ(m_owner.final, m_dialog);
}

TEST_F(ChargeWindowTest, TheDepositPanelChecksWhatWasTypedAndAPaidDepositAddsToTheBalance) {
  UiWindow window = Open(L"10.5", L"1");
  ASSERT_TRUE(window);
  EXPECT_FALSE(window.Control(L"deposit").Visible());
  ASSERT_TRUE(window.Control(L"btn_getcharge").Click());
  ASSERT_TRUE(window.Control(L"deposit").Visible());
  // amount, coupon -> the message, or none and the request that goes out.
  const std::vector<std::tuple<std::wstring, std::wstring, std::wstring>> cases = {
      {L"", L"", L"充值金额只能为数字"},
      {L"-5", L"", L"充值金额只能为数字"},
      {L"12.ab", L"", L"请输入有效的充值金额"},  // no amount, though its digits come first
      {L"0.001", L"", L"请输入有效的充值金额"},
      {L"0", L"", L"请输入有效的充值金额"},
      {L"1e3", L"", L"充值金额只能为数字"},
      {L"20", L"x", L"优惠券只能为数字"},
      {L"20", L"1.234", L"优惠券只能为数字"},
      {L"0.01", L"", L""},
      {L"20", L"5.5", L""},
  };
  for (const auto& [amount, coupon, message] : cases) {
    SCOPED_TRACE(amount + L" / " + coupon);
    m_owner.deposits.clear();
    // A refused deposit leaves the panel open, an accepted one hides it, so only the case after an
    // accepted one has to open it again.
    if (!window.Control(L"deposit").Visible()) {
      ASSERT_TRUE(window.Control(L"btn_getcharge").Click());
    }
    window.Control(L"edit_money").get()->SetText(amount.c_str());
    window.Control(L"edit_quan").get()->SetText(coupon.c_str());
    ASSERT_TRUE(window.Control(L"btn_deposit_ok").Click());
    if (message.empty()) {
      EXPECT_FALSE(Box());
      EXPECT_EQ(m_owner.deposits.size(), 1u);
      EXPECT_FALSE(window.Control(L"deposit").Visible());
    } else {
      EXPECT_NE(BoxText().find(message), std::wstring::npos) << BoxText();
      EXPECT_TRUE(m_owner.deposits.empty());
      // The box has to go before the next case, or BoxText could read this message again.
      CloseBox();
    }
  }
  // Typed, the sum follows the amount and the coupon.
  m_owner.deposits.clear();
  ASSERT_TRUE(window.Control(L"btn_getcharge").Click());
  // Clears what the last case left, so that the typed characters make up the whole text.
  window.Control(L"edit_money").get()->SetText(L"");
  window.Control(L"edit_quan").get()->SetText(L"");
  ASSERT_TRUE(window.Control(L"edit_money").Type(L"20"));
  ASSERT_TRUE(window.Control(L"edit_quan").Type(L"5.5"));
  EXPECT_EQ(window.Control(L"edit_sum").Text(), L"25.50 元");
  ASSERT_TRUE(window.Control(L"btn_deposit_ok").Click());
  // Amount and coupon go out as typed, the sum with two decimals: 20 + 5.5 gives "25.50".
  EXPECT_EQ(m_owner.deposits, std::vector<std::wstring>{L"20|5.5|25.50"});
  EXPECT_FALSE(window.Control(L"deposit").Visible());

  // The customer paid: the balance grows; a malformed amount changes nothing.
  m_dialog->SetServiceCharge(L"5");
  EXPECT_EQ(window.Control(L"edit_servicecharge").Text(), L"15.50 元");
  EXPECT_EQ(m_dialog->GetBalance(), L"15.50");
  // "1e9" would pass a parser that takes exponents, and the last text is larger than a 64-bit
  // integer can hold.
  for (const wchar_t* bad : {L"-1", L"abc", L"1e9", L"99999999999999999999"}) m_dialog->SetServiceCharge(bad);
  EXPECT_EQ(m_dialog->GetBalance(), L"15.50");

  // The certification page of the vendor's site opens in the browser, and the window closes.
  std::vector<win32::testshell::ShellCall> opened;
  UiDriver::RecordShellCalls(&opened);
  ASSERT_TRUE(window.Control(L"btn_identify").Click());
  // Recording stops before the checks, because the recorder holds the address of a local vector
  // that a failed ASSERT would leave behind.
  UiDriver::RecordShellCalls(nullptr);
  ASSERT_FALSE(opened.empty());
  // The address may stand in the file or in the parameters of the call, so both are searched as
  // one text.
  EXPECT_NE((opened[0].file + opened[0].parameters).find(CZTSelectServiceTypeDlg::kCertificationPath),
            std::wstring::npos);
  UiDriver::Pump();
  EXPECT_EQ(m_owner.final, m_dialog);
  // Unlike the close button, which reports a null type, this way out makes no report of a choice.
  EXPECT_TRUE(m_owner.chosen.empty()) << "leaving for the certification chooses nothing";
}

// Only the part before the first point is examined, so "12.ab" and ".5" pass here; refusing them
// as amounts is left to a later check.
TEST(ChargeWindowText, NumericTextIsDigitsUpToTheFirstPoint) {
  for (const auto& [text, numeric] : std::vector<std::pair<std::wstring, bool>>{
           {L"", true}, {L"12", true}, {L"12.ab", true}, {L".5", true}, {L"1a", false}, {L"-1", false}, {L" 1", false}}) {
    EXPECT_EQ(CZTSelectServiceTypeDlg::IsNumericText(text), numeric) << std::string(text.begin(), text.end());
  }
  // MoneyText takes cents: 1550 is 15 whole units and 50 hundredths.
  EXPECT_EQ(CZTSelectServiceTypeDlg::MoneyText(1550), L"15.50 元");
  EXPECT_EQ(CZTSelectServiceTypeDlg::MoneyText(0), L"0.00 元");
}

// Keeps the answers in order and, unlike ChargeOwner, deletes nothing, since the tip removes
// itself.
struct TipOwner : CZTOverdueTipDlgCallback {
  std::vector<std::wstring> answers;
  void OnOverdueContinue() override { answers.push_back(L"continue"); }
  void OnOverduePayOnline() override { answers.push_back(L"pay"); }
  void OnOverdueClose() override { answers.push_back(L"close"); }
};

using OverdueTipTest = webchat_test::WindowTest;

// Each round opens a new tip with a new owner, because an answered tip is gone. Both ways of
// closing give the same answer.
TEST_F(OverdueTipTest, EachButtonReportsOnceAndTheTipGoes) {
  for (const auto& [button, answer] : std::vector<std::pair<std::wstring, std::wstring>>{
           {L"btn_continue", L"continue"}, {L"btn_payonline", L"pay"}, {L"btn_close", L"close"}, {L"closebtn", L"close"}}) {
    SCOPED_TRACE(button);
    TipOwner owner;
    auto* tip = new CZTOverdueTipDlg(&owner);  // deletes itself
    ASSERT_TRUE(tip->CreateWithStyle(nullptr, L""));
    tip->ShowWindow(true);
    UiDriver::Pump();
    UiWindow window(tip->GetHWND());
    ASSERT_TRUE(window.Control(button).Click());
    UiDriver::Pump();
    // Comparing the whole list also catches a second report, such as a close following the
    // button's own answer.
    EXPECT_EQ(owner.answers, std::vector<std::wstring>{answer});
    EXPECT_FALSE(UiDriver::FindWindow(L"CZTOverdueTipDlg"));
  }
}

}  // namespace
