// The agent connects by ID from the main window with the real hub, against the tunnel service,
// the web API stand-in and two customers' programs (customersim), all separate processes: a
// customer nobody answers for times out, and a launcher's remote link that came meanwhile was
// dropped; sent again, the link connects, and a connect typed into the ID field follows. Each session opens and the recent
// IDs in config.ini are rewritten newest first, without a duplicate.
#include <json/json.h>

#include "foundation/CZTExternalConfig.h"
#include "foundation/encoding_helpers.h"
#include "ui/main/tests/main_sign_in_fixture.h"

namespace main_test {
namespace {

constexpr ULONG_PTR kLauncherLink = 2232;

class MainWindowConnectTest : public MainWindowSignInTest {
 protected:
  // Agent 1 ("Anna") of the vendor "zanthe": the tunnel account f00000001.
  std::string Scenario() const override { return AnnaSignInScenario(); }
  void TearDown() override {
    for (const char* go : {"go-a", "go-b"}) ts::WriteFile(AppFile(go), "go");
    CZTStartupParam& start = CZTStartupParam::GetInstance();
    start.SetAction(L"");
    start.SetUniqueId(L"");
    MainWindowSignInTest::TearDown();
  }

  // A customer's program that accepts the agent's chat and holds the session until its go file.
  void StartCustomer(ts::ChildProcess& customer, const std::string& account, const std::string& go) {
    const std::string script = AppFile(account + ".script");
    ASSERT_TRUE(ts::WriteFile(script, "answer-chat accept\naccept\nwait chat?\nsay hello agent\nwait-file " +
                                          AppFile(go) + "\ndisconnect\n"));
    ASSERT_TRUE(customer.start(ts::BinPath("customersim"), {"--account", account, "--script", script},
                               {m_tunnel.environmentEntry()}, AppFile(account + ".out")));
  }
  std::string Output(const std::string& account) { return ts::ReadFile(AppFile(account + ".out")); }

  void CopyData(ULONG_PTR kind, const std::string& bytes) {
    COPYDATASTRUCT data{kind, static_cast<DWORD>(bytes.size()), const_cast<char*>(bytes.data())};
    SendMessageW(m_hub->GetWindowHandle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    UiDriver::Pump();
  }

};

TEST_F(MainWindowConnectTest, MainWindowProcessesConnectByIdTimeOutARemoteLinkAndTheRecentIds) {
  // The account's slot 0 is free: the sign-in of "anna" takes it.
  WriteConfig("[Account_0]\nuniqueid_0=111111111 (PC-1)\nuniqueid_1=123456789\n");
  ts::ChildProcess customerA;
  ts::ChildProcess customerB;

  CZTUIContainer* ui = SignIn(L"anna", L"pw-anna");
  ASSERT_NE(ui, nullptr);
  UiWindow main(ui->GetMainDialog()->Handle());
  auto* window = dynamic_cast<CZTMainDlg*>(ui->GetMainDialog());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return ui->IsTunnelOnline(); }));
  // Each customer starts shortly before his connect: his program waits 20 s for the agent.
  StartCustomer(customerA, "123456789", "go-a");
  ASSERT_TRUE(PumpUntil([&] { return Output("123456789").find("ready") != std::string::npos; })) << Output("123456789");
  EXPECT_EQ(main.Control(L"combo_id").Rows(), (std::vector<std::wstring>{L"111111111 (PC-1)", L"123456789"}));

  // A customer nobody answers for: the connect times out after 45 s ...
  // The sign-in replies do not carry the remote right yet, so its option stays disabled.
  window->ShowPage(CZTMainDlg::kPageRemote);
  UiDriver::Pump();
  main.Paint();
  UiControl edit = main.Control(L"edit_id");
  edit.get()->SetText(L"");
  ASSERT_TRUE(edit.Type(L"987654321"));
  ASSERT_TRUE(main.Control(L"btn_connect").Click());
  EXPECT_EQ(main.Control(L"text_notify").Text(), L"正在检查双方是否在线");
  // ... and a launcher's remote link that arrives meanwhile is turned away and dropped.
  const std::string link = "-URL=\"zidevereve://imparam=" +
                           Base64Encode(R"({"action":"remote","uniqueid":"123456789","connecttoken":"tok-7","sessionid":"s-42"})") +
                           "\"";
  CopyData(kLauncherLink, link);
  EXPECT_EQ(CZTStartupParam::GetInstance().GetUniqueId(), L"");
  EXPECT_NE(Log().find(L"remote link to 123456789 not connected, dropped"), std::wstring::npos);
  EXPECT_EQ(main.Control(L"text_notify").Text(), L"正在检查双方是否在线");
  UiDriver::Pump();
  UiDriver::Advance(45000);
  EXPECT_EQ(main.Control(L"text_notify").Text(), L"连接失败，对方不在线！");
  EXPECT_NE(CZTConfig::GetInstance().GetExternalConfig().GetValue("ConnectionStatus").find("\"987654321\":\"2\""),
            std::string::npos);

  // Back to idle the dropped link does not come back; sent again, it connects with its token and
  // session, and the session opens.
  UiDriver::Advance(3000);
  EXPECT_EQ(edit.RawText(), L"987654321");
  CopyData(kLauncherLink, link);
  EXPECT_EQ(CZTStartupParam::GetInstance().GetUniqueId(), L"");
  EXPECT_EQ(edit.RawText(), L"123456789");
  ASSERT_TRUE(PumpUntil([&] { return main.Control(L"text_notify").Text() == L"连接成功！"; }))
      << Output("123456789") << main.Control(L"text_notify").Text();
  ASSERT_TRUE(PumpUntil([&] { return Output("123456789").find("hello agent") != std::string::npos; }));
  // The session's request to the customer carries them (the agent's log shows what was sent,
  // the session id masked).
  EXPECT_NE(Log().find(L"sessionid:**** auto_connect:1"), std::wstring::npos);
  EXPECT_EQ(Log().find(L"s-42"), std::wstring::npos);
  EXPECT_EQ(main.Control(L"combo_id").Rows(), (std::vector<std::wstring>{L"123456789", L"111111111 (PC-1)"}));

  // Typed into the ID field: the other customer; his stored entry moves to the front.
  StartCustomer(customerB, "111111111", "go-b");
  ASSERT_TRUE(PumpUntil([&] { return Output("111111111").find("ready") != std::string::npos; })) << Output("111111111");
  UiDriver::Advance(3000);
  edit.get()->SetText(L"");
  ASSERT_TRUE(edit.Type(L"111111111"));
  EXPECT_FALSE(main.Control(L"text_notify").Visible());
  // The match from the recent IDs shows under the field, over the buttons; the agent picks it.
  UiControl matches = main.Control(L"_main_search_list");
  EXPECT_EQ(matches.Rows(), (std::vector<std::wstring>{L"我连接过的", L"111111111 ( PC-1)"}));
  main.Paint();
  EXPECT_FALSE(main.Control(L"btn_connect").Click()) << "covered by the matches";
  ASSERT_TRUE(matches.Select(1));
  EXPECT_FALSE(matches.Visible());
  EXPECT_EQ(edit.RawText(), L"111111111 ( PC-1)");
  main.Paint();
  ASSERT_TRUE(main.Control(L"btn_connect").Click());
  // This customer answers at once: how far the notice got by now is his program's pace.
  EXPECT_TRUE(window->IsConnectRunning());
  ASSERT_TRUE(PumpUntil([&] { return main.Control(L"text_notify").Text() == L"连接成功！"; }))
      << Output("111111111") << main.Control(L"text_notify").Text();
  EXPECT_EQ(main.Control(L"combo_id").Rows(), (std::vector<std::wstring>{L"111111111", L"123456789"}));
  EXPECT_EQ(edit.RawText(), L"111111111");
  const CZTConfigIni ini;
  EXPECT_EQ(ini.GetString(L"Account_0", L"uniqueid_0"), L"111111111");
  EXPECT_EQ(ini.GetString(L"Account_0", L"uniqueid_1"), L"123456789");
  EXPECT_EQ(ini.GetString(L"Account_0", L"uniqueid_2"), L"");
  ASSERT_TRUE(PumpUntil([&] { return Output("111111111").find("hello agent") != std::string::npos; }));

  for (const char* go : {"go-a", "go-b"}) ASSERT_TRUE(ts::WriteFile(AppFile(go), "go"));
  ASSERT_TRUE(PumpUntil([&] { return !customerA.running() && !customerB.running(); }));
  EXPECT_EQ(customerA.wait(1s), 0) << Output("123456789");
  EXPECT_EQ(customerB.wait(1s), 0) << Output("111111111");
}

}  // namespace
}  // namespace main_test
