// agentdesk as a program signs in from a start link, as a web page starts it: without the login
// dialog, against the web API stand-in and the tunnel service, and makes its main window; a
// start link whose account is broken signs nobody in and says why.
#include <signal.h>

#include <gtest/gtest.h>

#include <json/json.h>

#include "foundation/encoding_helpers.h"
#include "shell_fixture.h"
#include "testing/WebApiServer.h"
#include "testing/tunnel_service.h"

namespace shell_test {
namespace {

namespace ts = testing_support;
// The class of the main window the program's entry makes.
constexpr const wchar_t* kAgentdeskMainWindow = L"CZTMainDlg";
using namespace std::chrono_literals;

std::string Scenario() {
  Json::Value routes(Json::arrayValue);
  Json::Value login;
  login["path"] = "/vmt2016/ztapi/login_v3_7_2.php";
  login["query"]["UserName"] = "anna";
  login["query"]["PassWord"] = "pw-anna";
  login["reply"] = "APIResult;00;zanthe;anna;1;QWNtZQ==;MTI=;QW5uYQ==;;;5;1;0;;;2;1;0;";
  routes.append(login);
  Json::Value settings;
  settings["path"] = "/vmt2016/ztapi/getSupportSetting_v5_1.php";
  settings["reply"] = "APIResult;00;0;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;";
  routes.append(settings);
  Json::Value services;
  services["path"] = "/vmt2016/ztapi/GetTechServiceInfo_v3_3.php";
  services["reply"] = "APIResult;00;s1,QQ==,3;";
  routes.append(services);
  Json::Value scenario;
  scenario["default"] = "APIResult;00;";
  scenario["routes"] = routes;
  return Json::writeString(Json::StreamWriterBuilder(), scenario);
}

class AgentdeskSignInTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(ts::InstallPrograms(AppFile(""), {"agentdesk", "natlink.so", "Pellium.so"}));
    ASSERT_TRUE(m_tunnel.Start());
    m_web = std::make_unique<ts::WebApiServer>(AppFile("web"));
    ASSERT_TRUE(m_web->Start(Scenario()));
    WriteConfig("[main]\nCurrAddr=127.0.0.1\nCurrPort=" + std::to_string(m_web->port()) + "\n");
  }
  void TearDown() override {
    if (m_agentdesk.running()) m_agentdesk.kill(SIGKILL);
    m_agentdesk.wait(20s);
    ShellTest::TearDown();
  }

  bool Start(const std::string& imparamJson) {
    m_agentdesk.endDescendantsWithIt();  // its watchdog copy
    const std::string link = "-URL=zidevereve://imparam=" + Base64Encode(imparamJson);
    return m_agentdesk.start(AppFile("agentdesk"), {link}, {m_tunnel.environmentEntry()}, AppFile("out.txt"));
  }
  // Every log of the program as UTF-8, for checks and failure messages.
  std::string Log() const {
    std::string all;
    if (!std::filesystem::exists(AppFile("log"))) return all;
    for (const auto& entry : std::filesystem::directory_iterator(AppFile("log"))) {
      const std::string bytes = ts::ReadFile(entry.path().string());
      all += Utf8(foundation_test::FromUtf16Le(bytes.size() >= 2 ? bytes.substr(2) : ""));
    }
    return all;
  }
  bool LogHas(const std::string& text) {
    return ts::WaitFor([&] { return Log().find(text) != std::string::npos; }, 20s);
  }
  int Requests(const std::string& path) {
    int count = 0;
    for (const Json::Value& request : m_web->Requests()) count += request["path"].asString() == "/vmt2016/ztapi/" + path;
    return count;
  }

  ts::TunnelService m_tunnel;
  std::unique_ptr<ts::WebApiServer> m_web;
  ts::ChildProcess m_agentdesk;
};

TEST_F(AgentdeskSignInTest, AStartLinkSignsInWithoutTheDialogAndTheExitLogsOut) {
  ASSERT_TRUE(Start(R"({"action":"login","username":"anna","usertoken":"pw-anna"})"));
  ASSERT_TRUE(LogHas("timer over and new main dlg end")) << Log();
  ASSERT_TRUE(LogHas("tunnel logged in")) << Log();
  // agentdesk's main window (ui/main) in the other process.
  EXPECT_NE(FindWindowW(kAgentdeskMainWindow, nullptr), nullptr) << "the main window of the other process";
  EXPECT_TRUE(ts::WaitFor([&] { return CZTConfig::GetInstance().GetPeerState(true) == 2; }, 20s));
  EXPECT_EQ(Requests("login_v3_7_2.php"), 1);
  EXPECT_EQ(Log().find("pw-anna"), std::string::npos) << "the password stays out of the log";
  // An account from a link is not one the agent typed: it joins no account slot, and its
  // password is nowhere in the settings.
  CZTConfig::GetInstance().Load();
  EXPECT_TRUE(CZTConfig::GetInstance().GetIni().GetString(L"Account_0", L"name").empty());
  const std::string stored = ts::ReadFile(AppFile("config.ini"));
  EXPECT_EQ(stored.find("pw-anna"), std::string::npos);
  EXPECT_EQ(Utf8(foundation_test::FromUtf16Le(stored)).find("pw-anna"), std::string::npos);

  m_agentdesk.kill(SIGTERM);
  EXPECT_EQ(m_agentdesk.wait(20s), 1);
  EXPECT_EQ(Requests("OnSupportorQuit.php"), 1);
  EXPECT_NE(Log().find("delete main dialog"), std::string::npos);
  EXPECT_NE(Log().find("delete login dialog"), std::string::npos);
}

TEST_F(AgentdeskSignInTest, AStartLinkWithABrokenAccountSignsNobodyIn) {
  struct Case {
    const char* name;
    const char* imparam;
    const char* logLine;
  };
  const Case cases[] = {
      {"no token", R"({"action":"login","username":"anna"})", "start link asks for a login without user name or token"},
      {"a token that is no text", R"({"action":"login","username":"anna","usertoken":[1]})",
       "imparam member usertoken is not a text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(AppFile("log"));
    ASSERT_TRUE(Start(c.imparam));
    ASSERT_TRUE(LogHas("agentdesk is up")) << Log();
    EXPECT_NE(Log().find(c.logLine), std::string::npos) << Log();
    // The window waits for the agent instead of signing in.
    EXPECT_NE(Log().find("waiting for the agent"), std::string::npos) << Log();
    EXPECT_NE(FindWindowW(L"CZTLoginDlg", nullptr), nullptr);
    EXPECT_EQ(FindWindowW(kAgentdeskMainWindow, nullptr), nullptr);
    m_agentdesk.kill(SIGTERM);
    EXPECT_EQ(m_agentdesk.wait(20s), 1);
    EXPECT_EQ(Requests("login_v3_7_2.php"), 0);
  }
}

}  // namespace
}  // namespace shell_test
