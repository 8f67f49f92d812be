// The agent signs in through the login window as a user would, against the web API stand-in and
// the tunnel service (both real processes), and the UI controller makes this main window, which
// shows the agent's name, once the tunnel is up that he is online, and the rights the web API
// grants him.
#include <unistd.h>

#include <json/json.h>

#include "foundation/CZTExtension.h"
#include "foundation/CZTStartupParam.h"
#include "foundation/string_helpers.h"
#include "session/CZTSupportContainer.h"
#include "testing/WebApiServer.h"
#include "testing/tunnel_service.h"
#include "ui/main/tests/main_fixture.h"
#include "ui/shell/CZTLoginDlg.h"
#include "ui/shell/CZTUIContainer.h"

namespace main_test {
namespace {

namespace ts = testing_support;
using namespace std::chrono_literals;

std::string Scenario() {
  Json::Value routes(Json::arrayValue);
  auto route = [&](const std::string& path, const std::string& reply) {
    Json::Value r;
    r["path"] = "/vmt2016/ztapi/" + path;
    r["reply"] = reply;
    routes.append(r);
  };
  // Agent 1 ("Anna", base64 "QW5uYQ==") of the vendor "zanthe": the account f00000001.
  route("login_v3_7_2.php", "APIResult;00;zanthe;anna;1;QWNtZQ==;MTI=;QW5uYQ==;;;5;1;0;;;2;1;0;");
  std::string settings = "APIResult;00;";
  for (int i = 0; i < 21; ++i) settings += (i == 0 ? "0" : "1") + std::string(";");
  route("getSupportSetting_v5_1.php", settings);
  route("GetTechServiceInfo_v3_3.php", "APIResult;00;s1,QQ==,3;");
  // Agent 1 may add tasks; agent 2 may not.
  route("GetSupporterPower.php", R"(APIResult;00;{"1":{"power":["02060105"]},"2":{"power":["01"]}};)");
  Json::Value scenario;
  scenario["default"] = "APIResult;00;";
  scenario["routes"] = routes;
  return Json::writeString(Json::StreamWriterBuilder(), scenario);
}

class MainWindowSignInTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_TRUE(ts::InstallPrograms(AppFile(""), {"natlink.so", "Pellium.so"}));
    ASSERT_EQ(chdir(AppFile("").c_str()), 0);  // the tunnel library is loaded from the program folder
    ASSERT_TRUE(CZTExtension::GetInstance().IsLoaded() || CZTExtension::GetInstance().Load());
    CZTStartupParam::GetInstance().ParseStartUrl(L"zidevereve://none=1");
    ASSERT_TRUE(m_tunnel.Start());
    setenv("NATLINK_SERVICE", m_tunnel.address().c_str(), 1);
    m_webServer = std::make_unique<ts::WebApiServer>(AppFile("web"));
    ASSERT_TRUE(m_webServer->Start(Scenario()));
    CZTConfig::GetInstance().SetApiServer(L"");
  }
  void TearDown() override {
    if (m_hub) m_hub->Shutdown();
    m_hub.reset();
    m_webServer.reset();
    UiDriver::Pump();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    MainWindowTest::TearDown();
  }

  ts::TunnelService m_tunnel;
  std::unique_ptr<ts::WebApiServer> m_webServer;
  std::unique_ptr<CZTSupportContainer> m_hub;
  CZTMainDlgFactory m_factory;
};

TEST_F(MainWindowSignInTest, MainWindowProcessesSignInThroughTheLoginWindowShowsTheAgentAndHisState) {
  m_hub = std::make_unique<CZTSupportContainer>();
  m_hub->SetBuiltInApiHost(Utf8ToWide(m_webServer->host()));
  auto controller = std::make_unique<CZTUIContainer>(*m_hub, &m_factory);
  CZTUIContainer* ui = controller.get();
  m_hub->SetUI(std::move(controller));
  ASSERT_TRUE(m_hub->Start(GetModuleHandleW(nullptr)));

  UiWindow login = UiDriver::FindWindow(L"CZTLoginDlg");
  ASSERT_TRUE(login.Control(L"edit_name").Type(L"anna"));
  ASSERT_TRUE(login.Control(L"edit_password").Type(L"pw-anna"));
  ASSERT_TRUE(login.Control(L"btn_login").Click());
  ASSERT_TRUE(PumpUntil([&] { return ui->IsLoggedIn(); }));
  UiDriver::Advance(CZTLoginDlg::kWaitPeriod);
  ASSERT_NE(ui->GetMainDialog(), nullptr);
  UiWindow main(ui->GetMainDialog()->Handle());
  ASSERT_TRUE(main);
  EXPECT_EQ(main.ClassName(), L"CZTMainDlg");
  EXPECT_TRUE(main.Visible());
  EXPECT_EQ(main.Control(L"btn_support").Text(), L"Anna");
  ASSERT_TRUE(PumpUntil([&] { return ui->IsTunnelOnline(); }));
  EXPECT_EQ(main.Control(L"control_status1").Image(), L"ball_green.png");
  EXPECT_EQ(main.Control(L"btn_status").Image(), L"btn_idle.png");
  // Its start requests went to the web API.
  EXPECT_TRUE(PumpUntil([&] {
    for (const Json::Value& request : m_webServer->Requests()) {
      if (request["path"].asString() == "/vmt2016/ztapi/GetSupportList_v4_0.php") return true;
    }
    return false;
  }));
  // The rights answer grants him adding tasks.
  auto* window = dynamic_cast<CZTMainDlg*>(ui->GetMainDialog());
  ASSERT_NE(window, nullptr);
  window->ShowPage(CZTMainDlg::kPageVisit);
  EXPECT_TRUE(PumpUntil([&] { return main.Control(L"btn_addtask").Visible(); }));

  // Closing the window only hides it; the exit closes it for good.
  ASSERT_TRUE(main.Close());
  EXPECT_TRUE(main.Exists());
  EXPECT_FALSE(main.Visible());
  ui->OnExit();
  ASSERT_TRUE(PumpUntil([&] { return m_hub->GetUI() == nullptr; }));
  EXPECT_FALSE(main.Exists());
}

}  // namespace
}  // namespace main_test
