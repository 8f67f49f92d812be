// What the support hub makes of its units' reports in a live session: the connect area, the
// service and the unit's end on the main window, acceptance and the remote view's course on the
// user-interface controller, and the dialogs the controller gives the hub's units.
#include <algorithm>
#include <string>
#include <vector>

#include "session/CZTMainDlgInterface.h"
#include "testing/hubkit/hub_fixture.h"
#include "session/tests/hub_ui_journal.h"

namespace session_test {
namespace {

struct Journal {
  std::vector<std::string> events;
  void Note(const std::string& event) { events.push_back(event); }
  bool Has(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
};

class RecordingMainDlg : public CZTMainDlgInterface {
 public:
  explicit RecordingMainDlg(Journal& journal) : m_journal(journal) {}
  void ShowCreatingSession() override { m_journal.Note("creating"); }
  void ShowWaitConnect(const std::string& peer) override { m_journal.Note("wait " + peer); }
  void ResetConnectArea() override { m_journal.Note("reset"); }
  void OnBeginService(const std::wstring& agent, const std::string& customer) override {
    m_journal.Note("begin " + WideToUtf8(agent) + " " + customer);
  }
  void OnUnitFinished(const std::string& peer, uint16_t index) override {
    m_journal.Note("finished " + peer + " " + std::to_string(index));
  }

 private:
  Journal& m_journal;
};

// The hub's test controller, with a main window and dialogs of its own for the sessions.
class RecordingController : public EventsUI {
 public:
  RecordingController(Journal& journal, UIEvents& others, CZTSupportDialogs* dialogs)
      : EventsUI(others), m_journal(journal), m_main(journal), m_dialogs(dialogs) {}
  CZTMainDlgInterface* GetMainDlg() override { return &m_main; }
  CZTSupportDialogs* GetSupportDialogs() override { return m_dialogs; }
  void OnConnected(const std::wstring& peer, const std::wstring&) override {
    m_journal.Note("connected " + WideToUtf8(peer));
  }
  void OnVncSocketOpened(const std::wstring& peer, uint16_t index) override {
    m_journal.Note("remote opened " + WideToUtf8(peer) + " " + std::to_string(index));
  }
  void OnVncSocketClosed(const std::wstring& peer, uint16_t index) override {
    m_journal.Note("remote closed " + WideToUtf8(peer) + " " + std::to_string(index));
  }
  void ShowChatNotify(const std::wstring& account, const std::wstring&, uint16_t index, const std::wstring&) override {
    m_journal.Note("colleague " + WideToUtf8(account) + " " + std::to_string(index));
  }
  void OnChatSocketClosed(const std::wstring& peer, uint16_t index, bool firstPacket) override {
    m_journal.Note("chat closed " + WideToUtf8(peer) + " " + std::to_string(index) + (firstPacket ? " after packets" : ""));
  }

 private:
  Journal& m_journal;
  RecordingMainDlg m_main;
  CZTSupportDialogs* m_dialogs;
};

class HubReportsTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    if (HasFatalFailure()) return;
    // The hub signed in to the tunnel headless; from now on it has a user interface.
    m_hub->SetUI(std::make_unique<RecordingController>(m_journal, m_others, &m_dialogs));
  }
  Journal m_journal;
  UIEvents m_others;
  RecordingDialogs m_dialogs;
};

TEST_F(HubReportsTest, ASessionsCourseReachesTheMainWindowAndTheController) {
  StartCustomer("answer-chat password pw\naccept\nwait reply_connect_pwd\nsay hello\nwait-file " + NativePath("go") +
                "\ndisconnect\n");
  ASSERT_TRUE(Pump([&] { return CustomerOutput().find("logged in") != std::string::npos; })) << CustomerOutput();
  auto* unit = static_cast<CZTSupportUnit*>(m_hub->ConnectToParty(kCustomer));
  const std::string index = std::to_string(unit->GetChatIndex());
  // The unit the hub made has the controller's dialogs.
  ASSERT_TRUE(Pump([&] { return m_dialogs.Last() && m_dialogs.Last()->shown == 1; })) << CustomerOutput() << Log();
  unit->OnPasswordEntered(L"1", L"pw");
  ASSERT_TRUE(Pump([&] { return !m_windows.journal.shown.empty(); })) << CustomerOutput() << Log();
  EXPECT_EQ(m_journal.events,
            (std::vector<std::string>{"creating", "wait 123456789", "reset", "connected 123456789",
                                      std::string("begin ") + kAgent + " 123456789"}));

  // The agent starts and stops remote control: the controller follows the remote-view stream.
  // The agent's clipboard goes to the customer only while the remote view runs.
  unit->SendClipboardText(L"before the remote view");
  ASSERT_TRUE(unit->StartRemote());
  ASSERT_TRUE(Pump([&] { return m_journal.Has("remote opened 123456789 " + index); })) << Log();
  unit->SendClipboardText(L"during the remote view");
  ASSERT_TRUE(Pump([&] { return CustomerOutput().find("<== chat_clipboardtext") != std::string::npos; }));
  unit->StopRemote();
  ASSERT_TRUE(Pump([&] { return m_journal.Has("remote closed 123456789 " + index); })) << Log();

  ASSERT_TRUE(ts::WriteFile(NativePath("go"), "go"));
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; }));
  EXPECT_TRUE(m_journal.Has("chat closed 123456789 " + index + " after packets"));
  EXPECT_EQ(m_journal.events.back(), "finished 123456789 " + index);
  const std::string out = CustomerOutput();
  EXPECT_EQ(out.find("<== chat_clipboardtext"), out.rfind("<== chat_clipboardtext")) << "sent once";
}

// A colleague asks this agent to chat: accepted at once, announced by a notice; its chat window
// is made but not put in front of the agent, and no customer service begins.
TEST_F(HubReportsTest, AColleaguesChatIsAcceptedAndAnnounced) {
  StartCustomer("open " + std::string(kAgent) + " 7\nwait accept_chat\nsay hello colleague\nwait-file " + NativePath("go") +
                    "\ndisconnect\n",
                "f00000002");
  ASSERT_TRUE(Pump([&] { return !m_windows.journal.shown.empty(); })) << CustomerOutput() << Log();
  EXPECT_EQ(m_journal.events, std::vector<std::string>{"colleague f00000002 7"});
  EXPECT_EQ(m_windows.journal.created, 1);
  EXPECT_EQ(m_windows.journal.showChats, 0);
  ASSERT_TRUE(ts::WriteFile(NativePath("go"), "go"));
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; }));
}

}  // namespace
}  // namespace session_test
