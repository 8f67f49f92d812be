// The agent signs in through the login window as a user would, against the web API stand-in and
// the tunnel service (both real processes), and the UI controller makes this main window, which
// shows the agent's name, once the tunnel is up that he is online, and the rights the web API
// grants him.
#include <json/json.h>

#include "ui/main/tests/main_sign_in_fixture.h"

namespace main_test {
namespace {

std::string SignInScenario() {
  return AnnaSignInScenario({
      // Agent 1 may add tasks; agent 2 may not.
      {"GetSupporterPower.php", R"(APIResult;00;{"1":{"power":["02060105"]},"2":{"power":["01"]}};)"},
      // The server takes the agent's state as he sends it: idle.
      {"updateBusyIdleState.php", "APIResult;00;0;"},
  });
}

class SignInTest : public MainWindowSignInTest {
 protected:
  std::string Scenario() const override { return SignInScenario(); }
};

TEST_F(SignInTest, MainWindowProcessesSignInThroughTheLoginWindowShowsTheAgentAndHisState) {
  CZTUIContainer* ui = SignIn(L"anna", L"pw-anna");
  ASSERT_NE(ui, nullptr);
  UiWindow main(ui->GetMainDialog()->Handle());
  ASSERT_TRUE(main);
  EXPECT_EQ(main.ClassName(), L"CZTMainDlg");
  EXPECT_TRUE(main.Visible());
  EXPECT_EQ(main.Control(L"btn_support").Text(), L"Anna");
  ASSERT_TRUE(PumpUntil([&] { return ui->IsTunnelOnline(); }));
  EXPECT_EQ(main.Control(L"control_status1").Image(), L"ball_green.png");
  EXPECT_TRUE(PumpUntil([&] { return main.Control(L"btn_status").Image() == L"btn_idle.png"; }));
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
