// The agent signs in through the login window as a user would, against the web API stand-in and
// the tunnel service (both real processes), and the UI controller makes this main window, which
// shows the agent's name, once the tunnel is up that he is online, and the rights the web API
// grants him.
#include "ui/main/tests/main_processes_fixture.h"
#include "ui/shell/CZTLoginDlg.h"

namespace main_test {
namespace {

namespace ts = testing_support;
using namespace std::chrono_literals;

using MainWindowSignInTest = MainWindowProcessesFixture;

TEST_F(MainWindowSignInTest, MainWindowProcessesSignInThroughTheLoginWindowShowsTheAgentAndHisState) {
  CZTUIContainer* ui = StartHub();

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
