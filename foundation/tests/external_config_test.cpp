// Shared-memory blocks, the external-control items and the settings that use them, with real
// processes on both sides of a block.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <thread>

#include "foundation/CSharedMemory.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTExternalConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/login_name_block.h"
#include "testing/app_folder.h"

namespace {

namespace ts = testing_support;
using namespace std::chrono_literals;

// Returns the payload with its zero bytes, so comparisons cover the unused tail as well. The block
// must have a payload, as there is no null check.
std::string Payload(const CSharedMemory& block) {
  return std::string(reinterpret_cast<const char*>(block.GetPayload()), block.GetPayloadSize());
}

// Opens the block under the name given (any letter case), puts the bytes into its payload and
// keeps it open until killed. args: name, payload size, bytes (hex), ready file.
TEST_CHILD_MODE(block_writer) {
  // Each failure has its own exit code: 2 for wrong arguments, 3 for a block that could not be
  // opened, 4 for bytes that do not fit.
  if (args.size() != 4) return 2;
  CSharedMemory block(CSharedMemory::kScopeAny, AnsiToWide(args[0]), std::stoul(args[1]));
  if (!block.GetPayload()) return 3;
  std::string bytes;
  for (size_t i = 0; i + 1 < args[2].size(); i += 2) bytes += static_cast<char>(std::stoi(args[2].substr(i, 2), nullptr, 16));
  if (bytes.size() > block.GetPayloadSize()) return 4;
  std::memcpy(block.GetPayload(), bytes.data(), bytes.size());
  // Has to come after the copy, because the parent takes the existence of this file as proof that
  // the bytes are in place.
  ts::WriteFile(args[3], "ready");
  // A section disappears with its last handle, so the process must stay alive for the parent to
  // find the block.
  for (;;) pause();
}

// Publishes a state through the settings, as agentdesk does. args: state, description.
TEST_CHILD_MODE(state_publisher) {
  if (args.size() != 2) return 2;
  // The publisher has an ini file of its own; only the shared blocks connect it with the parent.
  CZTConfig config(L"C:\\publisher.ini");
  // With true the state goes to the AgentdeskState item, which the parent reads back.
  config.PublishState(true, std::stoi(args[0]), Utf8ToWide(args[1]));
  return 0;
}

// Payloads contain zero bytes and other bytes that cannot pass through a command line, so they
// travel as hex and block_writer turns them back.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  // The bytes must be unsigned: a negative char would give a negative index into kDigits.
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

class ExternalConfigTest : public foundation_test::AppFolderTest {
 protected:
  // Starts a block writer and waits until its bytes are in place.
  void WriteBlockElsewhere(const std::string& name, size_t size, const std::string& bytes) {
    // Each writer gets its own ready file, and a leftover of that name is removed first; otherwise
    // the wait could end before the new bytes are written.
    const std::string ready = foundation_test::AppFile("ready" + std::to_string(++m_writers));
    unlink(ready.c_str());
    m_children.emplace_back();
    ASSERT_TRUE(m_children.back().startChild("block_writer", {name, std::to_string(size), Hex(bytes), ready}));
    ts::ChildProcess& child = m_children.back();
    // The wait also ends when the child has exited, so a failed writer is noticed at once instead
    // of after 20 seconds. The next check tells the two outcomes apart.
    ASSERT_TRUE(ts::WaitFor([&] { return access(ready.c_str(), F_OK) == 0 || !child.running(); }, 20s));
    ASSERT_TRUE(child.running()) << "block writer ended early";
  }
  // A list keeps its elements in place when another is added, so references to earlier children
  // stay valid.
  std::list<ts::ChildProcess> m_children;
  int m_writers = 0;
};

TEST_F(ExternalConfigTest, StateWrittenByAnotherProcessIsReadWhateverTheNameCase) {
  // The state is stored as text and must come back as a number; trailing comments are accepted.
  // Wrong numbers, missing keys and broken JSON all read as 0.
  struct Case {
    const char* blockName;
    std::string payload;
    int state;
  } cases[] = {
      {"QZXAPI_AgentdeskState", R"({"PID":"1200","State":"7"})", 7},
      {"qzxapi_agentdeskstate", R"({"PID":"1200","State":"7"} // set by the caller)", 7},
      {"QZXAPI_AGENTDESKSTATE", R"({"State":"x"})", 0},
      {"QZXAPI_AgentDeskState", "{}", 0},
      {"QZXAPI_AgentdeskState", "[1", 0},
      {"QZXAPI_AgentdeskState", std::string("\x01\xff\x7f garbage", 11), 0},
      {"QZXAPI_AgentdeskState", std::string(80, '{'), 0},  // no NUL in the whole block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    // Drops the writer of the previous case before the next one is started.
    m_children.clear();
    // Fills the payload to exactly 80 bytes, so nothing undefined is left in it. The case with 80
    // braces gets no filling, and the reader has to stop at the end of the payload by itself.
    WriteBlockElsewhere(c.blockName, 80, c.payload + std::string(80 - c.payload.size(), '\0'));
    CZTConfig config(L"C:\\app\\config.ini");
    EXPECT_EQ(config.GetPeerState(true), c.state);
    EXPECT_EQ(config.GetPeerState(false), 0);  // CustomerdeskState was never written
  }
}

TEST_F(ExternalConfigTest, MarkerKeepsContentOfAnExistingBlockAndZeroesOneWithout) {
  WriteBlockElsewhere("Keep_Me", 16, std::string("kept text"));
  CSharedMemory kept(CSharedMemory::kScopeAny, L"KEEP_ME", 16);
  ASSERT_NE(kept.GetPayload(), nullptr);
  // "kept text" has 9 bytes, and the other 7 of the 16 must be zero. The block is found although
  // the writer spelled its name differently, since the object name is lower-cased.
  EXPECT_EQ(Payload(kept), std::string("kept text") + std::string(7, '\0'));
  EXPECT_EQ(kept.GetObjectName(), L"Global\\keep_me");

  // A section that some program made without the marker.
  HANDLE raw = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 20, L"Global\\no_marker");
  // The 20 bytes are a 4-byte marker followed by a payload of 16.
  ASSERT_NE(raw, nullptr);
  auto* bytes = static_cast<uint8_t*>(MapViewOfFile(raw, FILE_MAP_WRITE, 0, 0, 20));
  ASSERT_NE(bytes, nullptr);
  // Filling with 0xAB makes sure that there is no valid marker and that the later zeroing can be
  // seen.
  std::memset(bytes, 0xAB, 20);
  {
    CSharedMemory stamped(CSharedMemory::kScopeAny, L"No_Marker", 16);
    ASSERT_NE(stamped.GetPayload(), nullptr);
    EXPECT_EQ(Payload(stamped), std::string(16, '\0'));
    // Looks through the raw view of the same section: the marker lies in front of the payload,
    // which is why GetPayload() does not show it.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), std::string("\x78\x56\x34\x12", 4));
    // This write outlives the object because the raw handle keeps the section open; the next
    // opening must find the marker and leave the x alone.
    stamped.GetPayload()[0] = 'x';
  }
  // Stamped once: opening it again keeps what was written since.
  CSharedMemory again(CSharedMemory::kScopeAny, L"no_marker", 16);
  EXPECT_EQ(again.GetPayload()[0], 'x');
  // A block smaller than asked for is not mapped past its end.
  CSharedMemory tooSmall(CSharedMemory::kScopeAny, L"no_marker", 64);
  // A payload of 64 needs 68 bytes with the marker, but the section has 20. The failure shows only
  // as a null payload, so callers have to check for it.
  EXPECT_EQ(tooSmall.GetPayload(), nullptr);
  UnmapViewOfFile(bytes);
  CloseHandle(raw);

  CSharedMemory unnamed(CSharedMemory::kScopeAny, L"", 8, true);
  EXPECT_EQ(unnamed.GetObjectName(), L"Global\\defaultsharedmemintname");
  ASSERT_NE(unnamed.GetEvent(), nullptr);
  EXPECT_TRUE(unnamed.SignalEvent());
  HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, L"Global\\defaultsharedmemintname_Eve");
  ASSERT_NE(event, nullptr);
  // Opening the event by its name, the block's name plus _Eve, shows that another process can wait
  // for it. With a timeout of 0 it must be signalled already.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  CloseHandle(event);
}

TEST_F(ExternalConfigTest, WritesAreValidatedAndARefusedValueLeavesTheOldOne) {
  CZTExternalConfig items;
  EXPECT_EQ(items.GetItemCount(), 14u);
  // Item numbers start at 1 and are also what a caller receives in the change message, so
  // inserting an item in the middle would change the meaning of later numbers. Command numbers
  // start at 0.
  EXPECT_EQ(items.GetItemNumber("LocalCustomerdeskID"), 1);
  EXPECT_EQ(items.GetItemNumber("SupportMode"), 14);
  EXPECT_EQ(items.GetCommandName(0), "exit");
  EXPECT_EQ(items.GetCommandName(1), "CommandParam");

  // The fixed part of this JSON has 20 characters, so 59 letters bring it to 79. With the
  // terminating NUL it fills an 80-byte block exactly.
  const std::string json79 = R"({"PID":"1","Des":")" + std::string(79 - 20, 'd') + R"("})";
  ASSERT_EQ(json79.size(), 79u);
  // An accepted value usually precedes the refused ones of the same item, so a refusal is tested
  // against a value worth keeping. The pairs also mark the limits, such as nine digits for the ID
  // and 32 characters for the password. The value with a zero byte inside would read back cut off
  // at that byte.
  struct Case {
    const char* item;
    std::string value;
    bool accepted;
  } cases[] = {
      {"LocalCustomerdeskID", "123456789", true},
      {"LocalCustomerdeskID", "12345678", false},
      {"LocalCustomerdeskID", "1234567890", false},
      {"RemotePassword", std::string(32, 'p'), true},
      {"RemotePassword", std::string(33, 'p'), false},
      {"RemotePassword", "", false},
      {"RemotePassword", "line\nbreak", false},
      {"CallBackMsg", "1025", true},
      {"CallBackMsg", "10x", false},
      {"ListenPort", "65535", true},
      {"ListenPort", "123456", false},
      {"AgentdeskState", json79, true},
      {"AgentdeskState", json79 + " ", false},  // 80 bytes leave no room for the NUL
      {"AgentdeskState", "not json", false},
      {"AgentdeskState", "7", false},
      {"SupportMode", "plugin", true},
      {"SupportMode", "abcdefgh", false},
      {"SupportMode", std::string("sd\0k", 4), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " = " + c.value);
    // The old value is read before the write to prove that a refusal leaves it alone. The error
    // text starts empty in each pass and must be filled exactly when the value is refused.
    std::string before = items.GetValue(c.item), error;
    EXPECT_EQ(items.SetValue(c.item, c.value, error), c.accepted) << error;
    EXPECT_EQ(items.GetValue(c.item), c.accepted ? c.value : before);
    EXPECT_EQ(error.empty(), c.accepted);
  }

  std::string value, error;
  for (const char* unknown : {"", "supportmode", "NoSuchItem"}) {
    // Without clearing, a message left from the previous call would satisfy the check. Item names
    // are matched exactly, so "supportmode" is unknown, although block names ignore case.
    error.clear();
    EXPECT_FALSE(items.GetValue(unknown, value, error));
    EXPECT_EQ(error, "Un-supported config item!");
    error.clear();
    EXPECT_FALSE(items.SetValue(unknown, "x", error));
    EXPECT_EQ(error, "Un-supported config item!");
  }
  Json::Value json;
  EXPECT_TRUE(items.GetJson("AgentdeskState", json, error));
  EXPECT_EQ(json["PID"].asString(), "1");
  error.clear();
  EXPECT_FALSE(items.GetJson("RemoteModule", json, error));  // empty
  // An empty item also returns false but sets no error, so only the error text separates "nothing
  // there" from a failure.
  EXPECT_TRUE(error.empty());
}

TEST_F(ExternalConfigTest, RunModeAndRemoteModulesFollowTheItems) {
  // Writes items through its own blocks while the CZTConfig objects below read them, which is how
  // a separate caller would control the program.
  CZTExternalConfig items;
  {
    CZTConfig config(L"C:\\app\\config.ini");
    EXPECT_FALSE(config.IsSdkMode());
    EXPECT_FALSE(config.IsPluginMode());
    EXPECT_TRUE(config.SetSupportMode(L"plugin"));
    EXPECT_TRUE(config.IsPluginMode());
    EXPECT_FALSE(config.IsSdkMode());  // fixed at the first call
    // Outside SDK mode a module is off even when the default passed in is true.
    EXPECT_FALSE(config.GetRemoteModule(L"chat", true));
  }
  std::string error;
  ASSERT_TRUE(items.SetValue("SupportMode", "sdk", error));
  ASSERT_TRUE(items.SetValue("RemoteModule", R"({"chat":"1","file":"0","view":1})", error));
  // A new object is needed here because IsSdkMode() keeps its first answer for the life of a
  // CZTConfig.
  CZTConfig config(L"C:\\app\\config.ini");
  EXPECT_TRUE(config.IsSdkMode());
  EXPECT_TRUE(config.GetRemoteModule(L"chat", false));
  // A module that is listed ignores the default; only one that is absent, as below, takes it.
  EXPECT_FALSE(config.GetRemoteModule(L"file", true));
  EXPECT_FALSE(config.GetRemoteModule(L"view", true));  // only the text "1" turns a module on
  EXPECT_TRUE(config.GetRemoteModule(L"absent", true));
  // Another program may leave anything in the block.
  CSharedMemory block(CSharedMemory::kScopeAny, L"QZXAPI_RemoteModule", 64);
  // Goes straight into the block because SetValue would refuse broken JSON. Asking with true and
  // then with false shows that the default is returned and not the "1" read earlier.
  std::strcpy(reinterpret_cast<char*>(block.GetPayload()), "{\"chat\":");
  EXPECT_TRUE(config.GetRemoteModule(L"chat", true));
  EXPECT_FALSE(config.GetRemoteModule(L"chat", false));
  block.GetPayload()[0] = 0;
  EXPECT_TRUE(config.GetRemoteModule(L"chat", true));

  CZTConfig supportAccount(L"C:\\app\\config.ini");
  ASSERT_TRUE(items.SetValue("SupportMode", "", error));
  ASSERT_TRUE(items.SetValue("SupportAccount", R"({"name":"a","pwd":"b"})", error));
  // A support account is enough to turn on SDK mode when no support mode is set.
  EXPECT_TRUE(supportAccount.IsSdkMode());
}

TEST_F(ExternalConfigTest, AFullConnectionStatusGivesUpEndedResultsBeforeRunningSessions) {
  CZTConfig config(L"C:\\app\\config.ini");
  // The call also records the state under the given session id, which is what the rest of this
  // test relies on.
  config.GetConnectionStatus("f00000001", 1);
  config.GetConnectionStatus("f00000002", 2);
  config.GetConnectionStatus("f00000001", 4);
  CZTExternalConfig& items = config.GetExternalConfig();
  // The third call replaced the first session's 1 with 4, so an id appears once, with its latest
  // state.
  EXPECT_EQ(items.GetValue("ConnectionStatus"), R"({"f00000001":"4","f00000002":"2"})");
  auto status = [&] {
    Json::Value json;
    std::string error;
    EXPECT_TRUE(items.GetJson("ConnectionStatus", json, error));
    return json;
  };
  // Five customers served at once while a day's sessions end beside them.
  for (int i = 0; i < 5; ++i) config.GetConnectionStatus("r0000000" + std::to_string(i), 3);
  // State 4 marks an ended session, 1 and 3 running ones here. An entry takes 16 bytes with its
  // comma, so 40 results would need 640, far more than the block holds.
  for (int i = 0; i < 40; ++i) config.GetConnectionStatus("e000" + std::to_string(10000 + i), 4);
  Json::Value json = status();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(json["r0000000" + std::to_string(i)].asString(), "3") << i;
  EXPECT_EQ(json["e00010039"].asString(), "4") << "the newest result is there for its caller";
  // The oldest ended result had to make room, while all five running sessions stayed.
  EXPECT_FALSE(json.isMember("e00010000"));

  // More sessions running than the block holds: the oldest running ones go.
  for (int i = 0; i < 30; ++i) config.GetConnectionStatus("s000" + std::to_string(10000 + i), 1);
  json = status();
  // Thirty running entries alone would need 480 bytes, so dropping ended ones is no longer enough.
  // The value stays under 256 so that the NUL still fits.
  EXPECT_LT(items.GetValue("ConnectionStatus").size(), 256u);
  EXPECT_EQ(json["s00010029"].asString(), "1");
  EXPECT_FALSE(json.isMember("r00000000"));
}

// The caller's side: a window that gets the change message and a local HTTP server that gets
// the notice, while another process publishes its state.
LRESULT CALLBACK CallerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The window's user data holds the address of the test's seenItem, which must be set before this
  // message is dispatched. Both run on the test's thread, so no lock is needed.
  if (message == WM_USER + 77) {
    *reinterpret_cast<WPARAM*>(GetWindowLongPtrW(window, GWLP_USERDATA)) = wParam;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(ExternalConfigTest, PublishedStateReachesTheCallersWindowAndServer) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = CallerProc;
  windowClass.lpszClassName = L"ExternalCaller";
  ASSERT_NE(RegisterClassW(&windowClass), 0);
  HWND window = CreateWindowExW(0, L"ExternalCaller", L"caller", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  WPARAM seenItem = 0;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&seenItem));

  int server = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(server, 4), 0);
  // The port was left at 0, so the system chose a free one, and getsockname tells which. The
  // server already listens before the publisher starts, so the notice cannot come too early.
  ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);

  CZTExternalConfig items;
  std::string error;
  // These three items tell the publisher which window, message and port to notify, so they must be
  // in place before it starts. The window handle travels as a decimal number.
  ASSERT_TRUE(items.SetValue("CallerCallBackWin", std::to_string(reinterpret_cast<uintptr_t>(window)), error));
  ASSERT_TRUE(items.SetValue("CallBackMsg", std::to_string(WM_USER + 77), error));
  ASSERT_TRUE(items.SetValue("ListenPort", std::to_string(ntohs(address.sin_port)), error));

  ts::ChildProcess publisher;
  ASSERT_TRUE(publisher.startChild("state_publisher", {"2", "signed in"}));
  std::string request;
  // accept and recv block, so they run on their own thread while the test waits for the child.
  // Reading goes on until the publisher closes the connection.
  std::thread reader([&] {
    int connection = accept(server, nullptr, nullptr);
    char buffer[512];
    ssize_t n;
    while (connection >= 0 && (n = recv(connection, buffer, sizeof buffer, 0)) > 0) request.append(buffer, n);
    if (connection >= 0) close(connection);
  });
  EXPECT_EQ(publisher.wait(20s), 0);
  // request may be read only after the join, because the thread writes to it without a lock.
  reader.join();
  close(server);
  EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET /apiQzxChanged?item=AgentdeskState HTTP/1.0");

  // The publisher has exited by now, so its message was posted and waits in this thread's queue
  // until the loop dispatches it.
  ts::WaitFor([&] {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    return seenItem != 0;
  }, 10s);
  EXPECT_EQ(seenItem, 11u);  // AgentdeskState's number

  Json::Value state;
  ASSERT_TRUE(items.GetJson("AgentdeskState", state, error));
  // The PID must be that of the publishing process, not of the one reading it.
  EXPECT_EQ(state["PID"].asString(), std::to_string(publisher.pid()));
  EXPECT_EQ(state["State"].asString(), "2");
  EXPECT_EQ(state["Des"].asString(), "signed in");

  // A system message number is never posted for the caller.
  seenItem = 0;
  ASSERT_TRUE(items.SetValue("CallBackMsg", std::to_string(WM_CLOSE), error));
  // SetValue accepts this number because it is made of digits; the refusal comes from
  // NotifyCaller. If the message were dispatched, DefWindowProcW would destroy the window.
  EXPECT_FALSE(items.NotifyCaller(11));
  EXPECT_TRUE(IsWindow(window));
  // The window must go before the test returns, since its user data points to a local variable.
  DestroyWindow(window);
}

TEST_F(ExternalConfigTest, PublishedStateWithALongDescriptionKeepsTheState) {
  CZTConfig config(L"C:\\app\\config.ini");
  // A hundred characters cannot fit into the 79 bytes the item allows. The description is then
  // left out as a whole, so the JSON stays valid and the state still arrives.
  config.PublishState(7, std::wstring(100, L'x'));
  EXPECT_EQ(config.GetPeerState(true), 7);
  EXPECT_EQ(config.GetExternalConfig().GetValue("AgentdeskState").find("Des"), std::string::npos);
}

TEST_F(ExternalConfigTest, LoginNameBlockHoldsThirtyOneUtf16Units) {
  const std::wstring longest = L"agent" + std::wstring(23, L'n') + L"中\U0001F600";  // 29 + 1 + 2 units
  ASSERT_TRUE(PublishLoginName(longest));
  // The name has 5 + 23 + 1 + 2 = 31 units, because the emoji is a surrogate pair. That makes 62
  // bytes, and the 2-byte terminator fills the 64.
  CSharedMemory block(CSharedMemory::kScopeAny, L"VIDOD_SUPPORT_LOGIN_NAME", 64);
  const std::string bytes = Payload(block);
  // Each unit is stored as two bytes with the low one first, whatever the width of wchar_t.
  EXPECT_EQ(bytes.substr(0, 4), std::string("a\0g\0", 4));
  EXPECT_EQ(bytes.substr(62), std::string(2, '\0'));
  EXPECT_EQ(ReadLoginName(), longest);
  // One unit more would leave no room for the terminator. The name is refused rather than cut, and
  // the published one stays.
  EXPECT_FALSE(PublishLoginName(longest + L"x"));
  EXPECT_EQ(ReadLoginName(), longest);
  EXPECT_TRUE(PublishLoginName(L"bob"));
  // A shorter name must not be followed by the rest of the longer one it replaced.
  EXPECT_EQ(ReadLoginName(), L"bob");
}

}  // namespace
