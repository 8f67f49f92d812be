// The agent signs in as a user would: the login window, filled and clicked through the test
// driver, hands the account to the hub, which signs in against the web API stand-in and then the
// tunnel service (both real processes); the UI controller makes the main window once both the
// web login and the login window's minimum wait are over.
#include <unistd.h>

#include <gtest/gtest.h>

#include <json/json.h>

#include "dui_draw/CairoRenderer.h"
#include "foundation/CZTExtension.h"
#include "platform/win32/standin/xdisplay.h"
#include "foundation/CZTStartupParam.h"
#include "foundation/string_helpers.h"
#include "session/CZTContainer.h"
#include "session/CZTSupportContainer.h"
#include "shell_fixture.h"
#include "testing/WebApiServer.h"
#include "testing/tunnel_service.h"
#include "testing/xdisplay/x_display.h"
#include "testing/xdisplay/x_person.h"
#include "ui/shell/CZTLoginDlg.h"
#include "ui/shell/CZTMainFrame.h"
#include "ui/shell/CZTUIContainer.h"

namespace shell_test {
namespace {

namespace ts = testing_support;
using namespace std::chrono_literals;

// The web results wait while held: the test decides whether the web login or the login window's
// minimum wait comes first.
class HoldingHub : public CZTSupportContainer {
 public:
  using CZTSupportContainer::CZTSupportContainer;
  void Hold() { m_hold = true; }
  void Release() {
    m_hold = false;
    if (m_held) PostMessageW(GetWindowHandle(), kMsgWebResultReady, 0, 0);
    m_held = false;
  }
  bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kMsgWebResultReady && m_hold) {
      m_held = true;
      return true;
    }
    return CZTSupportContainer::HandleMessage(window, message, wParam, lParam);
  }

 private:
  bool m_hold = false;
  bool m_held = false;
};

std::string Scenario() {
  Json::Value routes(Json::arrayValue);
  auto route = [&](const std::string& path, const std::string& reply, const char* name = nullptr,
                   const char* password = nullptr) {
    Json::Value r;
    r["path"] = "/vmt2016/ztapi/" + path;
    r["reply"] = reply;
    if (name) r["query"]["UserName"] = name;
    if (password) r["query"]["PassWord"] = password;
    routes.append(r);
  };
  // Agent 1 of the vendor "zanthe": the account f00000001.
  route("login_v3_7_2.php", "APIResult;00;zanthe;anna;1;QWNtZQ==;MTI=;QW5uYQ==;;;5;1;0;;;2;1;0;", "anna", "pw-anna");
  route("login_v3_7_2.php", "APIResult;01;wrong password;");
  std::string settings = "APIResult;00;";
  for (int i = 0; i < 21; ++i) settings += (i == 0 ? "0" : "1") + std::string(";");
  route("getSupportSetting_v5_1.php", settings);
  route("GetTechServiceInfo_v3_3.php", "APIResult;00;s1,QQ==,3;");
  Json::Value scenario;
  scenario["default"] = "APIResult;00;";
  scenario["routes"] = routes;
  return Json::writeString(Json::StreamWriterBuilder(), scenario);
}

class WindowSignInTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(ts::InstallPrograms(AppFile(""), {"natlink.so", "Pellium.so"}));
    ASSERT_EQ(chdir(AppFile("").c_str()), 0);  // the tunnel library is loaded from the program folder
    std::filesystem::create_directories(AppFile("icon"));
    for (const char* name : {"logo.ico", "logo_init.ico", "kickout.ico", "logo_link1.ico", "logo_link2.ico"}) {
      ts::WriteFile(AppFile(std::string("icon/") + name), "icon");
    }
    ASSERT_TRUE(CZTExtension::GetInstance().IsLoaded() || CZTExtension::GetInstance().Load());
    CZTStartupParam::GetInstance().ParseStartUrl(L"zidevereve://none=1");
    // The tunnel library reads the service's address once per process: one service for all.
    if (!s_tunnel) {
      static ts::TunnelService tunnel;
      s_tunnel = &tunnel;
      ASSERT_TRUE(s_tunnel->Start());
      setenv("NATLINK_SERVICE", s_tunnel->address().c_str(), 1);
    }
    ASSERT_TRUE(s_tunnel->running() || s_tunnel->Start({}, s_tunnel->port()));
    m_web = std::make_unique<ts::WebApiServer>(AppFile("web" + std::to_string(++s_servers)));
    ASSERT_TRUE(m_web->Start(Scenario()));
    WriteConfig("");
    CZTConfig::GetInstance().SetApiServer(L"");
  }
  void TearDown() override {
    if (m_hub) m_hub->Shutdown();
    m_hub.reset();
    m_web.reset();
    ShellTest::TearDown();
  }

  void StartHub() {
    m_hub = std::make_unique<HoldingHub>();
    m_hub->SetBuiltInApiHost(Utf8ToWide(m_web->host()));
    auto ui = std::make_unique<CZTUIContainer>(*m_hub);
    m_ui = ui.get();
    m_hub->SetUI(std::move(ui));
    ASSERT_TRUE(m_hub->Start(GetModuleHandleW(nullptr)));
  }
  // The messages of the hub's threads (web results, the tunnel) arrive in real time.
  bool PumpUntil(const std::function<bool()>& cond) {
    return ts::WaitFor(
        [&] {
          UiDriver::Pump();
          return cond();
        },
        20s, 1ms);
  }
  // The hub's exit ends its message loop with WM_QUIT; here the test's pump goes on.
  static void TakeQuit() {
    UiDriver::Pump();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  UiWindow Login() { return UiDriver::FindWindow(L"CZTLoginDlg"); }
  void Fill(const std::wstring& name, const std::wstring& password) {
    UiWindow login = Login();
    ASSERT_TRUE(login.Control(L"edit_name").Type(name));
    ASSERT_TRUE(login.Control(L"edit_password").Type(password));
  }
  CZTMainFrame* Main() { return m_ui ? static_cast<CZTMainFrame*>(m_ui->GetMainDialog()) : nullptr; }
  std::vector<std::wstring> Boxes() { return MessageBoxTexts(); }
  // The program's logs, for failure messages.
  std::string Log() const {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(AppFile("log"))) {
      const std::string bytes = ts::ReadFile(entry.path().string());
      all += "--- " + entry.path().filename().string() + "\n" +
             Utf8(foundation_test::FromUtf16Le(bytes.size() >= 2 ? bytes.substr(2) : ""));
    }
    return all;
  }

  static inline ts::TunnelService* s_tunnel = nullptr;
  static inline int s_servers = 0;
  std::unique_ptr<ts::WebApiServer> m_web;
  std::unique_ptr<HoldingHub> m_hub;
  CZTUIContainer* m_ui = nullptr;
};

TEST_F(WindowSignInTest, TheMainWindowComesWhenBothTheWebLoginAndTheWaitAreOver) {
  enum Order { kWaitFirst, kWebFirst, kTunnelBeforeWait };
  struct Case {
    const char* name;
    Order order;
  };
  const Case cases[] = {
      {"wait over, then the web login", kWaitFirst},
      {"web login, then the wait over", kWebFirst},
      {"web login and tunnel, then the wait over", kTunnelBeforeWait},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartHub();
    ASSERT_TRUE(Login().Visible());
    EXPECT_EQ(m_ui->GetTray().GetKey(), L"agentdesk");
    // A tunnel result before any web login changes nothing.
    m_ui->OnTunnelLoginResult(true);
    EXPECT_FALSE(m_ui->IsTunnelOnline());
    EXPECT_EQ(m_ui->GetTray().GetKey(), L"agentdesk");

    Fill(L"anna", L"pw-anna");
    if (c.order == kWaitFirst) m_hub->Hold();
    ASSERT_TRUE(Login().Control(L"btn_login").Click());
    EXPECT_EQ(m_ui->GetTray().GetKey(), L"logining");
    EXPECT_TRUE(m_ui->GetTray().Kit().IsAnimating());
    if (c.order == kWaitFirst) {
      UiDriver::Advance(CZTLoginDlg::kWaitPeriod);
      EXPECT_EQ(Main(), nullptr);
      m_hub->Release();
      ASSERT_TRUE(PumpUntil([&] { return Main() != nullptr; }));
    } else {
      ASSERT_TRUE(PumpUntil([&] { return m_ui->IsLoggedIn(); }));
      if (c.order == kTunnelBeforeWait) {
        ASSERT_TRUE(PumpUntil([&] { return m_ui->IsTunnelOnline(); }));
      }
      EXPECT_EQ(Main(), nullptr) << "no main window before the wait is over";
      UiDriver::Advance(CZTLoginDlg::kWaitPeriod);
      ASSERT_NE(Main(), nullptr);
    }
    ASSERT_TRUE(PumpUntil([&] { return m_ui->IsTunnelOnline(); })) << Log();
    EXPECT_EQ(Main()->GetOnlineState(), 1);
    EXPECT_TRUE(IsWindowVisible(Main()->Handle()));
    EXPECT_FALSE(Login().Visible());
    EXPECT_EQ(m_ui->GetMainWindow(), Main()->Handle());
    EXPECT_EQ(m_ui->GetTray().GetKey(), L"agentdesk");
    EXPECT_FALSE(m_ui->GetTray().Kit().IsAnimating());
    EXPECT_EQ(m_hub->GetSelf().GetAccount(), L"f00000001");
    EXPECT_EQ(CZTConfig::GetInstance().GetPeerState(true), 2);
    // The account is remembered in its slot, its password not at all (not asked to).
    EXPECT_EQ(CZTConfig::GetInstance().GetIni().GetString(L"Account_0", L"name"), L"anna");
    EXPECT_EQ(ts::ReadFile(AppFile("config.ini")).find("pw-anna"), std::string::npos);
    EXPECT_TRUE(Boxes().empty()) << Utf8(Boxes().front());

    // A second report of the web login makes no second window.
    CZTMainWindowInterface* first = m_ui->GetMainDialog();
    m_ui->CreateMainDialog();
    EXPECT_EQ(m_ui->GetMainDialog(), first);

    // The exit: the web logout, then both windows close and the hub lets the controller go.
    m_ui->OnExit();
    EXPECT_EQ(m_ui->GetTray().GetKey(), L"exit");
    EXPECT_TRUE(Main()->IsExitWaitShown());
    ASSERT_TRUE(PumpUntil([&] { return m_hub->GetUI() == nullptr; }));
    EXPECT_FALSE(UiDriver::FindWindow(L"CZTLoginDlg"));
    EXPECT_FALSE(UiDriver::FindWindow(CZTMainFrame::kClassName));
    m_ui = nullptr;
    EXPECT_TRUE(PumpUntil([&] {
      for (const Json::Value& request : m_web->Requests())
        if (request["path"].asString() == "/vmt2016/ztapi/OnSupportorQuit.php") return true;
      return false;
    })) << "the exit logs out on the web";
    m_hub->Shutdown();
    m_hub.reset();
    TakeQuit();
    m_web->ClearRequests();
  }
}

TEST_F(WindowSignInTest, AFailedSignInLeavesTheLoginWindowUsableAndSavesNothing) {
  struct Case {
    const char* name;
    std::wstring account, password;
  };
  const Case cases[] = {
      {"wrong password", L"anna", L"guess"},
      {"name longer than the login-name block holds", std::wstring(40, L'a'), L"pw-anna"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartHub();
    Fill(c.account, c.password);
    ASSERT_TRUE(Login().Control(L"btn_login").Click());
    ASSERT_TRUE(PumpUntil([&] { return !Boxes().empty(); }));
    UiDriver::Advance(CZTLoginDlg::kWaitPeriod);
    EXPECT_EQ(Main(), nullptr);
    EXPECT_FALSE(m_ui->IsLoggedIn());
    EXPECT_EQ(CZTConfig::GetInstance().GetPeerState(true), 4);
    EXPECT_EQ(Boxes().size(), 1u);
    // Back to the input page, the animation stopped, nothing stored.
    EXPECT_EQ(Login().Control(L"switch").CurSel(), 0);
    EXPECT_TRUE(Login().Control(L"btn_login").Visible());
    EXPECT_FALSE(m_ui->GetTray().Kit().IsAnimating());
    EXPECT_TRUE(CZTConfig::GetInstance().GetIni().GetString(L"Account_0", L"name").empty());
    // The window still signs in with the right account.
    Login().Control(L"edit_name").as<DuiLib::CEditUI>(L"Edit")->SetText(L"anna");
    Login().Control(L"edit_password").as<DuiLib::CEditUI>(L"Edit")->SetText(L"pw-anna");
    ASSERT_TRUE(Login().Control(L"btn_login").Click());
    ASSERT_TRUE(PumpUntil([&] { return m_ui->IsLoggedIn(); }));
    UiDriver::Advance(CZTLoginDlg::kWaitPeriod);
    ASSERT_NE(Main(), nullptr);
    EXPECT_EQ(CZTConfig::GetInstance().GetIni().GetString(L"Account_0", L"name"), L"anna");
    m_hub->Shutdown();
    m_hub.reset();
    m_ui = nullptr;
    TakeQuit();
    CloseMessageBoxes();
    WriteConfig("");
  }
}

// The same sign-in on an X display (Xvfb, no window manager), by a person with xdotool: the login
// window is on the screen as its own picture, the account and password are typed there and the
// login button clicked; the main window replaces it, and a right click on the tray icon's window
// opens the tray menu.
TEST_F(WindowSignInTest, APersonSignsInOnAnXDisplayAndOpensTheTrayMenu) {
  e2e::Xvfb xvfb;
  ASSERT_TRUE(xvfb.start()) << "Xvfb did not start";
  // The test runs in a process of its own: the first window opens the display.
  setenv("DISPLAY", xvfb.display.c_str(), 1);
  setenv(win32::xdisplay::kEnableVariable, "1", 1);
  dui_draw::PaintWindowsOnDisplay();
  ASSERT_TRUE(win32::xdisplay::Active());
  const e2e::XPerson person(xvfb.display);
  auto screen = [&](HWND window) {
    dui_draw::Picture picture;
    e2e::XGeometry place;
    if (!person.geometry(win32::xdisplay::XWindowOf(window), &place) || !place.viewable) return picture;
    picture.width = place.width;
    picture.height = place.height;
    if (!person.screenshot(place.x, place.y, place.width, place.height, &picture.pixels)) picture = {};
    return picture;
  };
  auto showsItsPicture = [&](HWND window) {
    return PumpUntil([&] {
      dui_draw::Picture own;
      dui_draw::RenderWindow(window, &own, nullptr);
      return dui_draw::DifferingShare(screen(window), own, 8) <= 0.01;
    });
  };
  auto only = [&](const std::string& className) {
    unsigned long found = 0;
    PumpUntil([&] {
      const std::vector<unsigned long> windows = person.windowsOfClass(className);
      found = windows.size() == 1 ? windows.front() : 0;
      return found != 0;
    });
    return found;
  };
  auto centre = [](const UiControl& control) {
    const RECT rc = control.Pos();
    return std::make_pair((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  };

  StartHub();
  const unsigned long login = only("CZTLoginDlg");
  ASSERT_NE(login, 0u) << "the login window is on the display";
  EXPECT_TRUE(showsItsPicture(Login().hwnd()));
  const auto [nameX, nameY] = centre(Login().Control(L"edit_name"));
  ASSERT_TRUE(person.click(login, nameX, nameY));
  ASSERT_TRUE(PumpUntil([&] { return Login().Control(L"edit_name").get()->IsFocused(); }));
  ASSERT_TRUE(person.type("anna"));
  const auto [passwordX, passwordY] = centre(Login().Control(L"edit_password"));
  ASSERT_TRUE(person.click(login, passwordX, passwordY));
  ASSERT_TRUE(PumpUntil([&] { return Login().Control(L"edit_password").get()->IsFocused(); }));
  ASSERT_TRUE(person.type("pw-anna"));
  ASSERT_TRUE(PumpUntil([&] { return Login().Control(L"edit_name").Text() == L"anna"; }));
  EXPECT_TRUE(showsItsPicture(Login().hwnd())) << "what was typed is on the screen";
  const auto [loginX, loginY] = centre(Login().Control(L"btn_login"));
  ASSERT_TRUE(person.click(login, loginX, loginY));

  ASSERT_TRUE(PumpUntil([&] { return m_ui->IsLoggedIn(); })) << Log();
  UiDriver::Advance(CZTLoginDlg::kWaitPeriod);
  ASSERT_TRUE(PumpUntil([&] { return Main() != nullptr; }));
  wchar_t mainClass[64] = {0};
  GetClassNameW(Main()->Handle(), mainClass, 63);
  ASSERT_NE(only(Utf8(mainClass)), 0u) << "the main window is on the display";
  EXPECT_TRUE(PumpUntil([&] { return person.windowsOfClass("CZTLoginDlg").empty(); })) << "it replaced the login window";
  EXPECT_TRUE(showsItsPicture(Main()->Handle()));

  const unsigned long tray = only(Utf8(CSystemTray::kIconWindowClass));
  ASSERT_NE(tray, 0u) << "the tray icon has a window of its own on the display";
  ASSERT_TRUE(person.click(tray, CSystemTray::kIconWindowSize / 2, CSystemTray::kIconWindowSize / 2, 3));
  ASSERT_NE(only("CZTMenuDlg"), 0u) << "the tray menu opened";
  UiWindow menu = UiDriver::FindWindow(L"CZTMenuDlg");
  EXPECT_TRUE(showsItsPicture(menu.hwnd()));
  m_hub->Shutdown();
  m_hub.reset();
  m_ui = nullptr;
  TakeQuit();
  // Programs that later tests start stay headless.
  unsetenv(win32::xdisplay::kEnableVariable);
}

}  // namespace
}  // namespace shell_test
