// The page bridge and the page windows with the real browser host under Xvfb and the vendor's
// pages from webapisvc: every page call made by a page's own script reaching its owner, calls
// the bridge refuses, load states and failures, script calls with hostile texts, the windows
// placed inside a chat window, the CRM bind dialog against its CRM page, and a window's picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dui_draw/CairoRenderer.h"
#include "dui_testing/UiDriver.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/file_helpers.h"
#include "platform/base/utf.h"
#include "testing/WebApiServer.h"
#include "testing/app_folder.h"
#include "testing/support.h"
#include "testing/xdisplay/x_display.h"
#include "testing/pagekit/page_host.h"
#include "ui/shell/CZTCEFWrapper.h"
#include "ui/shell/ZTWebBrowserEngine.h"
#include "ui/webchat/CZTCrmBindUserDlg.h"
#include "ui/webchat/CZTCompanyDetailDlg.h"
#include "ui/webchat/CZTCrmExternalDlg.h"
#include "ui/webchat/CZTCustomInfoUI.h"
#include "ui/webchat/CZTServiceRecordDlg.h"
#include "ui/webchat/CZTSmartQueryDlg.h"
#include "ui/webchat/CZTWebDlg.h"
#include "ui/webchat/CZTWebUI.h"

namespace {

using namespace std::chrono_literals;
using dui_testing::UiDriver;
using dui_testing::UiWindow;
using foundation_test::AppFile;

using webchat_test::PumpUntil;

std::string LogText() { return foundation_test::LogFolderText(); }

// A page the host cannot load: the connection ends before any reply.
std::string Scenario() {
  Json::Value scenario;
  Json::Value rand;
  rand["path"] = "/vmt2016/ztapi/getrand.php";
  rand["reply"] = "APIResult;R1234;";
  scenario["routes"].append(rand);
  Json::Value broken;
  broken["path"] = "/page/broken";
  broken["reply"]["raw"] = "";
  broken["reply"]["close_after"] = 0;
  scenario["routes"].append(broken);
  return Json::FastWriter().write(scenario);
}

struct Shared {
  testing_support::WebApiServer web{AppFile("web")};
};

// An owner of the bridge that writes down every operation with its texts.
struct RecordingOwner : CZTWebUIDlgCallback {
  std::vector<std::wstring> calls;
  std::vector<int> states;
  void OnLoadState(int state) override { states.push_back(state); }
  void OnOpenUrl(const std::wstring& url) override { calls.push_back(L"OnOpenUrl|" + url); }
  void OnCloseRequest() override { calls.push_back(L"OnCloseRequest"); }
  void OnBindCompany() override { calls.push_back(L"OnBindCompany"); }
  void OnChangeContactPhoneNumber(const std::wstring& a, const std::wstring& b, const std::wstring& c) override {
    calls.push_back(L"OnChangeContactPhoneNumber|" + a + L"|" + b + L"|" + c);
  }
  void OnClickSubmit(const std::wstring& a, const std::wstring& b, const std::wstring& c) override {
    calls.push_back(L"OnClickSubmit|" + a + L"|" + b + L"|" + c);
  }
  void OnOpenTicket(const std::wstring& ticket) override { calls.push_back(L"OnOpenTicket|" + ticket); }
  void OnTicketInfo(const std::wstring& a, const std::wstring& b) override {
    calls.push_back(L"OnTicketInfo|" + a + L"|" + b);
  }
};

// A window of this thread with one bridge as its root, as the after-service window holds one.
class BridgeWindow {
 public:
  explicit BridgeWindow(CZTWebUIDlgCallback* owner) {
    static const bool registered = [] {
      WNDCLASSEXW windowClass{};
      windowClass.cbSize = sizeof windowClass;
      windowClass.lpfnWndProc = DefWindowProcW;
      windowClass.lpszClassName = L"BridgeTestWindow";
      return RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
    m_window = CreateWindowExW(0, L"BridgeTestWindow", L"bridge", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                               nullptr, nullptr, nullptr, nullptr);
    m_manager.Init(m_window);
    bridge = new CZTWebUI(owner, &m_manager);
    m_manager.AttachDialog(bridge);
    bridge->SetPos(RECT{0, 0, 400, 300});
    bridge->SetVisible(true);
  }
  ~BridgeWindow() { DestroyWindow(m_window); }
  CZTWebUI* bridge = nullptr;

 private:
  HWND m_window = nullptr;
  DuiLib::CPaintManagerUI m_manager;
};

// What a chat window does with a side window: a plain parent into which the page window is
// re-parented as a child, as the chat windows keep their side panels.
class ChatWindow {
 public:
  ChatWindow() {
    static const bool registered = [] {
      WNDCLASSEXW windowClass{};
      windowClass.cbSize = sizeof windowClass;
      windowClass.lpfnWndProc = DefWindowProcW;
      windowClass.lpszClassName = L"ChatTestWindow";
      return RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
    hwnd = CreateWindowExW(0, L"ChatTestWindow", L"chat", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 900, 600, nullptr,
                           nullptr, nullptr, nullptr);
  }
  ~ChatWindow() { DestroyWindow(hwnd); }
  void Adopt(HWND child, int x, int y, int width, int height) {
    SetParent(child, hwnd);
    SetWindowLongPtrW(child, GWL_STYLE, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    SetWindowPos(child, nullptr, x, y, width, height, SWP_NOZORDER);
  }
  HWND hwnd = nullptr;
};

struct SmartQueryOwner : CZTSmartQueryDlgCallback {
  std::vector<int> states;
  std::vector<std::wstring> texts;
  void OnSmartQueryLoadState(int state) override { states.push_back(state); }
  void OnSmartQueryText(const std::wstring& text) override { texts.push_back(text); }
};

struct WebDlgOwner : CZTWebDlgCallback {
  std::vector<std::wstring> urls;
  void OnOpenUrl(const std::wstring& url) override { urls.push_back(url); }
};

struct CrmExternalOwner : CZTCrmExternalDlgCallback {};

struct BindOwner : CZTCrmBindUserDlgCallBack {
  CZTCrmBindUserDlg* dialog = nullptr;
  int closed = 0;
  std::vector<std::wstring> selected;
  std::vector<std::wstring> created;
  void OnCrmBindUserDlgClosed() override {
    ++closed;
    delete dialog;
    dialog = nullptr;
  }
  void OnCompanySelected(const std::wstring& id, const std::wstring& name) override {
    selected.push_back(id + L"|" + name);
  }
  void OnCreateCompany(const std::wstring& name, bool showToAll) override {
    created.push_back(name + (showToAll ? L"|all" : L"|own"));
  }
};

int TabOf(const UiWindow& window, const wchar_t* name) {
  DuiLib::CControlUI* control = window.Control(name).get();
  auto* tabs = control ? static_cast<DuiLib::CTabLayoutUI*>(control->GetInterface(L"TabLayout")) : nullptr;
  return tabs ? tabs->GetCurSel() : -2;
}

class PageBridgeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_shared = new Shared;
    ASSERT_TRUE(webchat_test::StartPageDisplay()) << "Xvfb did not start";
    ASSERT_TRUE(s_shared->web.Start(Scenario()));
    ASSERT_TRUE(webchat_test::InstallPageProgram(webchat_test::PageConfig(s_shared->web.port())));
    CZTCEFWrapper* wrapper = CZTCEFWrapper::Instance();
    ASSERT_TRUE(wrapper);
    wrapper->SetCredentials(L"agent01", L"key-of-agent01");
  }
  static void TearDownTestSuite() {
    // The browser host stays for the next suite of the program (page_host.h).
    delete s_shared;
    s_shared = nullptr;
  }
  void SetUp() override {
    UiDriver::UseRealClock();
    ASSERT_TRUE(s_shared && CZTCEFWrapper::Instance());
    ASSERT_TRUE(PumpUntil([] { return IsWindow(CZTCEFWrapper::Instance()->GetHostWindow()); }));
  }
  static std::wstring Url(const std::string& path) { return utf::WideFromUtf8(s_shared->web.url(path)); }
  static std::vector<Json::Value> RequestsOf(const std::string& path) {
    std::vector<Json::Value> found;
    for (const auto& request : s_shared->web.Requests()) {
      if (request["path"].asString() == path) found.push_back(request);
    }
    return found;
  }

  static Shared* s_shared;
};
Shared* PageBridgeTest::s_shared = nullptr;

TEST_F(PageBridgeTest, EveryPageCallFromThePagesScriptReachesItsOperationAndRefusedCallsAreLogged) {
  RecordingOwner owner;
  BridgeWindow window(&owner);
  BridgeWindow ownerless(nullptr);
  // The page makes its calls as it loads: the seven, then three the bridge refuses, then a last one.
  const std::wstring page = Url("/vmt2016/ztapi/embed/custServesView_v5.php?SessionID=5&selftest=1");
  window.bridge->LoadUrl(page, page);
  ownerless.bridge->LoadUrl(page, page);
  ASSERT_TRUE(PumpUntil([&] { return !owner.calls.empty() && owner.calls.back() == L"OnOpenTicket|end"; }));
  const std::vector<std::wstring> expected = {
      L"OnOpenUrl|https://help.example.com/a?b=1",
      L"OnCloseRequest",
      L"OnBindCompany",
      L"OnChangeContactPhoneNumber|a1|b1|c1",
      L"OnClickSubmit|x|y|z",  // the fourth argument is left out
      L"OnOpenTicket|88",
      L"OnTicketInfo|x|y",
      L"OnOpenTicket|end",
  };
  EXPECT_EQ(owner.calls, expected);
  ASSERT_TRUE(PumpUntil([&] { return !owner.states.empty() && owner.states.back() == CCEFControlUI::kLoaded; }));
  EXPECT_EQ(owner.states.front(), CCEFControlUI::kLoading);
  const std::string log = LogText();
  EXPECT_NE(log.find("a page called cb_close, which its control does not take; ignored"), std::string::npos);
  EXPECT_NE(log.find("a page called CB_Nothing, which its control does not take; ignored"), std::string::npos);
  EXPECT_NE(log.find("the page call CB_TicketInfo came with 1 arguments of 2; ignored"), std::string::npos);
  EXPECT_NE(log.find("the page call CB_ClickSubmit came with 4 arguments of 3; the others are left out"),
            std::string::npos);
  // The control without an owner took the same page and its calls without harm.
  EXPECT_TRUE(PumpUntil([&] { return ownerless.bridge->GetLoadState() == CCEFControlUI::kLoaded; }));
}

TEST_F(PageBridgeTest, TheBrowsingTrailOpensOnlyAddressesThroughItsOwnerAndAFailedLoadStillShowsThePageItem) {
  WebDlgOwner owner;
  ChatWindow chat;
  auto* dialog = new CZTWebDlg(&owner);
  ASSERT_TRUE(dialog->CreateWithStyle(chat.hwnd, L"trail"));
  // Found while it is a window of its own; the chat window then takes it in.
  UiWindow window = UiDriver::FindWindow(L"CZTLabelWebUI");
  ASSERT_TRUE(window);
  chat.Adopt(dialog->GetHWND(), 0, 40, 600, 400);
  ASSERT_TRUE(dialog->GetWebUI());
  // The chat window's road to the trail: the auto-login page goes on to the trail itself.
  const std::string inner = s_shared->web.url("/vmt2016/chat/IMGetBrowse.php?uname=v1&VendorID=3&SupportID=9");
  const std::wstring base = Url("/vmt2016/ztapi/AutoLogin.php?UserName=agent01&url=") +
                            utf::WideFromUtf8(Base64Encode(inner));
  dialog->LoadUrl(base + L"&PassPhrase=tok", base);
  dialog->Show(true);
  ASSERT_TRUE(PumpUntil([] { return !RequestsOf("/vmt2016/chat/IMGetBrowse.php").empty(); }));
  ASSERT_TRUE(PumpUntil([&] { return dialog->GetWebUI()->GetLoadState() == CCEFControlUI::kLoaded; }));
  EXPECT_EQ(TabOf(window, L"webUI"), 1);
  // "CB_Close" from the page means nothing here; a click on a visited page reaches the owner.
  dialog->GetWebUI()->CallScript(L"closePage", {});
  dialog->GetWebUI()->CallScript(L"openFirst", {});
  ASSERT_TRUE(PumpUntil([&] { return !owner.urls.empty(); }));
  EXPECT_EQ(owner.urls, std::vector<std::wstring>{L"https://shop.example.com/"});
  EXPECT_TRUE(IsWindow(dialog->GetHWND()));

  // A page that does not come: the tab still goes to the page item.
  auto* tabs = static_cast<DuiLib::CTabLayoutUI*>(window.Control(L"webUI").get()->GetInterface(L"TabLayout"));
  tabs->SelectItem(0);
  dialog->LoadUrl(Url("/page/broken"), Url("/page/broken"));
  ASSERT_TRUE(PumpUntil([&] { return TabOf(window, L"webUI") == 1; }));
  DestroyWindow(dialog->GetHWND());  // deletes itself
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTLabelWebUI"));
}

TEST_F(PageBridgeTest, TheSmartQueryHandsTheChosenAnswerToItsOwnerAndFollowsTheChatWindow) {
  SmartQueryOwner owner;
  ChatWindow chat;
  auto* dialog = new CZTSmartQueryDlg(&owner);
  ASSERT_TRUE(dialog->CreateWithStyle(nullptr, L"smart"));
  ShowWindow(dialog->GetHWND(), SW_SHOW);
  UiWindow window = UiDriver::FindWindow(L"CZTSmartQueryDlg");
  ASSERT_TRUE(window);
  chat.Adopt(dialog->GetHWND(), 700, 40, 193, 455);
  const std::string base = s_shared->web.url("/vmt2016/ztapi/embed/supportIntelligentSearch.php?VendorID=3&UserName=agent01");
  dialog->LoadUrl(utf::WideFromUtf8(base + "&PassPhrase=tok"), utf::WideFromUtf8(base));
  ASSERT_TRUE(PumpUntil([&] { return !owner.states.empty() && owner.states.back() == CCEFControlUI::kLoaded; }));
  EXPECT_EQ(TabOf(window, L"webUI"), 1);

  // The agent's selected text goes into the page as a quoted string, whatever it holds.
  const std::wstring hostile = L"it's \\ \"x\"\n'), vistamere.call('JS_SmartQuery', 'evil'), ('</script> 中文";
  dialog->CallPageFunction(L"ctrlSearch", hostile);
  dialog->CallPageFunction(L"sendFirst", L"");
  ASSERT_TRUE(PumpUntil([&] { return !owner.texts.empty(); }));
  ASSERT_EQ(owner.texts.size(), 1u);
  Json::Value answer;
  ASSERT_TRUE(Json::Reader().parse(utf::Utf8FromWide(owner.texts[0]), answer)) << utf::Utf8FromWide(owner.texts[0]);
  EXPECT_EQ(answer["q"].asString(), utf::Utf8FromWide(hostile));
  EXPECT_EQ(answer["answer"].asString(), utf::Utf8FromWide(hostile));
  // A name that is no plain function name is not run at all.
  dialog->CallPageFunction(L"sendFirst(),alert", L"");
  EXPECT_NE(LogText().find("not a plain name; not called"), std::string::npos);

  // Inside the chat: the panel's new size reaches the page control (and so the host's browser
  // window over it), and the browser shows only while the chat window does.
  const HWND browser = CZTCEFWrapper::Instance()->BrowserWindowOf(dialog->GetHWND());
  ASSERT_TRUE(browser);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(browser); }));
  SetWindowPos(dialog->GetHWND(), nullptr, 0, 0, 193, 300, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_TRUE(PumpUntil([&] {
    const RECT place = dialog->GetQueryUI()->GetPos();
    return place.right - place.left == 193 && place.bottom <= 300 && place.bottom > 200;
  }));
  ShowWindow(chat.hwnd, SW_HIDE);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(browser); }));
  ShowWindow(chat.hwnd, SW_SHOW);
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(browser); }));
  dialog->RecheckBrowser();
  DestroyWindow(dialog->GetHWND());
}

TEST_F(PageBridgeTest, TheExternalCrmPageShowsAfterItsFirstReportAndAFailureStaysOnScreen) {
  CrmExternalOwner owner;
  auto* dialog = new CZTCrmExternalDlg(500, 460, &owner);
  ASSERT_TRUE(dialog->CreateWithStyle(nullptr, L"crm"));
  UiWindow window = UiDriver::FindWindow(L"CZTCrmExternalDlg");
  ASSERT_TRUE(window);
  RECT outer{};
  GetWindowRect(dialog->GetHWND(), &outer);
  ASSERT_EQ(outer.right - outer.left, 500);
  ASSERT_EQ(outer.bottom - outer.top, 460);
  PumpUntil([] { return false; }, 50ms);  // the layout pass
  const RECT picture = window.Control(L"gif_load").Pos();
  EXPECT_EQ(picture.left, 221);
  EXPECT_EQ(picture.top, 201);
  const RECT label = window.Control(L"robot_label_loading").Pos();
  EXPECT_EQ(label.left, 150);
  EXPECT_EQ(label.top, 285);
  EXPECT_EQ(TabOf(window, L"webUI"), CZTCrmExternalDlg::kWaitingItem);

  dialog->LoadUrl(L"");  // nothing
  dialog->LoadUrl(Url("/crm/external.php?userId=c1&authCode=a&supportAccount=agent01&type=webChatId"));
  ASSERT_TRUE(PumpUntil([&] { return dialog->IsLoadFailed(); }));
  EXPECT_EQ(TabOf(window, L"webUI"), CZTCrmExternalDlg::kPageItem);
  EXPECT_EQ(RequestsOf("/crm/external.php").size(), 1u);

  dialog->LoadUrl(Url("/page/broken"));
  ASSERT_TRUE(PumpUntil([&] { return TabOf(window, L"webUI") == CZTCrmExternalDlg::kFailureItem; }));
  // Settled: a later page that loads leaves the failure panel on screen.
  // The host's own report of the later page's load is waited for, not the web server's record of
  // its request: under load the record was once still missing a minute after the host had
  // reported the page loaded.
  dialog->LoadUrl(Url("/crm/external.php?userId=c2"));
  ASSERT_TRUE(PumpUntil([&] { return dialog->GetCrmUI()->GetLoadState() == CCEFControlUI::kLoaded; }));
  EXPECT_EQ(TabOf(window, L"webUI"), CZTCrmExternalDlg::kFailureItem);
  DestroyWindow(dialog->GetHWND());
}

TEST_F(PageBridgeTest, TheCrmBindDialogSignsInToTheCrmPageAndReportsWhatTheAgentChose) {
  CZTClient profile;
  profile.login_name = L"agent01";
  profile.m_crmTexts[CZTCrmBindUserDlg::kPageAddressText] = Url("/crm/bindcontact.php");
  profile.m_crmTexts[CZTCrmBindUserDlg::kAuthCodeText] = L"code&x=1";
  profile.m_crmTexts[CZTCrmBindUserDlg::kPageWidthText] = L"400";
  profile.m_crmTexts[CZTCrmBindUserDlg::kPageHeightText] = L"300";
  BindOwner owner;
  owner.dialog = new CZTCrmBindUserDlg(&owner, &profile);
  ASSERT_TRUE(owner.dialog->CreateWithStyle(nullptr, L"crm bind"));
  UiWindow window = UiDriver::FindWindow(L"CZTCrmBindUserDlg");
  ASSERT_TRUE(window);
  RECT outer{};
  GetWindowRect(window.hwnd(), &outer);
  EXPECT_EQ(outer.right - outer.left, 406);
  EXPECT_EQ(outer.bottom - outer.top, 350);
  PumpUntil([] { return false; }, 50ms);  // the layout pass
  const RECT close = window.Control(L"closebtn").Pos();
  EXPECT_EQ(close.left, 380);
  EXPECT_EQ(close.right, 405);
  const RECT picture = window.Control(L"gif_load").Pos();
  EXPECT_EQ(picture.left, 174);
  EXPECT_EQ(picture.top, 174);
  const RECT tip = window.Control(L"label_tip").Pos();
  EXPECT_EQ(tip.left, 9);
  EXPECT_EQ(tip.top, 261);

  // about:blank first, then the CRM page with the login, each value encoded.
  ASSERT_TRUE(PumpUntil([] { return !RequestsOf("/crm/bindcontact.php").empty(); }));
  const std::string query = RequestsOf("/crm/bindcontact.php")[0]["query"].asString();
  EXPECT_EQ(query, "supportname=agent01&authcode=code%26x%3D1");
  ASSERT_TRUE(PumpUntil([&] { return TabOf(window, L"switch_crmweb") == 1; }));
  EXPECT_EQ(LogText().find("code&x=1"), std::string::npos);  // the login never reaches the log

  // The agent asks for a new company in the page: the dialog stays.
  DuiLib::CWebBrowserUI* browser = owner.dialog->GetBrowser();
  ASSERT_TRUE(ZTWebBrowserEngine::Instance().RunScript(
      browser, L"document.getElementById('newname').value='新公司 & 分部';document.getElementById('create').click();"));
  ASSERT_TRUE(PumpUntil([&] { return !owner.created.empty(); }));
  EXPECT_EQ(owner.created, std::vector<std::wstring>{L"新公司 & 分部|all"});
  EXPECT_EQ(owner.closed, 0);
  // Choosing a company: its id and its name, percent-encoded from UTF-8 by the page; then it closes.
  ASSERT_TRUE(ZTWebBrowserEngine::Instance().RunScript(browser, L"document.getElementById('pick17').click();"));
  ASSERT_TRUE(PumpUntil([&] { return owner.closed == 1; }));
  EXPECT_EQ(owner.selected, std::vector<std::wstring>{L"17|华星科技"});
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTCrmBindUserDlg"));
}

TEST_F(PageBridgeTest, TheServiceRecordsLoadOnceAfterTheEmptyPageWithTheirTokenKeptOutOfTheLog) {
  const std::wstring address =
      Url("/vmt2016/ztapi/GetServiceRecord.php?UserName=agent01&VendorID=3&ClientID=123456789&PassPhrase=tok-secret-1");
  auto* dialog = new CZTServiceRecordDlg(address);
  ASSERT_TRUE(dialog->CreateWithStyle(nullptr, L"records"));
  UiWindow window = UiDriver::FindWindow(L"CZTServiceRecordDlg");
  ASSERT_TRUE(window);
  EXPECT_EQ(TabOf(window, L"switch"), 0);
  ASSERT_TRUE(PumpUntil([&] { return TabOf(window, L"switch") == 1; }));
  const auto requests = RequestsOf("/vmt2016/ztapi/GetServiceRecord.php");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0]["query"].asString().find("PassPhrase=tok-secret-1"), std::string::npos);
  EXPECT_EQ(dialog->GetBrowser()->GetNavigationHeaders(), L"Host: 127.0.0.1\r\n");
  const std::string log = LogText();
  EXPECT_NE(log.find("navigate service record url " + s_shared->web.url("/vmt2016/ztapi/GetServiceRecord.php") +
                     "?UserName=agent01&VendorID=3&ClientID=123456789&PassPhrase="),
            std::string::npos);
  EXPECT_EQ(log.find("tok-secret-1"), std::string::npos);
  DestroyWindow(dialog->GetHWND());  // deletes itself
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTServiceRecordDlg"));
}

TEST_F(PageBridgeTest, TheCustomerInformationPanelLoadsItsContentPageWithItsTextEncoded) {
  static const bool registered = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = L"CustomInfoTestWindow";
    return RegisterClassExW(&windowClass) != 0;
  }();
  (void)registered;
  const HWND hwnd = CreateWindowExW(0, L"CustomInfoTestWindow", L"chat", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300,
                                    400, nullptr, nullptr, nullptr, nullptr);
  {
    // The skin the chat window's own creation would have chosen.
    DuiLib::CPaintManagerUI::SetResourcePath(L"C:\\app\\skin\\");
    DuiLib::CPaintManagerUI::SetResourceZip(L"skin.zip");
    DuiLib::CPaintManagerUI manager;
    manager.Init(hwnd);
    auto* panel = new CZTCustomInfoUI(L"客户 A/1?x=1");
    manager.AttachDialog(panel);
    ASSERT_TRUE(panel->Create(hwnd, &manager, true));
    ASSERT_TRUE(panel->GetBrowser());
    panel->SetPos(RECT{0, 0, 300, 400});
    const std::string path = "/content/show/id/5723/%E5%AE%A2%E6%88%B7%20A%2F1%3Fx%3D1";
    ASSERT_TRUE(PumpUntil([&] { return !RequestsOf(path).empty(); })) << "no request for " << path;
    EXPECT_EQ(RequestsOf(path)[0]["query"].asString(), "");
    DWORD flags = 0;
    panel->GetHostInfo(panel->GetBrowser(), &flags);
    EXPECT_EQ(flags, 0x4u);  // scroll bars allowed
  }
  DestroyWindow(hwnd);
}

struct CompanyDetailOwner : CZTCompanyDetailDlgCallback {
  CZTCompanyDetailDlg* dialog = nullptr;
  int closed = 0;
  void OnCompanyDetailDlgClosed(CZTCompanyDetailDlg* gone) override {
    ++closed;
    EXPECT_EQ(gone, dialog);
    delete gone;
    dialog = nullptr;
  }
};

TEST_F(PageBridgeTest, TheCompanyDetailsShowOnTheirFirstLoadAndThePageClosesTheWindow) {
  CompanyDetailOwner owner;
  owner.dialog = new CZTCompanyDetailDlg(
      Url("/vmt2016/ztapi/showUserInfo_v3_6.php?UserName=agent01&UserID=C7&PassPhrase=tok-secret-2"), &owner);
  ASSERT_TRUE(owner.dialog->CreateWithStyle(nullptr, L"company"));
  UiWindow window = UiDriver::FindWindow(L"CZTCompanyDetailDlg");
  ASSERT_TRUE(window);
  ASSERT_TRUE(PumpUntil([&] { return TabOf(window, L"switch") == 1; }));
  EXPECT_EQ(owner.dialog->GetBrowser()->GetRefreshCount(), 1);
  EXPECT_EQ(owner.dialog->GetBrowser()->GetNavigations().front().find(L"about:blank"), std::wstring::npos);
  EXPECT_EQ(LogText().find("tok-secret-2"), std::string::npos);
  EXPECT_NE(LogText().find("navigate showUserInfo url "), std::string::npos);
  // The page's own close button: window.external.CB_Close().
  ASSERT_TRUE(ZTWebBrowserEngine::Instance().RunScript(owner.dialog->GetBrowser(),
                                                       L"document.getElementById('close').click();"));
  ASSERT_TRUE(PumpUntil([&] { return owner.closed == 1; }));
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTCompanyDetailDlg"));
}

TEST_F(PageBridgeTest, APageWindowsPictureShowsItsPage) {
  SmartQueryOwner owner;
  auto* dialog = new CZTSmartQueryDlg(&owner);
  ASSERT_TRUE(dialog->CreateWithStyle(nullptr, L"smart"));
  ShowWindow(dialog->GetHWND(), SW_SHOW);
  const std::wstring page = Url("/vmt2016/ztapi/embed/supportIntelligentSearch.php?VendorID=3&UserName=agent01");
  dialog->LoadUrl(page, page);
  ASSERT_TRUE(PumpUntil([&] { return dialog->GetQueryUI()->GetLoadState() == CCEFControlUI::kLoaded; }));
  const RECT place = dialog->GetQueryUI()->GetPos();
  // The page's title strip (#2d8cf0) stands at the top of the control.
  const int x = (place.left + place.right) / 2, y = place.top + 10;
  const bool shown = PumpUntil([&] {
    dui_draw::Picture picture;
    if (!dui_draw::RenderWindow(dialog->GetHWND(), &picture, nullptr) || x >= picture.width || y >= picture.height) {
      return false;
    }
    const uint32_t pixel = picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.width) + x];
    return (pixel & 0xFFFFFF) == 0x2D8CF0;
  });
  EXPECT_TRUE(shown);
  DestroyWindow(dialog->GetHWND());
}

}  // namespace
