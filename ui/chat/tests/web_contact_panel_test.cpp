// The contact, company and ticket panel of a web visitor's window: contact results filling the
// edits (first and later ones), what the agent's edits save, company binding through the search
// dialog and the CRM bind dialog, the service period and the ticket.
#include <gtest/gtest.h>

#include "chat_fixture.h"
#include "foundation/encoding_helpers.h"
#include "session/CZTClient.h"
#include "ui/chat/CZTWebContactPanel.h"
#include "ui/shell/CZTWindowImplBase.h"

namespace {

using chat_test::UiDriver;
using chat_test::UiWindow;

// Contact, service and some company answers reach the panel with their fields in base64, so the
// tests encode readable lists here. The tests pass search results, ticket ids and the company id
// of an add answer plain.
std::vector<std::wstring> B64(const std::vector<std::wstring>& list) {
  std::vector<std::wstring> out;
  for (const auto& item : list) out.push_back(WStrToBase64(item));
  return out;
}

// Records what the panel asks of its owner instead of doing it. Each callback becomes one string
// with its arguments joined by bars, so an empty argument shows as nothing between two bars and a
// test can check content and order in one comparison.
struct Owner : CZTWebContactPanelOwner {
  std::vector<std::wstring> calls;
  void SaveContact(const std::wstring& visitor, const std::wstring& company, const std::wstring& name,
                   const std::wstring& mobile, const std::wstring& fixed, const std::wstring& note,
                   const std::wstring& crmId, const std::wstring& crmKey) override {
    calls.push_back(L"save " + visitor + L"|" + company + L"|" + name + L"|" + mobile + L"|" + fixed + L"|" + note +
                    L"|" + crmId + L"|" + crmKey);
  }
  void LookUpContact(const std::wstring& visitor, const std::wstring& field, const std::wstring& value,
                     const std::wstring& flag, const std::wstring& key, const std::wstring& name,
                     const std::wstring& note) override {
    calls.push_back(L"lookup " + visitor + L"|" + field + L"|" + value + L"|" + flag + L"|" + key + L"|" + name +
                    L"|" + note);
  }
  void SearchCompanyName(const std::wstring& visitor, const std::wstring& agentCompany, const std::wstring& text,
                         bool crm) override {
    // The suffix appears only for a CRM search, so an expected string without it also checks that
    // the flag was false.
    calls.push_back(L"search " + visitor + L"|" + agentCompany + L"|" + text + (crm ? L"|crm" : L""));
  }
  void AddUserCompanyName(const std::wstring& visitor, const std::wstring& agentCompany, const std::wstring& name,
                          bool flag) override {
    calls.push_back(L"add " + visitor + L"|" + agentCompany + L"|" + name + (flag ? L"|1" : L"|0"));
  }
  void BindingUser(const std::wstring& company, const std::wstring& visitor, const std::wstring& mobile) override {
    calls.push_back(L"bind " + company + L"|" + visitor + L"|" + mobile);
  }
  void ShowTimeInfo(const std::wstring& visitor, const std::wstring& company) override {
    calls.push_back(L"time " + visitor + L"|" + company);
  }
  void CreateTicket(const std::wstring& visitor) override { calls.push_back(L"ticket " + visitor); }
  void QueryContacts(const std::vector<std::wstring>& keys, int flag, int kind) override {
    // Only the first key is recorded; an empty list gives an empty first field instead of reading
    // past the end.
    calls.push_back(L"query " + (keys.empty() ? L"" : keys[0]) + L"|" + std::to_wstring(flag) + L"|" +
                    std::to_wstring(kind));
  }
  void NotifyContactChange(const std::wstring& key, const std::wstring& id, const std::wstring& name,
                           const std::wstring& mobile) override {
    calls.push_back(L"notify " + key + L"|" + id + L"|" + name + L"|" + mobile);
  }
  void ShowMessage(const std::wstring& text) override { calls.push_back(L"message " + text); }
  // Hands over the log and leaves it empty, so the next expectation sees only the calls made
  // since. The swap exchanges contents and not the vector itself, which keeps the pointer held by
  // SearchWindow valid.
  std::vector<std::wstring> Take() {
    std::vector<std::wstring> out;
    out.swap(calls);
    return out;
  }
};

// Stands in for the company search dialog and writes into the owner's log, so the order between
// dialog calls and owner calls can be checked too. The log must outlive the window.
struct SearchWindow : ZTCompanySearchWindow {
  std::vector<std::wstring>* log;
  explicit SearchWindow(std::vector<std::wstring>* calls) : log(calls) {}
  void Show(HWND) override { log->push_back(L"search window shown"); }
  void OnSearchResult(bool, const std::vector<std::wstring>& list) override {
    log->push_back(L"search window results " + std::to_wstring(list.size()));
  }
  void OnAddCompanyResult(bool, const std::vector<std::wstring>& list) override {
    log->push_back(L"search window added " + std::to_wstring(list.size()));
  }
};

// A bare window around one panel. It holds the profile and the owner as plain pointers, so both
// must outlive it; the fixture keeps them as members and deletes the host in TearDown.
class PanelHost : public CZTWindowImplBase {
 public:
  PanelHost(CZTClient* profile, Owner* owner) : CZTWindowImplBase(false), m_profile(profile), m_owner(owner) {}
  CZTWebContactPanel* panel = nullptr;
  DuiLib::CPaintManagerUI& Manager() { return m_PaintManager; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"ContactHostTestWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"<Window size=\"400,500\"><VerticalLayout name=\"host\"/></Window>"; }
  // The panel is built in code and put into the layout named host, so that name must match the one
  // in the skin. The layout then owns the panel, and the pointer kept here is only for access.
  void OnInitWindow() override {
    panel = new CZTWebContactPanel(L"v1001", m_profile, m_owner);
    static_cast<DuiLib::CContainerUI*>(FindControl(L"host"))->Add(panel);
    panel->Init(m_hWnd, &m_PaintManager);
  }
  void OnNotify(DuiLib::TNotifyUI& msg) override {
    // The panel stays null until OnInitWindow has run, so a notification arriving earlier is
    // dropped.
    if (panel) panel->Notify(msg);
  }

 private:
  CZTClient* m_profile;
  Owner* m_owner;
};

class WebContactPanelTest : public chat_test::ChatWindowTest {
 protected:
  void SetUp() override {
    ChatWindowTest::SetUp();
    m_profile.company_id = L"100200";
    // The factory is static and captures this fixture, so it holds beyond a single panel and has
    // to be reset in TearDown before the fixture goes.
    CZTWebContactPanel::SetSearchWindowFactory(
        [this](CZTSearchCompanyDlgCallback*) { return std::make_unique<SearchWindow>(&m_owner.calls); });
  }
  void TearDown() override {
    // The window goes first, while the host that handles its messages still exists. The host is
    // deleted explicitly afterwards, so it must not delete itself when its window is destroyed. A
    // test that never opened a window passes through with a null host.
    if (m_host && IsWindow(m_host->GetHWND())) DestroyWindow(m_host->GetHWND());
    delete m_host;
    CZTWebContactPanel::SetSearchWindowFactory(nullptr);
    ChatWindowTest::TearDown();
  }
  void Open() {
    m_host = new PanelHost(&m_profile, &m_owner);
    ASSERT_TRUE(m_host->CreateWithStyle(nullptr, L"contact"));
    m_host->ShowWindow(true);
    UiDriver::Pump();
    ASSERT_TRUE(m_host->panel);
    m_ui = UiWindow(m_host->GetHWND());
  }
  std::wstring Shown(const wchar_t* name) { return m_ui.Control(name).RawText(); }
  // The agent types into an edit and leaves it.
  void Edit(const wchar_t* name, const std::wstring& text) {
    ASSERT_TRUE(m_ui.Control(name)) << name;
    DuiLib::CControlUI* control = m_ui.Control(name).get();
    control->SetText(text.c_str());
    // Sent synchronously by default, so the host passes it to the panel before Edit returns and
    // the owner's log can be read at once without pumping messages.
    m_host->Manager().SendNotify(control, L"killfocus");
  }

  CZTClient m_profile;
  Owner m_owner;
  PanelHost* m_host = nullptr;
  UiWindow m_ui;
};

TEST_F(WebContactPanelTest, ContactResultsFillTheEditsFirstAllThenOnlyWhatIsMissing) {
  Open();
  CZTWebContactPanel* panel = m_host->panel;
  // Positions in the list, as the checks here and below show: 0 name, 1 mobile, 2 note, 3 company
  // id, 5 company name, 6 fixed phone.
  panel->OnCompanyResult(B64({L"张三", L"13900001111", L"老客户", L"", L"", L"", L"010-1234"}));
  EXPECT_EQ(Shown(L"edit_name"), L"张三");
  EXPECT_EQ(Shown(L"edit_phone"), L"13900001111");
  EXPECT_EQ(Shown(L"edit_fixnumber"), L"010-1234");
  EXPECT_EQ(Shown(L"edt_note"), L"老客户");
  EXPECT_TRUE(m_ui.Control(L"btn_external").Enabled());
  // The service period is asked for even without a company; the company id after the bar is then
  // empty.
  EXPECT_EQ(m_owner.Take(), std::vector<std::wstring>{L"time v1001|"});
  // A later one keeps the name the agent has, but takes the fixed phone, and a company while none.
  panel->OnCompanyResult(B64({L"李四", L"", L"", L"c77", L"", L"远方公司", L"010-9999"}));
  EXPECT_EQ(Shown(L"edit_name"), L"张三");
  EXPECT_EQ(Shown(L"edit_fixnumber"), L"010-9999");
  EXPECT_EQ(Shown(L"text_company"), L"远方公司");
  EXPECT_FALSE(m_ui.Control(L"btn_bind").Visible());
  // The company id just taken over is already used for the new service period request.
  EXPECT_EQ(m_owner.Take(), std::vector<std::wstring>{L"time v1001|c77"});
  panel->OnCompanyResult(B64({L"", L"", L"", L"c88", L"", L"别的公司", L""}));
  EXPECT_EQ(panel->GetFields().companyId, L"c77") << "a bound company stays";
  EXPECT_TRUE(m_owner.Take().empty());

  // The service period of the company.
  panel->OnServiceInfoResult(false, B64({L"", L"2026-01-01", L"2026-12-31", L"300"}));
  EXPECT_EQ(Shown(L"text_servicedue"), L"");
  // Only three items, so the charge at position 3 is missing: the panel must accept the shorter
  // list and shows the bare currency unit.
  panel->OnServiceInfoResult(true, B64({L"", L"2026-01-01", L"2026-12-31"}));
  EXPECT_EQ(Shown(L"text_servicedue"), L"2026-12-31");
  EXPECT_EQ(Shown(L"text_starttime"), L"2026-01-01");
  EXPECT_EQ(Shown(L"text_servicecharge"), L"元");
}

TEST_F(WebContactPanelTest, EditsSaveOnlyRealChangesAndAClearedMobileKeepsTheCrmIds) {
  Open();
  CZTWebContactPanel* panel = m_host->panel;
  panel->OnCompanyResult(B64({L"Anna", L"13900001111", L"", L"c1", L"", L"", L""}));
  panel->OnCrmUserKey(L"crm9");
  // Drops the service period request caused by the contact result, so that only saves are compared
  // below.
  m_owner.Take();
  Edit(L"edit_name", L"ANNA");
  EXPECT_TRUE(m_owner.Take().empty()) << "only the case changed";
  Edit(L"edit_name", L"Anna B");
  // Read the fields as visitor, company, name, mobile, fixed phone, note, CRM id, CRM key: after
  // the mobile, the fixed phone and note are empty, then comes crm9 with an empty key.
  EXPECT_EQ(m_owner.Take(), std::vector<std::wstring>{L"save v1001|c1|Anna B|13900001111|||crm9|"});
  Edit(L"edit_phone", L"13900002222");
  EXPECT_EQ(m_owner.Take(), std::vector<std::wstring>{L"save v1001|c1|Anna B|13900002222||||"})
      << "a new mobile goes without the CRM ids";
  Edit(L"edit_phone", L"");
  // crm9 is back, so the save with the new mobile only left the id out of that call; the panel
  // still had it.
  EXPECT_EQ(m_owner.Take(), std::vector<std::wstring>{L"save v1001|c1|Anna B||||crm9|"});
  Edit(L"edit_phone", L"");
  EXPECT_TRUE(m_owner.Take().empty());
}

TEST_F(WebContactPanelTest, BindingGoesThroughTheSearchDialogUnlessTheAgentMayNot) {
  Open();
  CZTWebContactPanel* panel = m_host->panel;
  panel->OnCompanyResult(B64({L"Anna", L"139", L"", L"", L"", L"", L""}));
  m_owner.Take();
  ASSERT_TRUE(m_ui.Control(L"btn_bind").Click());
  EXPECT_TRUE(panel->HasSearchWindow());
  // From here the test plays the dialog and the server by calling the panel's callbacks directly.
  // The agent's company 100200 in the expected calls comes from the profile, and the mobile 139
  // from the contact result.
  panel->OnSearchCompany(L"远方");
  panel->OnCompanySearchResult(true, {L"a", L"b"});
  panel->OnAddCompany(L"新公司", true);
  panel->OnCompanyAdded(true, {L"x"});
  panel->OnCompanyChosen(0, L"远方公司", L"c5", L"");
  panel->OnCompanyBound();
  EXPECT_EQ(m_owner.Take(), (std::vector<std::wstring>{L"search window shown", L"search v1001|100200|远方",
                                                       L"search window results 2", L"add v1001|100200|新公司|1",
                                                       L"search window added 1", L"bind c5|v1001|139",
                                                       L"time v1001|c5"}));
  EXPECT_EQ(Shown(L"text_company"), L"远方公司");
  panel->OnSearchCompanyClosed();
  EXPECT_FALSE(panel->HasSearchWindow());
  // A bound company is not changed here.
  ASSERT_TRUE(m_ui.Control(L"text_company").Click());
  auto calls = m_owner.Take();
  ASSERT_EQ(calls.size(), 1u);
  // Finding the text at position 0 is a prefix test, so the wording after it may change freely.
  EXPECT_EQ(calls[0].rfind(L"message 公司已经绑定", 0), 0u);

  // Set after the panel was created, yet it takes effect, so the right is read at the time of the
  // call. A company is already bound here, and still only the permission message comes: that check
  // goes first.
  m_profile.m_rights.noBindCompany = true;
  EXPECT_FALSE(panel->OpenCompanyBinding());
  EXPECT_EQ(m_owner.Take(), std::vector<std::wstring>{L"message 对不起，您没有权限进行该操作！"});
}

TEST_F(WebContactPanelTest, ACrmCompanyIsBoundOnceTheAddedCompanyAnswers) {
  // Switches the panel to CRM contacts: list position 0 is then a CRM id instead of a name,
  // position 4 is the key for the contact query, and binding opens the CRM dialog instead of the
  // search window.
  m_profile.m_permissions[13] = true;
  Open();
  CZTWebContactPanel* panel = m_host->panel;
  // With CRM contacts the first result gives the CRM ids, and the contact list is asked.
  panel->OnCompanyResult(B64({L"crm-7", L"", L"note", L"", L"key-7", L"", L""}));
  EXPECT_EQ(m_owner.Take(), (std::vector<std::wstring>{L"query key-7|1|0", L"time v1001|"}));
  EXPECT_EQ(Shown(L"edt_note"), L"note");
  ASSERT_TRUE(panel->OpenCompanyBinding());
  ASSERT_TRUE(panel->GetCrmBindDialog());
  EXPECT_TRUE(UiDriver::FindWindow(L"CZTCrmBindUserDlg"));
  panel->OnCompanySelected(L"crm-c3", L"CRM公司");
  // Choosing a CRM company does not bind it yet. Its CRM id is first added as a company name, and
  // the panel waits for the answer.
  EXPECT_EQ(m_owner.Take(), std::vector<std::wstring>{L"add v1001|100200|crm-c3|1"});
  panel->OnCompanyAdded(true, {L"c30", WStrToBase64(L"other")});
  EXPECT_TRUE(m_owner.Take().empty()) << "an answer for another company";
  // The second item, decoded, must equal the name sent with the add. Only then is the first item,
  // c30, used as the company id for binding; the mobile is empty because the contact had none.
  panel->OnCompanyAdded(true, {L"c30", WStrToBase64(L"crm-c3")});
  EXPECT_EQ(m_owner.Take(), std::vector<std::wstring>{L"bind c30|v1001|"});
  EXPECT_EQ(panel->GetFields().companyName, L"CRM公司");
  EXPECT_EQ(panel->GetFields().crmKey, L"crm-c3");
  DestroyWindow(panel->GetCrmBindDialog()->GetHWND());
  UiDriver::Pump();
  EXPECT_FALSE(panel->GetCrmBindDialog()) << "the dialog went and was forgotten";
}

TEST_F(WebContactPanelTest, ATicketIsCreatedOrItsFailureRestoresTheButton) {
  Open();
  CZTWebContactPanel* panel = m_host->panel;
  ASSERT_TRUE(m_ui.Control(L"btn_createticket").Click());
  EXPECT_EQ(m_owner.Take(), std::vector<std::wstring>{L"ticket v1001"});
  EXPECT_FALSE(m_ui.Control(L"btn_createticket").Visible());
  EXPECT_TRUE(m_ui.Control(L"label_loadingticket").Visible());
  // An empty list means failure: the loading label gives way to the button again, so the agent can
  // retry.
  panel->OnTicketCreated({});
  EXPECT_TRUE(m_ui.Control(L"btn_createticket").Visible());
  EXPECT_FALSE(m_ui.Control(L"label_loadingticket").Visible());
  EXPECT_EQ(m_owner.Take(), std::vector<std::wstring>{L"message 创建工单失败"});
  EXPECT_FALSE(panel->HasTicket());
  panel->StartTicketCreation();
  // The first item is the ticket id, taken as plain text and shown behind the number sign.
  panel->OnTicketCreated({L"4711"});
  EXPECT_TRUE(panel->HasTicket());
  EXPECT_EQ(Shown(L"btn_openticket"), L"当前工单: #4711");
  EXPECT_TRUE(m_ui.Control(L"btn_openticket").Visible());

  panel->SwitchInfoButtons(L"opt_contact");
  EXPECT_TRUE(m_ui.Control(L"btn_contact").Visible());
  EXPECT_FALSE(m_ui.Control(L"btn_chat").Visible());
  // An unknown option name leaves the buttons as the last valid switch set them.
  panel->SwitchInfoButtons(L"nothing");
  EXPECT_TRUE(m_ui.Control(L"btn_contact").Visible());
}

}  // namespace
