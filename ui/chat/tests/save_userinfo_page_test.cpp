// The after-service window in page mode and its exchange with the customer's CRM: the page
// layout and its load, each page call as the bridge hands it over and what the window asks of its
// owner, the JSON texts the page gets back in order, and the CRM's contact replies, good, failed
// and malformed, in both modes.
#include <string>
#include <vector>

#include "chat_fixture.h"
#include "session/CZTClient.h"
#include "session/ZTConnectUserInfo.h"
#include "ui/chat/CZTSaveUserInfoDlg.h"
#include "ui/webchat/CZTWebUI.h"

namespace {

using chat_test::ChatWindowTest;
using dui_testing::UiDriver;
using dui_testing::UiWindow;

struct Owner : CZTSaveUserInfoDlgCallback {
  std::vector<std::wstring> calls;
  bool final = false;
  void Add(const std::wstring& call) { calls.push_back(call); }
  void SearchCompanyName(const std::wstring& text) override { Add(L"SearchCompanyName|" + text); }
  void AddUserCompanyName(const std::wstring& name, bool) override { Add(L"AddUserCompanyName|" + name); }
  void BindingUser(int, const std::wstring&, const std::wstring&) override { Add(L"BindingUser"); }
  void QueryMobile(const std::wstring& mobile) override { Add(L"QueryMobile|" + mobile); }
  void SaveContact(const std::wstring&, const std::wstring&, const std::wstring&, const std::wstring&,
                   const std::wstring&) override {
    Add(L"SaveContact");
  }
  void OnSaveUserInfo(const std::wstring& value) override { Add(L"OnSaveUserInfo|" + value); }
  void OnSaveUserInfoDlgFinalMessage() override { final = true; }
  std::wstring GetDefaultText() override { return L""; }
  void ShowPendingAppraisal() override {}
  void QueryMobileOnCrm(const std::wstring& mobile) override { Add(L"QueryMobileOnCrm|" + mobile); }
  void BindCrmContact(const std::wstring& companyId, const std::wstring& name, const std::wstring& mobile,
                      const std::wstring& remark, int value) override {
    Add(L"BindCrmContact|" + companyId + L"|" + name + L"|" + mobile + L"|" + remark + L"|" + std::to_wstring(value));
  }
  void SaveCrmContact(const std::wstring& companyId, const std::wstring& cid, const std::wstring& name,
                      const std::wstring& mobile, const std::wstring& remark) override {
    Add(L"SaveCrmContact|" + companyId + L"|" + cid + L"|" + name + L"|" + mobile + L"|" + remark);
  }
  void ReservedOperation() override {}
  void UpdateContactInfo(const std::wstring& a, const std::wstring& b, const std::wstring& c,
                         const std::wstring& d) override {
    Add(L"UpdateContactInfo|" + a + L"|" + b + L"|" + c + L"|" + d);
  }
  void TicketCreate() override { Add(L"TicketCreate"); }
  void RequestToken(int context) override { Add(L"RequestToken|" + std::to_wstring(context)); }
  void GetTicketRecent() override { Add(L"GetTicketRecent"); }
  void TicketReplyOnStart(const std::wstring& value) override { Add(L"TicketReplyOnStart|" + value); }
};

class SaveUserInfoPageTest : public ChatWindowTest {
 protected:
  void SetUp() override {
    ChatWindowTest::SetUp();
    m_self.login_name = L"alice";
    m_self.m_permissions[14] = true;  // CRM mode
    m_peer.SetAccount(L"123456789");
    m_record.problemDesc = L"printer offline";
  }
  void TearDown() override {
    delete m_window;
    ChatWindowTest::TearDown();
  }
  UiWindow Open(bool pageMode) {
    m_window = new CZTSaveUserInfoDlg(m_self, m_peer, m_record, false, pageMode, false, L"", L"", &m_owner);
    if (!m_window->CreateWithStyle(nullptr, L"")) return UiWindow();
    m_window->ShowWindow(true);
    UiDriver::Pump();
    return UiWindow(m_window->GetHWND());
  }
  // The texts the page got, in order, as the window logged them.
  static std::vector<std::wstring> PageTexts() {
    std::vector<std::wstring> texts;
    const std::wstring log = Log();
    const std::wstring mark = L"IE JsName: SetUserInfo param:";
    for (size_t at = log.find(mark); at != std::wstring::npos; at = log.find(mark, at + 1)) {
      const size_t start = at + mark.size();
      texts.push_back(log.substr(start, log.find_first_of(L"\r\n", start) - start));
    }
    return texts;
  }

  CZTClient m_self;
  CZTClient m_peer;
  ZTConnectUserInfo m_record;
  Owner m_owner;
  CZTSaveUserInfoDlg* m_window = nullptr;
};

TEST_F(SaveUserInfoPageTest, ThePageIsTheFormItsCallsReachTheOwnerAndItsTextsComeBackInOrder) {
  UiWindow window = Open(true);
  ASSERT_TRUE(window);
  ASSERT_NE(m_window->GetPageControl(), nullptr) << "the skin's WebUI is the page control";
  EXPECT_EQ(window.Control(L"switch").CurSel(), 0) << "the waiting item until the page reports";
  EXPECT_FALSE(window.Control(L"edit_problem")) << "page mode has no form";
  m_window->OnLoadState(CCEFControlUI::kLoaded);
  EXPECT_EQ(window.Control(L"switch").CurSel(), 1);

  // The contact's mobile changed in the page: looked up in the CRM, which knows it in two
  // companies; the later company's contact is the page's last, the company is set once.
  m_window->OnChangeContactPhoneNumber(L"Ann Lee", L"13800000000", L"3rd floor");
  EXPECT_EQ(m_owner.calls, std::vector<std::wstring>{L"QueryMobileOnCrm|13800000000"});
  m_window->OnCrmContactResult(true, R"({
      "c2": {"contactor": [{"cmobile": "13800000000", "crealname": "Ann B", "cremark": "b", "cid": "k2"}],
             "company": {"companyname": "Beta"}},
      "c1": {"contactor": [{"cmobile": "139", "crealname": "x", "cremark": "", "cid": "k0"},
                           {"cmobile": "13800000000", "crealname": "Ann \"A\"", "cremark": "a", "cid": "k1"}],
             "company": {"companyname": "Alpha"}},
      "c3": {"contactor": [{"cmobile": "137", "cid": "k3"}]}})");
  UiDriver::Pump();
  EXPECT_EQ(PageTexts(), (std::vector<std::wstring>{
                             LR"({"UserCrmId":"k1","UserName":"Ann \"A\"","Note":"a"})",
                             LR"({"UserCrmId":"k2","UserName":"Ann B","Note":"b"})",
                         }));
  // Replies that are no JSON, or no object, change nothing.
  m_window->OnCrmContactResult(true, "{not json");
  m_window->OnCrmContactResult(true, "[1,2]");
  m_window->OnCrmContactResult(true, std::string(200000, '['));
  UiDriver::Pump();
  EXPECT_EQ(PageTexts().size(), 2u);

  // The submit in CRM mode: company and contact known, the contact is updated and the page told
  // to close; the window goes after its timer.
  m_owner.calls.clear();
  m_window->OnClickSubmit(L"Ann Lee", L"13800000000", L"desk 4");
  EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{
                               L"UpdateContactInfo|Alpha|Ann Lee|13800000000|desk 4",
                               L"SaveCrmContact|c1|k2|Ann Lee|13800000000|desk 4",
                           }));
  UiDriver::Pump();
  EXPECT_EQ(PageTexts().back(), LR"({"UserCrmId":"k2","UserName":"Ann Lee","Note":"desk 4","Close":"1"})");
  EXPECT_TRUE(window.Exists());
  UiDriver::Advance(CZTSaveUserInfoDlg::kSubmitCloseMs);
  UiDriver::Pump();
  EXPECT_FALSE(window.Exists());
  EXPECT_TRUE(m_owner.final);
}

TEST_F(SaveUserInfoPageTest, ANewCrmContactIsMadeAtSubmitAndItsReplyClosesThePageEvenWhenItFails) {
  m_record.companyCrmId = L"c9";
  UiWindow window = Open(true);
  ASSERT_TRUE(window);
  // No contact yet: made with the closing flag; its reply brings the new id into the record,
  // the page gets the id the window held.
  m_window->OnClickSubmit(L"Bo", L"135", L"");
  ASSERT_EQ(m_owner.calls.back(), L"BindCrmContact|c9|Bo|135||1");
  m_window->OnBindContactResult(true, R"({"cid":"new-7"})");
  UiDriver::Pump();
  EXPECT_EQ(m_record.userCrmId, L"new-7");
  EXPECT_EQ(PageTexts(), std::vector<std::wstring>{LR"({"UserCrmId":"","UserName":"Bo","Note":"","Close":"1"})"});
  // A failed or malformed reply to a creation with the closing flag still tells the page to close.
  m_window->OnClickSubmit(L"Cy", L"136", L"n");
  m_window->OnBindContactResult(false, "");
  m_window->OnClickSubmit(L"Di", L"137", L"m");
  m_window->OnBindContactResult(true, "<html>");
  UiDriver::Pump();
  ASSERT_EQ(PageTexts().size(), 3u);
  EXPECT_EQ(PageTexts()[2], LR"({"UserCrmId":"","UserName":"Di","Note":"m","Close":"1"})");

  // A failed mobile query with a known CRM company makes the contact (no closing); one with
  // nothing typed and no company sends the closing text without any CRM request.
  m_owner.calls.clear();
  m_window->OnChangeContactPhoneNumber(L"Ed", L"138", L"");
  m_window->OnCrmContactResult(false, "");
  EXPECT_EQ(m_owner.calls.back(), L"BindCrmContact|c9|Ed|138||0");
  m_window->OnBindContactResult(true, R"({"cid":"k8"})");
  UiDriver::Pump();
  EXPECT_EQ(PageTexts().back(), LR"({"UserCrmId":"","UserName":"Ed","Note":"","Close":"0"})");
}

TEST_F(SaveUserInfoPageTest, TicketsAndCompaniesFromThePageAndTheTextsItGets) {
  UiWindow window = Open(true);
  ASSERT_TRUE(window);
  m_window->OnOpenTicket(L"");
  m_window->OnOpenTicket(L"42");
  m_window->OnTicketInfo(L"0", L"77");
  m_window->OnTicketInfo(L"9", L"x");
  EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{L"RequestToken|99", L"TicketReplyOnStart|0"}));
  EXPECT_EQ(m_record.ticketId, L"77");
  // The earlier tickets the page names open in their dialog, one at a time.
  m_window->OnTicketInfo(L"1", LR"({"contact":[],"company":[]})");
  CZTOldTicketDlg* old = m_window->GetOldTicketDlg();
  ASSERT_TRUE(old && IsWindow(old->GetHWND()));
  m_window->OnTicketInfo(L"1", L"{}");
  EXPECT_EQ(m_window->GetOldTicketDlg(), old);
  m_window->OnPopMessage(L"hello");
  EXPECT_NE(Log().find(L"Save User Info Dlg Pop Message:hello"), std::wstring::npos);
  m_window->OnCloseRequest();
  UiDriver::Pump();
  EXPECT_FALSE(window.Exists());

  EXPECT_EQ(CZTSaveUserInfoDlg::CompanyText(L"1\"2", L"A\\B"), LR"({"company_id":"1\"2","company_name":"A\\B"})");
  EXPECT_EQ(CZTSaveUserInfoDlg::RelatedTicketText(L"5"), LR"({"type":"1","ticketId":"5"})");
  EXPECT_EQ(CZTSaveUserInfoDlg::ContactText(L"", L"\n", L""), LR"({"UserCrmId":"","UserName":"\n","Note":""})");
}

TEST_F(SaveUserInfoPageTest, TheFormTakesTheCrmContactIntoItsEmptyFields) {
  UiWindow window = Open(false);
  ASSERT_TRUE(window);
  window.Control(L"edit_contactperson").get()->SetText(L"");
  window.Control(L"edit_phone").get()->SetText(L"13800000000");
  window.Control(L"edit_computer").get()->SetText(L"");
  m_window->OnChangeContactPhoneNumber(L"Ann", L"13800000000", L"");
  m_window->OnCrmContactResult(true, R"({"c1": {"contactor": [{"cmobile": "13800000000", "crealname": "Ann A",
      "cremark": "PC-7", "cid": "k1"}], "company": {"companyname": "Alpha"}}})");
  EXPECT_EQ(window.Control(L"edit_contactperson").Text(), L"Ann A");
  EXPECT_EQ(window.Control(L"edit_computer").Text(), L"PC-7");
  EXPECT_EQ(window.Control(L"label_companyname").Text(), L"Alpha");
  EXPECT_EQ(m_record.userCrmId, L"k1");
  EXPECT_EQ(m_record.companyCrmId, L"c1");
  EXPECT_EQ(m_record.companyName, L"Alpha");
  EXPECT_TRUE(PageTexts().empty());
}

}  // namespace
