// The main window's IM login: the one-time password from the IM agents REST stand-in, the XMPP
// login with it against a real prosody, its loss and the login made again, and the answers that
// cannot be used.
#include <string>
#include <vector>

#include "foundation/string_helpers.h"
#include "im/CZTIMClient.h"
#include "im/CZTIMMessage.h"
#include "testing/ImAgentsServer.h"
#include "testing/ProsodyServer.h"
#include "ui/main/tests/main_fixture.h"

namespace main_test {
namespace {

namespace ts = testing_support;

constexpr char kKey[] = "agent-key";

class IMLoginTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    m_self->m_signInPassword = Utf8ToWide(kKey);
    ASSERT_TRUE(m_prosody.Register("kf_agent01", "otp"));
    ASSERT_TRUE(m_prosody.Start());
    ASSERT_TRUE(m_rest.Start());
    WriteConfig("[IM]\nRestBase=" + m_rest.base() + "\nDomain=test.local\nServerHost=127.0.0.1\nPort=" +
                std::to_string(m_prosody.port()) + "\nCaFile=" + m_prosody.certificate() + "\n");
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    m_rest.Stop();
  }

  size_t PasswordRequests() {
    size_t count = 0;
    for (const auto& request : m_rest.Requests()) {
      const std::string& path = request.path;
      count += path == "/vmt2016/api/v1/im/agents/100200/servicers/5001/otp" ? 1 : 0;
    }
    return count;
  }
  bool Connected() {
    return PumpUntil([&] {
      return m_window->GetIMClient().GetState() == CZTIMClient::kConnected && m_window->IsIMConnected();
    });
  }

  ts::ProsodyServer m_prosody;
  ts::ImAgentsServer m_rest{kKey};
};

TEST_F(IMLoginTest, MainWindowProcessesThePasswordIsAskedOnceTheLoginLostAndMadeAgainWithAFreshOne) {
  m_rest.SetOneTimePasswords({"otp", "otp-2"});
  Open();
  ASSERT_TRUE(Connected());
  EXPECT_EQ(PasswordRequests(), 1u);
  // The password travels in the reply and the login only: never in the log.
  EXPECT_EQ(Log().find(L"\"otp\""), std::wstring::npos);

  // The server goes away: the link is lost, and ten seconds later a fresh password is asked for.
  ASSERT_TRUE(m_prosody.Register("kf_agent01", "otp-2"));
  ASSERT_TRUE(m_prosody.Stop());
  ASSERT_TRUE(PumpUntil([&] { return !m_window->IsIMConnected(); }));
  ASSERT_TRUE(m_prosody.Start());
  EXPECT_EQ(PasswordRequests(), 1u);
  UiDriver::Advance(10000);
  ASSERT_TRUE(m_rest.WaitForRequests(1));
  ASSERT_TRUE(Connected());
  EXPECT_EQ(PasswordRequests(), 2u);
}

TEST_F(IMLoginTest, MainWindowProcessesAnUnusableAnswerIsAskedAgainAfterItsDelay) {
  struct Case {
    const char* reply;
    DWORD retryMs;  // 0: asked again at once
    const wchar_t* logLine;
  } const cases[] = {
      {"not json at all", 30000, L"IM Web Response data parse json fail:1"},
      {"[\"an\",\"array\"]", 30000, L"IM Web Response data parse json fail:1"},
      {"{\"status\":\"5\",\"data\":{\"pwd\":\"otp\"}}", 20000, L"IM Web Response [1] status is [5]"},
      {"{\"status\":{\"nested\":1}}", 20000, L"IM Web Response [1] status is []"},
      {"{\"ErrCode\":\"1\",\"status\":\"0\",\"data\":{\"pwd\":\"otp\"}}", 0,
       L"IM Web Response PassPhrase error, resend:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    m_rest.ReplyOnceWith(c.reply);
    const size_t before = PasswordRequests();
    Open();
    ASSERT_TRUE(PumpUntil([&] { return Log().find(c.logLine) != std::wstring::npos; }));
    EXPECT_NE(m_window->GetIMClient().GetState(), CZTIMClient::kConnected);
    if (c.retryMs > 0) {
      // Not a moment before its delay.
      UiDriver::Advance(c.retryMs - 1000);
      UiDriver::Pump();
      EXPECT_EQ(PasswordRequests(), before + 1);
      UiDriver::Advance(1000);
    }
    ASSERT_TRUE(Connected());
    EXPECT_EQ(PasswordRequests(), before + 2);
    // A usable answer stops the retry timer: no further request comes.
    UiDriver::Advance(60000);
    UiDriver::Pump();
    EXPECT_EQ(PasswordRequests(), before + 2);
    m_window->CloseWindow(true);
    UiDriver::Pump();
    m_window.reset();
    ASSERT_TRUE(PumpUntil([&] { return !IsIMOnline(); }));
    std::filesystem::remove_all(AppFile("log"));
    std::filesystem::create_directories(AppFile("log"));
  }
}

TEST_F(IMLoginTest, MainWindowProcessesTheLinkStateDrivesTheStatusButtonAndTheRetryDelay) {
  UiWindow ui = Open();
  ASSERT_TRUE(Connected());
  m_window->OnOnlineStateChanged(1);
  ASSERT_TRUE(m_window->IsOnline());
  m_self->m_onlineState = 1;
  gloox::CZTIMMessage up(5);
  up.state = CZTIMClient::kConnected;
  m_window->OnIMNotifyMessage(up);
  EXPECT_EQ(ui.Control(L"btn_status").Image(), L"btn_busy.png");

  // A loss after a login: asked again after 10 s; a loss before any login: after 30 s.
  gloox::CZTIMMessage lost(5);
  lost.state = CZTIMClient::kDisconnected;
  struct Case {
    int losses;
    DWORD delay;
  } const cases[] = {{1, 10000}, {2, 30000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delay);
    // The client's own report is kept out: the records come from the test.
    m_window->GetIMClient().Disconnect();
    for (int i = 0; i < c.losses; ++i) m_window->OnIMNotifyMessage(lost);
    EXPECT_FALSE(m_window->IsIMConnected());
    EXPECT_EQ(ui.Control(L"btn_status").Image(), L"btn_offline.png");
    const size_t before = PasswordRequests();
    UiDriver::Advance(c.delay - 1000);
    UiDriver::Pump();
    EXPECT_EQ(PasswordRequests(), before);
    UiDriver::Advance(1000);
    ASSERT_TRUE(PumpUntil([&] { return PasswordRequests() == before + 1; }));
    ASSERT_TRUE(Connected());
  }

  // Records of an unknown kind and IQ records are logged and dropped.
  m_window->OnIMNotifyMessage(gloox::CZTIMMessage(6));
  m_window->OnIMNotifyMessage(gloox::CZTIMMessage(42));
  EXPECT_NE(Log().find(L"Process IM Msg:ignore IQ message type"), std::wstring::npos);
  EXPECT_NE(Log().find(L"Process IM Msg: Unknown message type:42"), std::wstring::npos);
}

}  // namespace
}  // namespace main_test
