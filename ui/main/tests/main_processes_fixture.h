// The main window made by the UI controller of a real hub, signed in against the web API
// stand-in and the tunnel service (both real processes): agent 1 ("Anna") of the vendor "zanthe",
// the tunnel account f00000001.
#pragma once

#include <unistd.h>

#include <json/json.h>

#include "foundation/CZTExtension.h"
#include "foundation/CZTStartupParam.h"
#include "foundation/string_helpers.h"
#include "session/CZTSupportContainer.h"
#include "testing/WebApiServer.h"
#include "testing/tunnel_service.h"
#include "ui/main/tests/main_fixture.h"
#include "ui/shell/CZTUIContainer.h"

namespace main_test {

inline std::string SignInScenario() {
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

class MainWindowProcessesFixture : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_TRUE(testing_support::InstallPrograms(AppFile(""), {"natlink.so", "Pellium.so"}));
    ASSERT_EQ(chdir(AppFile("").c_str()), 0);  // the tunnel library is loaded from the program folder
    ASSERT_TRUE(CZTExtension::GetInstance().IsLoaded() || CZTExtension::GetInstance().Load());
    CZTStartupParam::GetInstance().ParseStartUrl(L"zidevereve://none=1");
    ASSERT_TRUE(m_tunnel.Start());
    setenv("NATLINK_SERVICE", m_tunnel.address().c_str(), 1);
    m_webServer = std::make_unique<testing_support::WebApiServer>(AppFile("web"));
    ASSERT_TRUE(m_webServer->Start(SignInScenario()));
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

  // The hub with its UI controller, started: the login window shows.
  CZTUIContainer* StartHub() {
    m_hub = std::make_unique<CZTSupportContainer>();
    m_hub->SetBuiltInApiHost(Utf8ToWide(m_webServer->host()));
    auto controller = std::make_unique<CZTUIContainer>(*m_hub, &m_factory);
    CZTUIContainer* ui = controller.get();
    m_hub->SetUI(std::move(controller));
    EXPECT_TRUE(m_hub->Start(GetModuleHandleW(nullptr)));
    return ui;
  }

  // The messages of the hub's threads (web results, the tunnel) arrive in real time.
  bool PumpUntil(const std::function<bool()>& cond) {
    using namespace std::chrono_literals;
    return testing_support::WaitFor(
        [&] {
          UiDriver::Pump();
          return cond();
        },
        30s, 1ms);
  }

  testing_support::TunnelService m_tunnel;
  std::unique_ptr<testing_support::WebApiServer> m_webServer;
  std::unique_ptr<CZTSupportContainer> m_hub;
  CZTMainDlgFactory m_factory;
};

}  // namespace main_test
