// The hub and its units with the customer's program in a child process, through the tunnel
// service: chat streams that make units, chat messages and pictures both ways, disconnects,
// time-wait, the exit limit, kick-outs, a lossy tunnel and bad input from the peer.
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "testing/hubkit/hub_fixture.h"
#include "platform/base/utf.h"
#include "session/CZTUnit.h"
#include "session/CZTWindow.h"
#include "platform/win32/standin/window_census.h"
#include "sqlitekit/sqlitekit.h"
#include "testing/customersim/ChatScript.h"
#include "testing/customersim/CustomerChat.h"

namespace session_test {

// The customer's side of the tests: logs in as the first argument and runs the chat script in the
// file named by the second. Exit code 2 means wrong arguments, 3 a failed login and 10 a failed
// script line, so a test that expects 0 also checks every "wait" and "expect" of its script.
TEST_CHILD_MODE(customer) {
  if (args.size() != 2) return 2;
  customersim::CustomerChat chat;
  chat.SetVerbose(true);
  if (!chat.LogIn(args[0])) return 3;
  std::string error;
  const int failed = customersim::RunChatScript(chat, ts::ReadFile(args[1]), &error);
  if (failed != 0) {
    std::printf("customer: %s\n", error.c_str());
    return 10;
  }
  return 0;
}

namespace {

// A message window ends the thread's loop when it goes, unless its owner takes the end; one its
// owner let go of first (a unit deleted with its window still alive) ends nothing.
TEST(MessageWindowTest, OnlyAnAttachedWindowEndsTheLoopWhenItGoes) {
  // Both methods return false, which leaves every message to the window's own handling, including
  // the end of the loop.
  struct Ignoring : CZTWindowCallback {
    bool PreTranslateMessage(MSG*) override { return false; }
    bool HandleMessage(HWND, UINT, WPARAM, LPARAM) override { return false; }
  } owner;
  for (bool detached : {false, true}) {
    SCOPED_TRACE(detached ? "detached" : "attached");
    CZTWindow window;
    window.SetCallback(&owner);
    ASSERT_TRUE(window.Create(0, L"AgentdeskQuitCheck", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr)));
    const HWND handle = window.GetHWND();
    if (detached) window.Detach();
    DestroyWindow(handle);
    MSG msg;
    // PM_REMOVE matters for the second round: the attached window of the first round posts a
    // WM_QUIT, and if it stayed in the queue the detached window would seem to have posted it.
    EXPECT_EQ(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE, !detached);
  }
}

// Counts the live windows whose class name matches exactly; each comparison adds 0 or 1.
int LiveWindowsOf(const std::wstring& className) {
  int count = 0;
  for (const auto& window : win32::census::LiveWindows()) count += window.className == className;
  return count;
}

// A wrapper that goes while its window lives takes the window with it; its owner, going too,
// hears nothing of it, and the thread's loop goes on.
TEST(MessageWindowTest, AWindowGoesWithItsWrapper) {
  struct Counting : CZTWindowCallback {
    bool PreTranslateMessage(MSG*) override { return false; }
    // The comma expression counts the call and still reports the message as not handled.
    bool HandleMessage(HWND, UINT, WPARAM, LPARAM) override { return ++calls, false; }
    int calls = 0;
  } owner;
  HWND handle = nullptr;
  {
    CZTWindow window;
    window.SetCallback(&owner);
    ASSERT_TRUE(window.Create(0, L"AgentdeskWrapperEnd", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr)));
    handle = window.GetHWND();
    // Creating the window may already have called the owner; only calls made while the wrapper
    // goes are to be counted.
    owner.calls = 0;
  }
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(LiveWindowsOf(L"AgentdeskWrapperEnd"), 0);
  // The owner is declared outside the block and outlives the window, so a call that should not
  // happen would be counted here and not hit a dead object.
  EXPECT_EQ(owner.calls, 0);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// Makes the same bytes for the same size and seed, so a picture can be compared after its journey.
// With seed 'c' (99) byte 0 is 99 and byte 1 is 99 + 131 = 230. The term i >> 7 makes a byte
// differ by 2 from the one 256 places before it, so neighbouring blocks that are lost or swapped
// show up; the pattern repeats after 32768 bytes.
std::string Picture(size_t size, char seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 131 + (i >> 7));
  return bytes;
}

}  // namespace

TEST_F(HubTest, IncomingChatMakesAUnitAndPicturesTravelBothWaysByteForByte) {
  const std::string customerPicture = Picture(150000, 'c');
  const std::string agentPicture = Picture(70001, 'a');
  ASSERT_TRUE(ts::WriteFile(NativePath("photo.png"), customerPicture));
  ASSERT_TRUE(CreateDirectories(L"C:\\app\\UserData\\f00000001\\Image\\"));
  // The hub serves the agent's own pictures from the Image folder of the agent's account. The
  // second copy below is what the customer's script compares the received picture with.
  ASSERT_TRUE(ts::WriteFile(NativePath("UserData/f00000001/Image/screen.png"), agentPicture));
  ASSERT_TRUE(ts::WriteFile(NativePath("agent-screen.png"), agentPicture));
  // The waits fix the order: the customer answers the hub's request for photo.png, then stays
  // until the agent's line has come and its picture has arrived whole. Only then does it shake and
  // disconnect.
  StartCustomer("open f00000001 7\n"
                "wait connected\n"
                "say-picture " + NativePath("photo.png") + " hello, here is my screen\n"
                "wait ask_chat_image\n"
                "wait chat_message\n"  // the agent's line with its picture, which is asked for
                "expect-picture screen.png " + NativePath("agent-screen.png") + "\n"
                "shake\n"
                "disconnect\n"
                "wait-closed\n");
  ASSERT_TRUE(Pump([&] { return m_windows.journal.picturesReceived.size() == 1; })) << CustomerOutput();
  ASSERT_EQ(m_windows.journal.shown.size(), 1u);
  // The picture holds a character of its own, after the text.
  EXPECT_EQ(m_windows.journal.shown[0].text, L"hello, here is my screen\uFFFC");
  ZTChatImage screen;
  screen.m_fileName = L"screen.png";
  // The unit surely still exists: the customer's script cannot reach its disconnect before this
  // line has arrived.
  m_hub->FindUnit(kCustomer, 7)->SendChatMessage(45000.5, L"and here is mine", L"", {screen});
  ASSERT_EQ(m_windows.journal.shown[0].pictures.size(), 1u);
  EXPECT_EQ(m_windows.journal.shown[0].pictures[0].m_fileName, L"photo.png");
  // "hello, here is my screen" has 24 characters, at index 0 to 23, so the picture's own character
  // stands at index 24.
  EXPECT_EQ(m_windows.journal.shown[0].pictures[0].m_position, 24);
  // A received picture is stored under the account of the peer that sent it, not under the
  // agent's.
  EXPECT_EQ(m_windows.journal.picturesReceived[0], L"C:\\app\\UserData\\123456789\\Image\\photo.png");
  EXPECT_EQ(ts::ReadFile(NativePath("UserData/123456789/Image/photo.png")), customerPicture);
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; })) << Log();
  EXPECT_EQ(m_hub->unitsCreated, 1);
  EXPECT_EQ(m_hub->finalMessages, 1) << "the unit is freed once";
  EXPECT_EQ(m_windows.journal.shakes, 1);
  EXPECT_EQ(m_windows.journal.closed, 1);
  EXPECT_EQ(m_hub->StreamCount(), 0u);
  const std::string log = Log();
  // The log shows that a message passed but masks its text; the next check makes sure the text
  // itself appears nowhere.
  EXPECT_NE(log.find("text:****"), std::string::npos) << "message bodies stay out of the log";
  EXPECT_EQ(log.find("hello, here is my screen"), std::string::npos);
}

// A customer who left the tunnel: the agent's goodbye and the end of its stream have no route,
// and the stream ends when the tunnel says so, without sending into the void until its close
// deadline. The agent is cut off while the customer leaves, so that nothing of the customer's
// own ending reaches it first.
TEST_F(HubTest, AStreamToACustomerWhoLeftTheTunnelEndsAtOnce) {
  const std::string go = NativePath("go");
  StartCustomer("open f00000001 6\n"
                "wait connected\n"
                "say goodbye\n"
                "wait-file " + go + "\n");
  ASSERT_TRUE(Pump([&] { return m_windows.journal.shown.size() == 1; })) << CustomerOutput();
  // The cut comes before "go" is written, so the customer cannot leave while the agent could still
  // hear it.
  ASSERT_EQ(m_tunnel.Control("cut f00000001").rfind("ok", 0), 0u);
  ASSERT_TRUE(ts::WriteFile(go, "go"));
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  // The tunnel must have counted the customer's logout before the agent is connected again;
  // otherwise the agent's packets could still find a route.
  ASSERT_TRUE(Pump([&] { return m_tunnel.Stats()["logouts"] >= 1; })) << m_tunnel.Control("stats");
  ASSERT_EQ(m_tunnel.Control("uncut f00000001").rfind("ok", 0), 0u);
  CZTUnit* unit = m_hub->FindUnit(kCustomer, 6);
  ASSERT_NE(unit, nullptr);
  // From here the agent's side ends the session: its goodbye goes to an account the tunnel no
  // longer knows.
  unit->TryDelete(false);
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0 && m_hub->StreamCount() == 0; })) << Log();
  const std::string log = Log();
  // The two log lines tell the two possible endings apart: the first must be there, and the one
  // for a stream cut short before its end must not.
  EXPECT_NE(log.find("stream ended: the peer is no longer logged in to the tunnel"), std::string::npos) << log;
  EXPECT_EQ(log.find("stream closed before the end"), std::string::npos) << log;
}

// What the hub and its sessions made goes with them: a hub shut down without its exit, as a
// failed start or a test leaves it, leaves no window behind, nor does a unit that ended.
TEST_F(HubTest, TheHubAndItsUnitsLeaveNoWindowBehind) {
  const std::string go = NativePath("go-disconnect");
  StartCustomer("open f00000001 7\n"
                "wait connected\n"
                "say hello\n"
                "wait-file " + go + "\n"
                "disconnect\n"
                "wait-closed\n");
  ASSERT_TRUE(Pump([&] { return m_windows.journal.shown.size() == 1; })) << CustomerOutput();
  // The customer stays until the unit's window has been counted.
  EXPECT_EQ(LiveWindowsOf(L"_vmt_unit_wnd_"), 1);
  ASSERT_TRUE(ts::WriteFile(go, "go"));
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  // The customer's disconnect may already have ended the unit, so a null here is fine; a unit that
  // is still there is asked to go.
  CZTUnit* unit = m_hub->FindUnit(kCustomer, 7);
  if (unit) unit->TryDelete(false);
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; })) << Log();
  EXPECT_EQ(LiveWindowsOf(L"_vmt_unit_wnd_"), 0);
  // The hub's own window stays while the units' windows go; it disappears only with the hub below.
  EXPECT_EQ(LiveWindowsOf(L"_vmt_support_wnd_"), 1);
  // Shutdown comes before the hub is destroyed, without RequestExit, as the test is about a hub
  // that ends without its normal exit. From here on m_hub is null.
  m_hub->Shutdown();
  m_hub.reset();
  EXPECT_EQ(LiveWindowsOf(L"_vmt_support_wnd_"), 0);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the hub's end is not the loop's";
}

TEST_F(HubTest, AReleasedKeyIsAnsweredWithAResetDuringItsTimeWaitAndOpensAgainAfterIt) {
  const std::string go1 = NativePath("go1"), go2 = NativePath("go2");
  // The two files hold the customer back, so that its single packet on index 9 arrives during the
  // time-wait and its second "open" after it. "wait connected 2" waits for the second connection,
  // not the one already seen.
  StartCustomer("open f00000001 9\n"
                "wait connected\n"
                "disconnect\n"
                "wait-closed\n"
                "wait-file " + go1 + "\n"
                "flood 9 1\n"
                "expect-resets 1\n"
                "wait-file " + go2 + "\n"
                "open f00000001 9\n"
                "wait connected 2\n"
                "say back again\n"
                "disconnect\n");
  // One final message means that the first unit is gone and its key, account and index together,
  // is released. Only then is the clock moved.
  ASSERT_TRUE(Pump([&] { return m_hub->finalMessages == 1; })) << CustomerOutput();
  // The clock stands 60 seconds after the release when the packet is sent, and 121 seconds after
  // it when the key is opened again (60000 + 61000 ms). The first must fall inside the time-wait
  // and the second outside it.
  m_clock.Advance(60000);
  ASSERT_TRUE(ts::WriteFile(go1, "1"));
  ASSERT_TRUE(Pump([&] { return Log().find("Socket [123456789_9] Is Time_Wait") != std::string::npos; }))
      << CustomerOutput();
  EXPECT_EQ(m_hub->unitsCreated, 1) << "no unit during the time-wait";
  m_clock.Advance(61000);
  ASSERT_TRUE(ts::WriteFile(go2, "1"));
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(Pump([&] { return m_hub->finalMessages == 2; })) << Log();
  EXPECT_EQ(m_hub->unitsCreated, 2);
  // The first session said nothing, so the only line shown belongs to the reopened one.
  ASSERT_EQ(m_windows.journal.shown.size(), 1u);
  EXPECT_EQ(m_windows.journal.shown[0].text, L"back again");
}

TEST_F(HubTest, ExitEndsAtItsLimitWhileAUnitNeverCloses) {
  // Set before the packet arrives, since it has to hold for the unit that the packet makes.
  m_hub->stuckUnits = true;
  // The packet comes in on a thread of its own, as this thread has to pump the hub's messages
  // meanwhile for the unit to be made. The join therefore follows the Pump and does not precede
  // it.
  std::thread routing([&] {
    const unsigned char junk[24] = {1, 2, 3};
    m_hub->OnStreamPacket(kCustomer, 11, "", junk, sizeof junk);
  });
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 1; }));
  routing.join();
  // The handle is taken while the hub is alive, so that IsWindow can be asked about it after the
  // exit.
  const HWND window = m_hub->GetWindowHandle();
  m_hub->RequestExit(false);
  // The log line shows that the exit has begun. Advancing the clock earlier could spend the time
  // before the limit starts to count.
  ASSERT_TRUE(Pump([&] { return Log().find("on ui exit to check exit") != std::string::npos; }));
  // The limit is 5000 ms: at 4999 the window must still live, and one millisecond more ends it.
  // The short pump between them gives an exit that comes too early the chance to show itself.
  m_clock.Advance(4999);
  Pump([] { return false; }, 50ms);
  EXPECT_TRUE(IsWindow(window)) << "the unit still holds the exit";
  m_clock.Advance(1);
  ASSERT_TRUE(Pump([&] { return m_quit; }));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_NE(Log().find("exit time out post close message"), std::string::npos);
}

TEST_F(HubTest, ARepeatedExitRequestRestartsTheLimit) {
  m_hub->stuckUnits = true;
  std::thread routing([&] {
    const unsigned char junk[24] = {1};
    m_hub->OnStreamPacket(kCustomer, 12, "", junk, sizeof junk);
  });
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 1; }));
  routing.join();
  const HWND window = m_hub->GetWindowHandle();
  m_hub->RequestExit(false);
  m_clock.Advance(4000);
  // The second request comes at 4000 ms and starts the 5000 ms again. At 8000 ms the first limit
  // would be long over, but only 4000 have passed since the second request, so the window lives.
  // The last 1000 complete the limit.
  m_hub->RequestExit(false);
  m_clock.Advance(4000);
  Pump([] { return false; }, 50ms);
  EXPECT_TRUE(IsWindow(window));
  m_clock.Advance(1000);
  ASSERT_TRUE(Pump([&] { return m_quit; }));
}

TEST_F(HubTest, OneKickOutPerLoginIsActedOnAlsoAfterAReconnection) {
  // A second login of the agent's account elsewhere kicks this one out.
  StartCustomer("", kAgent);
  // The child has an empty script, so its login alone causes the kick-out, and it then ends with
  // 0.
  ASSERT_TRUE(Pump([&] { return m_hub->kickOuts == 1; })) << Log();
  EXPECT_EQ(m_hub->GetSelf().GetLoginState(), 5);
  // The same message again, without a login in between, must change nothing.
  PostMessageW(m_hub->GetWindowHandle(), kMsgTunnelKickedOut, 0, 0);
  Pump([] { return false; }, 50ms);
  EXPECT_EQ(m_hub->kickOuts, 1) << "a repeated report of the same kick-out";
  EXPECT_EQ(WaitCustomer(), 0);
  // Offline and logged in again: the next kick-out counts.
  PostMessageW(m_hub->GetWindowHandle(), kMsgTunnelOffline, 0, 0);
  // Posted messages are handled in the order they were posted, so the hub sees offline, then
  // logged in, then kicked out. The login is what makes the next kick-out count again.
  PostMessageW(m_hub->GetWindowHandle(), kMsgTunnelLoggedIn, 1, 0);
  PostMessageW(m_hub->GetWindowHandle(), kMsgTunnelKickedOut, 0, 0);
  ASSERT_TRUE(Pump([&] { return m_hub->kickOuts == 2; }));
}

TEST_F(HubTest, ATunnelLoginWithoutAnswerReportsAFailure) {
  m_hub->BeginTunnelLogin();
  // No login result arrives for the attempt begun above, so moving the clock by 22 seconds is
  // enough to run into its timeout.
  m_clock.Advance(22000);
  ASSERT_TRUE(Pump([&] { return Log().find("vpn login time out") != std::string::npos; }));
  EXPECT_NE(Log().find("vpn login fail"), std::string::npos);
}

TEST_F(HubTest, BadInputFromThePeerIsLoggedAndTheHubKeepsServing) {
  // Each bad line is refused on its own and the stream goes on, which "say still here" proves. The
  // frame length of 100000000 comes last because it costs the peer its stream, hence the
  // "wait-closed" after it.
  StartCustomer("open f00000001 4\n"
                "wait connected\n"
                "send-raw header:no_such_command|x:1\n"
                "send-raw header:ask_chat_image|image:..\\..\\config.ini|image_type:0\n"
                "send-raw header:ask_chat_image|image:x.png|image_type:0|owner_unique_id:..\\..\n"
                "send-raw header:reply_chat_image|image:../evil.png|data_length:3|data:abcd\n"
                "send-raw no header at all\n"
                "say still here\n"
                "send-length 100000000\n"
                "wait-closed\n");
  ASSERT_TRUE(Pump([&] { return m_windows.journal.shown.size() == 1; })) << CustomerOutput();
  EXPECT_EQ(m_windows.journal.shown[0].text, L"still here");
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; })) << Log();
  const std::string log = Log();
  // Each refusal leaves its own log line, so these checks also show which rule stopped which
  // input.
  EXPECT_NE(log.find("unknown command no_such_command ignored"), std::string::npos);
  EXPECT_NE(log.find("which is not a plain file name: refused"), std::string::npos);
  EXPECT_NE(log.find("which is not a plain account id: refused"), std::string::npos);
  EXPECT_NE(log.find("is not a plain file name: ignored"), std::string::npos);
  EXPECT_NE(log.find("frame of 100000000 bytes from the peer is over the limit"), std::string::npos);
  EXPECT_EQ(CustomerOutput().find("<== reply_chat_image"), std::string::npos) << "nothing answered";
  EXPECT_FALSE(FileExists(L"C:\\app\\UserData\\evil.png"));

  // Uses index 5, as index 4 has just been released and would be answered with a reset during its
  // time-wait. The journal still holds the first session's line, so two lines are expected.
  StartCustomer("open f00000001 5\nwait connected\nsay served again\ndisconnect\n");
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(Pump([&] { return m_windows.journal.shown.size() == 2; }));
  EXPECT_EQ(m_windows.journal.shown[1].text, L"served again");
}

// Lists the names in a native folder, sorted because readdir promises no order. Entries that begin
// with a dot are left out, "." and ".." among them. A folder that cannot be opened gives an empty
// list, so "no folder" and "no files" look the same to the caller.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(HubTest, ACustomerGetsOnlyThePicturesOfHisSessionAndStoresOnlyWhatWasAskedFor) {
  const std::string agentPicture = Picture(5000, 's');
  ASSERT_TRUE(ts::WriteFile(NativePath("photo.png"), Picture(3000, 'c')));
  ASSERT_TRUE(CreateDirectories(L"C:\\app\\UserData\\f00000001\\Image\\"));
  ASSERT_TRUE(CreateDirectories(L"C:\\app\\UserData\\987654321\\Image\\"));
  ASSERT_TRUE(CreateDirectories(L"C:\\app\\UserData\\Image\\"));
  // Of the files laid out here only sent.png is ever sent in this session. The others really
  // exist, so a request for them fails because it is refused and not because there is nothing to
  // read.
  ASSERT_TRUE(ts::WriteFile(NativePath("UserData/f00000001/Image/sent.png"), agentPicture));
  ASSERT_TRUE(ts::WriteFile(NativePath("UserData/f00000001/Image/other.png"), "another session's"));
  ASSERT_TRUE(ts::WriteFile(NativePath("UserData/987654321/Image/screenshot.png"), "another customer's"));
  ASSERT_TRUE(ts::WriteFile(NativePath("UserData/Image/web.png"), "a web visitor's"));
  const std::string control = "ctl\x01\x1b[31mred\x7f.png";
  // The bad requests and offers all come before "say ready", so once that line shows, the hub has
  // read them. The customer then waits for the agent's line, which keeps the session open for the
  // test's own message. The only picture it can fetch is the one in that line.
  StartCustomer("open f00000001 4\n"
                "wait connected\n"
                "say-picture " + NativePath("photo.png") + " mine\n"
                "wait ask_chat_image\n"
                // Asked for: another customer's picture, one of another session, a web visitor's.
                "send-raw header:ask_chat_image|image:screenshot.png|image_type:0|owner_unique_id:987654321\n"
                "send-raw header:ask_chat_image|image:screenshot.png|image_type:0|owner_unique_id:f00000001\n"
                "send-raw header:ask_chat_image|image:other.png|image_type:0\n"
                "send-raw header:ask_webchat_image|image:web.png|image_type:0|owner_unique_id:f00000001\n"
                // Offered without a request, as a picture and as an emotion.
                "send-raw header:reply_chat_image|image:unasked.png|image_type:0|data_length:3|data:abc\n"
                "send-raw header:reply_chat_image|image:emo.png|image_type:1|data_length:3|data:abc\n"
                // Asked for, but with a length the data does not hold, or none.
                "send-raw header:chat_message|time:1|text:two|image0:asked.png|image_pos0:0|image_type0:0\n"
                "wait ask_chat_image 2\n"
                "send-raw header:reply_chat_image|image:asked.png|image_type:0|data_length:99999|data:abc\n"
                "send-raw header:reply_chat_image|image:asked.png|image_type:0|data_length:0|data:abc\n"
                "send-raw header:reply_chat_image|image:asked.png|image_type:0|data_length:x|data:abc\n"
                // A name with control characters, named and offered.
                "send-raw header:chat_message|time:1|text:three|image0:" + control + "|image_pos0:0|image_type0:0\n"
                "send-raw header:reply_chat_image|image:" + control + "|image_type:0|data_length:3|data:abc\n"
                "say ready\n"
                "wait chat_message\n"
                "expect-picture sent.png " + NativePath("UserData/f00000001/Image/sent.png") + "\n"
                "disconnect\n"
                "wait-closed\n");
  ASSERT_TRUE(Pump([&] { return !m_windows.journal.shown.empty() && m_windows.journal.shown.back().text == L"ready"; }))
      << CustomerOutput();
  ZTChatImage sent;
  sent.m_fileName = L"sent.png";
  // Sending the picture makes it one of the session's, which is what allows the customer to ask
  // for it.
  m_hub->FindUnit(kCustomer, 4)->SendChatMessage(45000.5, L"this one is yours", L"", {sent});
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  const std::string output = CustomerOutput();
  EXPECT_NE(output.find("picture sent.png arrived"), std::string::npos) << "a picture the agent sent is served";
  for (const char* name : {"screenshot.png", "other.png", "web.png"}) {
    EXPECT_EQ(output.find("picture " + std::string(name) + " arrived"), std::string::npos) << name;
  }
  // asked.png was requested by the hub, but none of its three answers had a usable length, so it
  // must not be stored, not even in part.
  EXPECT_EQ(FilesIn(NativePath("UserData/123456789/Image")), std::vector<std::string>{"photo.png"})
      << "only the picture asked for and whole is stored";
  EXPECT_TRUE(FilesIn(NativePath("emotion/123456789")).empty());
  const std::string log = Log();
  EXPECT_NE(log.find("asked for a picture of account 987654321, which is not this session's: refused"),
            std::string::npos);
  EXPECT_NE(log.find("asked for picture other.png, which is not one of this session: refused"), std::string::npos);
  EXPECT_NE(log.find("asked for web chat picture web.png, which this session did not show: refused"),
            std::string::npos);
  EXPECT_NE(log.find("picture unasked.png from the peer was not asked for: ignored"), std::string::npos);
  // The data "abc" is three UTF-16 characters, hence 6 bytes, far from the 99999 that were
  // announced.
  EXPECT_NE(log.find("picture asked.png from the peer has a data_length of \"99999\" for 6 bytes: ignored"),
            std::string::npos);
  EXPECT_NE(log.find("picture name ctl??[31mred?.png is not a plain file name, not asked for"), std::string::npos);
  EXPECT_EQ(log.find("\x1b["), std::string::npos) << "no control character reaches the log";
}

TEST_F(HubTest, AChatLineOverTheLimitIsDroppedWithALogLine) {
  // The first line is exactly as long as the limit and must pass; the second has 5000000
  // characters against the 1000000 allowed. Only the line is dropped: the stream stays open and
  // the next line is shown.
  StartCustomer("open f00000001 4\n"
                "wait connected\n"
                "say-long " + std::to_string(CZTUnit::kMaxChatMessageChars) + "\n"
                "say-long " + std::to_string(5 * 1000 * 1000) + "\n"
                "say still here\n"
                "disconnect\n");
  ASSERT_TRUE(Pump([&] { return m_windows.journal.shown.size() == 2; })) << CustomerOutput();
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  EXPECT_EQ(m_windows.journal.shown[0].text.size(), CZTUnit::kMaxChatMessageChars);
  EXPECT_EQ(m_windows.journal.shown[1].text, L"still here");
  EXPECT_NE(Log().find("chat message of 5000000 characters from the peer is over the limit of 1000000: dropped"),
            std::string::npos);
}

// SQLite counts every committed transaction in the database file's header (bytes 24 to 27).
uint32_t CommitCounter(const std::string& file) {
  // Reads the file directly, without opening the database, so the counter is not disturbed by the
  // measurement.
  const std::string header = ts::ReadFile(file).substr(0, 28);
  if (header.size() < 28) return 0;
  // The counter is stored with its highest byte first: the bytes 0, 0, 1, 2 give 256 + 2 = 258.
  // The cast to uint8_t comes first because a plain char above 127 may be negative and would spoil
  // the upper bits.
  return uint32_t(uint8_t(header[24])) << 24 | uint32_t(uint8_t(header[25])) << 16 |
         uint32_t(uint8_t(header[26])) << 8 | uint32_t(uint8_t(header[27]));
}

TEST_F(HubTest, AFloodOfChatLinesIsStoredInBatchesWhileAnotherCustomerIsServed) {
  constexpr int kLines = 2000;
  const std::string database = NativePath("UserData/chat_3.1.db");
  // The starting value is taken before the flood, so commits made while the hub started do not
  // count.
  const uint32_t commitsBefore = CommitCounter(database);
  StartCustomer("open f00000001 4\n"
                "wait connected\n"
                "say-many " + std::to_string(kLines) + " flood\n"
                "say flood done\n"
                "disconnect\n");
  // A second customer opens and talks while the first floods.
  const std::string script = m_app + "/second.script";
  ASSERT_TRUE(ts::WriteFile(script, "open f00000001 5\n"
                                    "wait connected\n"
                                    "say hello from the second\n"
                                    "disconnect\n"));
  // Started by hand with an account, script and output file of its own, beside the customer that
  // the fixture runs.
  ts::ChildProcess second;
  ASSERT_TRUE(second.startChild("customer", {"987654321", script}, {m_tunnel.environmentEntry()}, script + ".out"));
  auto shown = [&](const std::wstring& text) {
    return std::any_of(m_windows.journal.shown.begin(), m_windows.journal.shown.end(),
                       [&](const auto& line) { return line.text == text; });
  };
  // Pumps until both customers' last lines are shown and the second has ended, so the hub serves
  // the two of them during the same run of its loop.
  ASSERT_TRUE(Pump([&] { return shown(L"flood done") && shown(L"hello from the second") && !second.running(); }, 120s))
      << CustomerOutput() << ts::ReadFile(script + ".out");
  EXPECT_EQ(second.wait(10s), 0) << ts::ReadFile(script + ".out");
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  // The rows are counted only after the units are gone, when the last batch has to be in the
  // database as well.
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; }));
  sqlitekit::SqliteDatabase reader;
  reader.open("C:\\app\\UserData\\chat_3.1.db");
  // The pattern 'flood %' also matches the closing line "flood done", hence one more than the 2000
  // lines.
  EXPECT_EQ(reader.execScalar("SELECT count(*) FROM tbl_chat WHERE client_id = '123456789' AND text LIKE 'flood %'"),
            kLines + 1);
  EXPECT_EQ(reader.execScalar("SELECT count(*) FROM tbl_chat WHERE text = 'hello from the second'"), 1);
  const uint32_t commits = CommitCounter(database) - commitsBefore;
  // More than 2000 lines were stored, so fewer than 500 commits means more than four lines to a
  // commit on average.
  EXPECT_LT(commits, static_cast<uint32_t>(kLines / 4)) << "about a commit for each line";
}

TEST_F(HubTest, GarbageStreamPacketsAreCountedAndOnlyAFewOfThemLogged) {
  constexpr int kPackets = 3000;
  StartCustomer("open f00000001 4\n"
                "wait connected\n"
                "garbage-packets 300 " + std::to_string(kPackets) + "\n"
                "expect-resets 100\n"
                "say still here\n"
                "disconnect\n");
  ASSERT_TRUE(Pump([&] { return m_windows.journal.shown.size() == 1; })) << CustomerOutput();
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  const std::string log = Log();
  size_t lines = 0;
  // Counts the occurrences by searching on from one character after the last hit, until find gives
  // npos.
  for (size_t at = log.find("refused stream packets so far"); at != std::string::npos;
       at = log.find("refused stream packets so far", at + 1)) {
    ++lines;
  }
  EXPECT_GE(lines, 20u);
  // For 3000 packets the upper bound is 20 + 3 = 23 lines, so the log grows by no more than about
  // one line per thousand packets once the first twenty are written.
  EXPECT_LE(lines, 20u + kPackets / 1000) << "one line for each refused packet";
}

TEST_F(HubTest, AFloodOfStreamsFromOnePeerIsRefusedWithBoundedMemory) {
  // The chat on index 6 is open before the flood begins and speaks after it, so the limit must hit
  // the new streams and leave the existing one alone.
  StartCustomer("open f00000001 6\n"
                "wait connected\n"
                "flood 10 200\n"
                "expect-resets 150\n"
                "say still serving\n"
                "disconnect\n");
  ASSERT_TRUE(Pump([&] { return !m_windows.journal.shown.empty(); }, 60s)) << CustomerOutput();
  EXPECT_EQ(m_windows.journal.shown.back().text, L"still serving");
  // Every stream here belongs to the one customer, so the hub's totals can be compared with the
  // limit for a single peer.
  EXPECT_LE(m_hub->StreamCount(), CZTContainer::kMaxStreamsPerPeer);
  EXPECT_LE(m_hub->UnitCount(), CZTContainer::kMaxStreamsPerPeer);
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  EXPECT_NE(Log().find("refused: the peer holds too many streams"), std::string::npos);
}

TEST_F(HubTest, TheAgentOpensAChatThatTheCustomerAccepts) {
  StartCustomer("accept\n"
                "wait chat?\n"
                "say hello agent\n"
                "wait disconnect\n"
                "wait-closed\n");
  // The customer has to be logged in to the tunnel before the agent calls it; an account that is
  // not there has no route.
  ASSERT_TRUE(Pump([&] { return CustomerOutput().find("ready") != std::string::npos ||
                                CustomerOutput().find("logged in") != std::string::npos; }));
  CZTUnit* unit = m_hub->ConnectToParty(kCustomer);
  ASSERT_TRUE(Pump([&] { return !m_windows.journal.shown.empty(); })) << CustomerOutput() << Log();
  EXPECT_EQ(m_windows.journal.shown[0].text, L"hello agent");
  EXPECT_EQ(unit->GetPeer().GetAccount(), L"123456789");
  // The tunnel logged in again after an outage: the party's stream is told at once.
  m_hub->OnTunnelBack();
  // Checked without pumping in between: OnTunnelBack has to tell the stream within the call
  // itself.
  EXPECT_EQ(unit->GetChatSocket()->GetCounters().pathReturns, 1u);
  // This time the agent ends the chat; the customer's script waits for the disconnect and for the
  // close of its stream.
  unit->TryDelete(false);
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; })) << Log();
}

TEST_F(HubTest, ARemoteViewStreamIsAcceptedOnlyBesideItsPartysChatStream) {
  // A remote-view stream has the index of its chat stream plus 256: 259 belongs to chat 3, which
  // is open, and 260 would belong to chat 4. The file "done" keeps the session alive while the
  // test looks at the unit.
  StartCustomer("open f00000001 3\n"
                "wait connected\n"
                "flood 259 1\n"   // the remote view beside chat stream 3
                "flood 260 1\n"   // one beside chat stream 4, which does not exist
                "expect-resets 1\n"
                "wait-file " + NativePath("done") + "\n"
                "disconnect\n");
  // The unit may not exist in the first rounds, so the pointer is tested before its stream is
  // asked for.
  ASSERT_TRUE(Pump([&] { CZTUnit* unit = m_hub->FindUnit(kCustomer, 3);
                         return unit && unit->GetVncSocket() != nullptr; })) << CustomerOutput() << Log();
  EXPECT_EQ(m_hub->FindUnit(kCustomer, 3)->GetVncSocket()->GetIndex(), 259);
  ASSERT_TRUE(Pump([&] { return Log().find("Socket [123456789_260] Is Remaining") != std::string::npos; }));
  ASSERT_TRUE(ts::WriteFile(NativePath("done"), "1"));
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0 && m_hub->StreamCount() == 0; })) << Log();
}

TEST_F(HubTest, TheChatWindowsCallsDriveTheUnitProtocolAndLinesAreStored) {
  const std::string help = Picture(30000, 'h');
  ASSERT_TRUE(CreateDirectories(L"C:\\app\\UserData\\f00000001\\Image\\"));
  ASSERT_TRUE(ts::WriteFile(NativePath("UserData/f00000001/Image/help.png"), help));
  ASSERT_TRUE(ts::WriteFile(NativePath("help-copy.png"), help));
  StartCustomer("open f00000001 8\n"
                "wait connected\n"
                "wait chat_message\n"
                "expect-picture help.png " + NativePath("help-copy.png") + "\n"
                "wait chat_shake\n"
                "say thanks, it works\n"
                "disconnect\n");
  // The chat window is made when the chat opens, before any line is exchanged; the customer is
  // still waiting for the agent's first message.
  ASSERT_TRUE(Pump([&] { return m_windows.journal.created == 1; })) << CustomerOutput();
  CZTUnit* unit = m_hub->FindUnit(kCustomer, 8);
  ASSERT_NE(unit, nullptr);
  ZTChatImage picture;
  picture.m_fileName = L"help.png";
  picture.m_position = 3;
  CZTChatDlgCallback& window = *unit;  // as the chat window sees its unit
  window.SendChatMessage(46000.25, L"how can I help", L"", {picture});
  // Sending does not store the line: the window saves its own line with a separate call. A message
  // stored by both would give a third row below.
  window.SaveRecord(1, 46000.25, L"how can I help", L"", {picture});
  window.SendShake();
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; })) << Log();
  ASSERT_NE(m_hub->GetChatRecord(), nullptr);
  std::vector<ZTChatRecordRow> rows;
  std::wstring error;
  ASSERT_TRUE(m_hub->GetChatRecord()->QueryPage(L"f00000001", L"123456789", 0, 10, rows, error));
  ASSERT_EQ(rows.size(), 2u);
  // Type 1 is the line the agent's window saved, type 2 the customer's line, which the unit stored
  // when it arrived.
  EXPECT_EQ(rows[0].type, 1);
  // The attachment keeps the picture's position and file name: position 3 and help.png give
  // "img:3:help.png".
  EXPECT_EQ(rows[0].attachment, L"img:3:help.png");
  EXPECT_EQ(rows[1].type, 2);
  EXPECT_EQ(rows[1].text, L"thanks, it works");
}

// Runs the hub tests' fixture on a tunnel that loses, doubles and reorders packets, each with a
// rate of 0.1. The seed is fixed, so the tunnel's random choices do not start differently on each
// run.
class LossyHubTest : public HubTest {
 protected:
  std::vector<std::string> TunnelOptions() override {
    return {"--loss", "0.1", "--dup", "0.1", "--reorder", "0.1", "--seed", "7"};
  }
};

TEST_F(LossyHubTest, NoMessageIsLostOrHandledTwice) {
  constexpr int kMessages = 120;
  std::string script = "open f00000001 3\nwait connected\n";
  for (int i = 0; i < kMessages; ++i) script += "say message " + std::to_string(i) + "\n";
  script += "disconnect\n";
  StartCustomer(script);
  ASSERT_TRUE(Pump([&] { return m_windows.journal.shown.size() >= kMessages; }, 90s)) << CustomerOutput() << Log();
  // A message handled twice could show up a little late as a 121st line, so the loop runs on for a
  // moment before the exact count is checked.
  Pump([] { return false; }, 100ms);
  ASSERT_EQ(m_windows.journal.shown.size(), static_cast<size_t>(kMessages));
  // Each line is compared with its own number, which catches a changed order as well as a lost or
  // doubled line.
  for (int i = 0; i < kMessages; ++i) {
    EXPECT_EQ(m_windows.journal.shown[i].text, L"message " + std::to_wstring(i));
  }
  EXPECT_EQ(WaitCustomer(90s), 0) << CustomerOutput();
  const auto stats = m_tunnel.Stats();
  // Without these checks the test would also pass on a tunnel that did no harm at all, and would
  // prove nothing.
  EXPECT_GT(stats.at("lost"), 0u) << "the tunnel lost packets on the way";
  EXPECT_GT(stats.at("duplicated"), 0u);
}

}  // namespace session_test
