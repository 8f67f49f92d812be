// The main window made by the UI controller after a sign-in through the login window, against
// the web API stand-in and the tunnel service (both real processes).
#pragma once

#include <json/json.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

namespace ts = testing_support;
using namespace std::chrono_literals;

// A webapisvc scenario of the routes given (a path below /vmt2016/ztapi/ and its reply); anything
// else is answered "APIResult;00;".
inline Json::Value ApiScenario(const std::vector<std::pair<std::string, std::string>>& routes) {
  Json::Value scenario;
  scenario["default"] = "APIResult;00;";
  scenario["routes"] = Json::Value(Json::arrayValue);
  for (const auto& [path, reply] : routes) {
    Json::Value route;
    route["path"] = "/vmt2016/ztapi/" + path;
    route["reply"] = reply;
    scenario["routes"].append(route);
  }
  return scenario;
}

inline std::string ApiScenarioText(const Json::Value& scenario) {
  return Json::writeString(Json::StreamWriterBuilder(), scenario);
}

// A webapisvc scenario in which agent 1 ("Anna", base64 "QW5uYQ==") of the vendor "zanthe", the
// tunnel account f00000001, signs in; extra holds further routes (a path below /vmt2016/ztapi/
// and its reply). Anything else is answered "APIResult;00;".
inline std::string AnnaSignInScenario(const std::vector<std::pair<std::string, std::string>>& extra = {}) {
  std::string settings = "APIResult;00;";
  for (int i = 0; i < 21; ++i) settings += (i == 0 ? "0" : "1") + std::string(";");
  std::vector<std::pair<std::string, std::string>> routes = {
      {"login_v3_7_2.php", "APIResult;00;zanthe;anna;1;QWNtZQ==;MTI=;QW5uYQ==;;;5;1;0;;;2;1;0;"},
      {"getSupportSetting_v5_1.php", settings},
      {"GetTechServiceInfo_v3_3.php", "APIResult;00;s1,QQ==,3;"}};
  routes.insert(routes.end(), extra.begin(), extra.end());
  return ApiScenarioText(ApiScenario(routes));
}

// The test's web API answers (a webapisvc scenario) come from Scenario().
class MainWindowSignInTest : public MainWindowTest {
 protected:
  virtual std::string Scenario() const = 0;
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

  // The hub signs in as the agent through the login window; the controller, or null when the
  // sign-in did not get as far as the main window.
  CZTUIContainer* SignIn(const std::wstring& name, const std::wstring& password) {
    m_hub = std::make_unique<CZTSupportContainer>();
    m_hub->SetBuiltInApiHost(Utf8ToWide(m_webServer->host()));
    auto controller = std::make_unique<CZTUIContainer>(*m_hub, &m_factory);
    CZTUIContainer* ui = controller.get();
    m_hub->SetUI(std::move(controller));
    if (!m_hub->Start(GetModuleHandleW(nullptr))) return nullptr;
    UiWindow login = UiDriver::FindWindow(L"CZTLoginDlg");
    if (!login.Control(L"edit_name").Type(name) || !login.Control(L"edit_password").Type(password) ||
        !login.Control(L"btn_login").Click()) {
      return nullptr;
    }
    if (!PumpUntil([&] { return ui->IsLoggedIn(); })) return nullptr;
    UiDriver::Advance(CZTLoginDlg::kWaitPeriod);
    return ui->GetMainDialog() ? ui : nullptr;
  }

  ts::TunnelService m_tunnel;
  std::unique_ptr<ts::WebApiServer> m_webServer;
  std::unique_ptr<CZTSupportContainer> m_hub;
  CZTMainDlgFactory m_factory;
};


}  // namespace main_test
