// In-chat transfers between two processes through the tunnel service: the agent's side in the
// test, the customer's in a child, each with its own chat stream end, over a tunnel that loses,
// reorders and duplicates packets where a case asks for it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "chatxfer/tests/transfer_fixtures.h"
#include "chatxfer/tests/transfer_session.h"
#include "foundation/CZTConfigIni.h"
#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "testing/app_folder.h"
#include "testing/chatpeer/ChatFrameReader.h"
#include "testing/tunnel_service.h"
#include "vendor/natlink/natlink_api.h"

namespace transfer_test {
namespace {

using testing_support::ChildProcess;
using testing_support::TunnelService;
using testing_support::WaitFor;

// The closing backslashes are needed, as names are appended directly. Each inbox lies inside its
// side's program folder, so a snapshot of the agent's folder also covers "in".
const std::wstring kAgentFolder = L"C:\\agent\\";
const std::wstring kAgentInbox = L"C:\\agent\\in\\";
const std::wstring kCustomerFolder = L"C:\\customer\\";
const std::wstring kCustomerInbox = L"C:\\customer\\in\\";

// Reads key=value arguments, skipping the first ones up to from. The split is at the first "=", so
// a value may contain more of them; an argument without one is ignored and a repeated key keeps
// its last value.
std::map<std::string, std::string> Options(const std::vector<std::string>& args, size_t from) {
  std::map<std::string, std::string> options;
  for (size_t i = from; i < args.size(); ++i) {
    const size_t eq = args[i].find('=');
    if (eq != std::string::npos) options[args[i].substr(0, eq)] = args[i].substr(eq + 1);
  }
  return options;
}

// Each side's program folder holds its own config.ini with its receive folder.
void UseProgramFolder(const std::wstring& folder, const std::wstring& inbox) {
  // The folder is made and set before the write, because the setting goes into the config.ini of
  // the folder set at that time.
  CreateDirectories(folder);
  SetModuleFolderForTest(folder);
  CZTConfigIni().WriteString(L"Chat", L"recv_file_path", inbox);
}

// Describes the other side as one end sees it: the customer's program passes the tag "agent", the
// agent's side passes "customer".
ZTFixedPeerProfile Profile(int version, uint32_t chunk, const wchar_t* tag) {
  ZTFixedPeerProfile profile;
  profile.version = version;
  profile.chunkSize = chunk;
  profile.logTag = tag;
  return profile;
}

// The customer's program: waits for the agent's chat stream, answers offers as told, offers
// "offer" once the stream is open, prints each end of a transfer, and ends at the agent's
// goodbye. args: account, agent, then key=value: version, chunk, answer, action, offer, inbox.
TEST_CHILD_MODE(customer) {
  // The first two arguments are the accounts. A key that was not given reads as an empty string
  // below, which becomes 0 for a number and no offer for a path.
  auto options = Options(args, 2);
  UseProgramFolder(kCustomerFolder, Utf8ToWide(options.count("inbox") ? options["inbox"] : WideToUtf8(kCustomerInbox)));
  ChatEnd end(Profile(std::atoi(options["version"].c_str()), std::atoi(options["chunk"].c_str()), L"agent"));
  if (!end.Accept(args.at(0), args.at(1), [] {
        std::printf("ready\n");
        std::fflush(stdout);
      }))
    return 3;
  // Answer and action travel as the numbers of their enum values; the test writes them with the
  // matching casts.
  end.Apply(static_cast<ReceiveAnswer>(std::atoi(options["answer"].c_str())),
            static_cast<SendAction>(std::atoi(options["action"].c_str())));
  // The wording is a contract with CustomerFinished, which looks for "finished " in the log. The
  // flush matters because output to a file is buffered and the test reads it while this process
  // still runs.
  end.peer->onFinished = [](const ChatTransferPeer::Finished& f) {
    std::printf("finished %d %d %s\n", f.id, f.code, f.sending ? "sending" : "receiving");
    std::fflush(stdout);
  };
  const std::wstring offer = Utf8ToWide(options["offer"]);
  // A path that ends with a backslash is offered as a folder, anything else as a file.
  if (!offer.empty()) end.peer->container().OfferFiles(offer.back() != L'\\', offer);
  // The exit code tells the test what went wrong: 3 for no stream, 4 for no goodbye in time, 0 for
  // a regular end.
  if (!end.Pump([&] { return end.HeardGoodbye(); }, 300s)) return 4;
  return 0;
}

// The customer's end as a hostile program: sends the frames of a file as they stand once the
// stream is open, then prints the command and id of every message it gets, until the goodbye.
TEST_CHILD_MODE(hostile) {
  // Fixed values, as this program takes no options: its third argument is the file of frames.
  ChatEnd end(Profile(34, 65536, L"agent"));
  if (!end.Accept(args.at(0), args.at(1), [] {
        std::printf("ready\n");
        std::fflush(stdout);
      }))
    return 3;
  // The file is a row of frames, each a length of four bytes, lowest byte first, and then that
  // many bytes. The bytes 5 0 0 0 announce five bytes, after which the next length starts.
  const std::string frames = testing_support::ReadFile(args.at(2));
  for (size_t at = 0; at + 4 <= frames.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(frames.data() + at);
    // The highest byte is widened before the shift, since 128 or more shifted by 24 does not fit a
    // signed 32-bit int.
    const size_t count = p[0] | p[1] << 8 | p[2] << 16 | static_cast<size_t>(p[3]) << 24;
    // The length bytes are left out, so that the frame handed over is the message alone.
    end.stream->SendFrame(frames.data() + at + 4, static_cast<int>(count));
    at += 4 + count;
  }
  bool bye = false;
  // Takes over the events of this end, so that incoming messages are printed as they come instead
  // of going through the transfer engine.
  end.tunnel.onEvent = [&](CZTJingleSocket* from, WPARAM code) {
    if (from != end.stream || code != kJingleNotifyFrame) return;
    ReadChatFrames(*end.stream, [&](const ZTKeyValueMessage& m) {
      const std::wstring& command = m.GetCommand();
      if (command == L"bye") bye = true;
      // The command and the id end their own line, so the test can search for "receive_file_fail
      // 116" with the line break and not hit a longer id. The second line holds the message in its
      // log form for the comparison of whole frames.
      std::printf("%s %s\nframe: %s\n", WideToUtf8(command).c_str(), WideToUtf8(m.Get(L"id")).c_str(),
                  WideToUtf8(m.ToLogText()).c_str());
      std::fflush(stdout);
      // Offers are taken whole and confirmed, so that the agent's frames can be read as they stand.
      ZTKeyValueMessage answer(command == L"send_file_data" ? L"receive_file_ok" : L"receive_file_data");
      answer.Add(L"id", m.Get(L"id"));
      if (command == L"send_file_data") {
        // These are the contents of the two files the test sends, each arriving in one message.
        // Other data gets no confirmation.
        if (m.GetData() != "hello" && m.GetData() != "abc") return;
      } else if (command == L"trans_file?" || command == L"trans_folder?") {
        // Position 0 asks for the item from its start.
        answer.Add(L"position", L"0");
      } else {
        return;
      }
      const std::string bytes = answer.ToBytes();
      end.stream->SendFrame(bytes.data(), static_cast<int>(bytes.size()));
    });
  };
  end.peer.reset();  // this end speaks for itself
  return end.tunnel.Pump([&] { return bye; }, 300s) ? 0 : 4;
}

// Runs one customer process and the agent's end over one tunnel service. A test calls Start,
// drives the transfer by pumping the agent's end, and calls Finish before it looks at the files,
// so that the customer has ended by then.
class TransferProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareTunnelEnvironment();
    // The drive root lasts as long as the test program: what an earlier test left in either
    // side's folder must not count as received, sent or logged here.
    for (const std::wstring& folder : {kAgentFolder, kCustomerFolder}) {
      ASSERT_TRUE(testing_support::EmptyFolder(Native(folder)));
    }
    UseProgramFolder(kAgentFolder, kAgentInbox);
  }

  // Starts the tunnel, the customer and the agent's end of the chat stream.
  void Start(const std::vector<std::string>& faults, const std::string& mode, const std::vector<std::string>& options,
             const ZTFixedPeerProfile& agentsViewOfCustomer) {
    // A service that already runs is kept, so a second Start within a test goes through the same
    // tunnel and its faults have no effect. The ASSERTs leave only this method, which is why
    // callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(m_service.running() || m_service.Start(faults));
    // Set before the child starts, because a child takes its environment at that moment.
    setenv(NATLINK_SERVICE_ENV, m_service.address().c_str(), 1);
    // Each child gets a log of its own. With a shared one, the "ready" or "finished" of an earlier
    // customer would be taken for the new one's.
    m_childLog = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/customer" + std::to_string(++s_children) + ".log";
    std::vector<std::string> args{kCustomer, kAgent};
    args.insert(args.end(), options.begin(), options.end());
    m_child = ChildProcess();
    ASSERT_TRUE(m_child.startChild(mode, args, {}, m_childLog));
    // The agent connects only after the customer has said that it is waiting for the stream.
    ASSERT_TRUE(WaitFor([&] { return ChildLog().find("ready") != std::string::npos; }, 20s)) << ChildLog();
    m_agent = std::make_unique<ChatEnd>(agentsViewOfCustomer);
    ASSERT_TRUE(m_agent->Connect(kAgent, kCustomer)) << ChildLog();
  }
  // Waits for the customer's report of the end of a transfer.
  std::string CustomerFinished() {
    // Gives the first report in the log without its line break, such as "finished 1 8 sending".
    // After 30 seconds without one the result is empty and the caller's comparison fails.
    std::string line;
    WaitFor(
        [&] {
          const std::string log = ChildLog();
          const size_t at = log.find("finished ");
          if (at == std::string::npos) return false;
          line = log.substr(at, log.find('\n', at) - at);
          return true;
        },
        30s);
    return line;
  }
  // Ends the session from the agent's side. The customer leaves with 0 only if it heard the
  // goodbye, so the exit code also shows that the stream still worked at the end.
  void Finish() {
    m_agent->SayGoodbye();
    // Pumping on, so that the goodbye goes out and is acknowledged.
    EXPECT_TRUE(m_agent->Pump([&] { return !m_child.running(); }, 30s));
    EXPECT_EQ(m_child.wait(1s), 0) << ChildLog();
  }
  std::string ChildLog() const { return testing_support::ReadFile(m_childLog); }

  // Members are destroyed in reverse order, so the agent's end goes first and the tunnel service
  // last, after everything that uses it.
  TunnelService m_service;
  ChildProcess m_child;
  std::string m_childLog;
  static inline int s_children = 0;  // counted over the program, as the drive root lasts
  // Held by pointer, so that a test can drop the end in the middle of a session and Start can put
  // a new one in its place.
  std::unique_ptr<ChatEnd> m_agent;
};

// ---- the scenario table ----

struct Scenario;
// Declared ahead of the tests so that googletest prints a scenario by its name and not as raw
// bytes.
void PrintTo(const Scenario& s, std::ostream* os);

// One transfer seen from both ends. The answer belongs to whichever side receives and the action
// to whichever side sends; agentSends decides which process gets them.
struct Scenario {
  const char* name;
  bool agentSends;
  const wchar_t* item;  // below the sender's outbox; a folder ends with "\"
  // Creates the source below the given outbox. It runs before the customer starts, because a
  // customer that sends makes its offer as soon as the stream is open.
  void (*make)(const std::wstring& outbox);
  uint32_t chunk;
  // Used for both ends, so that each treats the other as this version.
  int version;
  ReceiveAnswer answer;
  SendAction action;
  std::vector<std::string> faults;
  // The code the agent's end reports for the transfer. A negative value means that the offer is
  // refused before a transfer starts, so that a notice is expected instead of an end.
  int agentCode;
  int customerCode;
  // Empty when nothing may arrive; a folder keeps its closing backslash.
  const wchar_t* receivedName;  // what the receiver's inbox then holds beside what was there
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// The last argument selects the byte pattern. The makers use a different one for each file, so
// that content landing in the wrong file shows up in the comparison.
void OneMegabyte(const std::wstring& outbox) { MakeFile(outbox + L"big.bin", 1 << 20, 1); }
void EmptyFile(const std::wstring& outbox) { MakeFile(outbox + L"empty.bin", 0, 2); }
// The 3000 bytes return in the disk space notice that the test looks for when the agent's disk is
// too full.
void Report(const std::wstring& outbox) { MakeFile(outbox + L"report.doc", 3000, 3); }
// Data files at the top; below them only folders and empty files, which the listing puts after
// the last bytes of the folder.
void TreeWithEmptyFolders(const std::wstring& outbox) {
  const std::wstring tree = outbox + L"tree\\";
  MakeFile(tree + L"a.txt", 1000, 4);
  MakeFile(tree + L"b.bin", 200000, 5);
  MakeFile(tree + L"empty.txt", 0, 6);
  MakeFile(tree + L"d1\\c.bin", 5000, 7);
  MakeFile(tree + L"d1\\deeper\\deepest.txt", 0, 8);
  MakeFolder(tree + L"d1\\deeper\\void\\");
  MakeFolder(tree + L"d2\\");
}

// The rates have to be high enough for each run that uses them to lose and reorder at least one
// packet, because the scenario test checks both counters.
const std::vector<std::string> kFaults = {"--loss", "0.03", "--reorder", "0.05", "--dup", "0.02", "--seed", "7"};

class TransferScenarioTest : public TransferProcessTest, public ::testing::WithParamInterface<Scenario> {};

// Builds the source, notes the receiver's folder, runs one transfer and compares both ends' codes.
// Afterwards it takes the received item and the permitted temporary data out of a new snapshot;
// what remains must equal the first one.
TEST_P(TransferScenarioTest, EndsAsExpectedWithTreesEqual) {
  const Scenario& s = GetParam();
  const std::wstring senderOutbox = s.agentSends ? kAgentFolder + L"out\\" : kCustomerFolder + L"out\\";
  const std::wstring receiverInbox = s.agentSends ? kCustomerInbox : kAgentInbox;
  s.make(senderOutbox);
  MakeFolder(receiverInbox);
  // Made before the snapshot, so that it counts as already there and must survive unchanged. Its
  // size and pattern differ from those of the file that is sent.
  if (std::string(s.name) == "NameClash") MakeFile(receiverInbox + L"report.doc", 10, 99);
  const auto before = Snapshot(Native(receiverInbox));

  // When the customer sends, its answer is never needed and stays at accept; the action is treated
  // the same way when it receives.
  const ReceiveAnswer customerAnswer = s.agentSends ? s.answer : ReceiveAnswer::kAccept;
  const SendAction customerAction = s.agentSends ? SendAction::kNone : s.action;
  std::vector<std::string> options{"version=" + std::to_string(s.version), "chunk=" + std::to_string(s.chunk),
                                   "answer=" + std::to_string(static_cast<int>(customerAnswer)),
                                   "action=" + std::to_string(static_cast<int>(customerAction))};
  // A sending customer gets the path at its start and offers by itself. Without this option it
  // offers nothing and waits for the agent's offer.
  if (!s.agentSends) options.push_back("offer=" + WideToUtf8(senderOutbox + s.item));
  const bool readsAgentLog = s.version == 31 && !s.agentSends && s.agentCode == CZTTransferContainer::kReceived;
  // Logging starts before the session, so that the lines about the offer and its target are in it.
  if (readsAgentLog) CZTLog::GetInstance().Start(kAgentFolder + L"log\\", true);
  ASSERT_NO_FATAL_FAILURE(Start(s.faults, "customer", options, Profile(s.version, s.chunk, L"customer")));
  m_agent->Apply(s.agentSends ? ReceiveAnswer::kAccept : s.answer, s.agentSends ? s.action : SendAction::kNone);
  const std::wstring source = senderOutbox + s.item;
  const bool isFile = source.back() != L'\\';
  if (s.agentSends) m_agent->peer->container().OfferFiles(isFile, source);

  ChatTransferPeer& agent = *m_agent->peer;
  if (s.agentCode < 0) {
    // Refused at the offer: the agent is told why, the customer's sending fails.
    ASSERT_TRUE(m_agent->Pump([&] { return !agent.notices.empty(); }));
    // Ids count up within a process, so the first offer of a fresh customer has id 1.
    EXPECT_EQ(CustomerFinished(), "finished 1 " + std::to_string(s.customerCode) + " sending") << ChildLog();
    EXPECT_TRUE(agent.finished.empty());
    ASSERT_EQ(agent.notices.size(), 1u);
    // The disk reports exactly as many free bytes as the file has. That is not enough, as the
    // check wants more than the size.
    EXPECT_NE(agent.notices[0].find(L" 所在磁盘的剩余空间不足 3000"), std::wstring::npos);
  } else {
    ASSERT_TRUE(m_agent->Pump([&] { return !agent.finished.empty(); })) << ChildLog();
    EXPECT_EQ(agent.finished[0].code, s.agentCode);
    EXPECT_EQ(agent.finished[0].sending, s.agentSends);
    // Both ends know the transfer by the sender's id, so the customer's report must carry the id
    // the agent saw, with its own code and the opposite direction.
    EXPECT_EQ(CustomerFinished(), "finished " + std::to_string(agent.finished[0].id) + " " +
                                      std::to_string(s.customerCode) + (s.agentSends ? " receiving" : " sending"))
        << ChildLog();
  }
  Finish();
  EXPECT_TRUE(agent.unhandled.empty());
  if (readsAgentLog) {
    // A 3.1 peer is told the whole paths: its own source and the agent's target.
    std::wstring log;
    for (const auto& entry : std::filesystem::directory_iterator(Native(kAgentFolder + L"log"))) {
      // The log files hold UTF-16 with the low byte first and are converted before the search for
      // the paths.
      log += foundation_test::FromUtf16Le(testing_support::ReadFile(entry.path().string()));
    }
    EXPECT_NE(log.find(L"source_file:" + source + L" target_file:" + receiverInbox + s.item), std::wstring::npos)
        << WideToUtf8(log);
  }
  // Without a lost and a reordered packet the case would pass without having tested the recovery.
  if (!s.faults.empty()) {
    const auto stats = m_service.Stats();
    EXPECT_GT(stats.at("lost"), 0u);
    EXPECT_GT(stats.at("reordered"), 0u);
  }

  auto after = Snapshot(Native(receiverInbox));
  if (s.receivedName[0] != L'\0') {
    // The received item, byte for byte, and nothing else changed.
    std::string name = WideToUtf8(s.receivedName);
    // Snapshot paths use "/" and have no closing separator, so "tree\" is looked up as "tree".
    if (!isFile) name.pop_back();
    auto expected = Snapshot(Native(source));
    // A single file is put under an empty path, the same key the loop below gives the received
    // file, so that its name does not take part in the comparison. This matters where report.doc
    // arrives as report (1).doc.
    if (isFile) expected = {{"", testing_support::ReadFile(Native(source))}};
    std::map<std::string, std::string> received;
    for (auto& [path, bytes] : after) {
      if (path == name) {
        if (isFile) received[""] = bytes;
      } else if (path.compare(0, name.size() + 1, name + "/") == 0) {
        // Cuts the item's name and the slash off, which makes the path relative to the item as in
        // the source's snapshot: "tree/d1/c.bin" becomes "d1/c.bin". The slash in the condition
        // keeps out neighbours whose names only begin the same way.
        received[path.substr(name.size() + 1)] = bytes;
      }
    }
    // Compared first because it prints two numbers, while the maps are compared as one truth value
    // to keep file contents out of the output.
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected) << "the received item differs from " << WideToUtf8(source);
    after.erase(name);
    for (auto it = after.begin(); it != after.end();)
      it = it->first.compare(0, name.size() + 1, name + "/") == 0 ? after.erase(it) : std::next(it);
  }
  // A failed reception keeps its temporary data for a resume; a cancelled one removes what it
  // wrote, and only the (empty) temporary folder of a folder stays.
  const bool cancelled = s.agentCode == 5 || s.customerCode == 5 || s.agentCode == 11 || s.customerCode == 11;
  for (auto it = after.begin(); it != after.end();) {
    const bool temporary = it->first.find("_zt_tmp") != std::string::npos;
    const bool emptyTempFolder = temporary && it->second == "/" && it->first.find('/') == std::string::npos;
    // After a failure, temporary entries of any kind are dropped. After a cancel only an empty
    // temporary folder at the top is: "tree_zt_tmp" goes, but a remaining "tree_zt_tmp/a.txt"
    // stays in the map and fails the last check.
    it = temporary && (!cancelled || emptyTempFolder) ? after.erase(it) : std::next(it);
  }
  EXPECT_TRUE(after == before) << "the receive folder holds more or less than the received item";
}

// The two codes of a row belong together and swap with the direction: a completed transfer is 8
// for the sender and 9 for the receiver, a refusal 10 and 3, a cancelled reception 12 and 5, a
// cancelled sending 4 and 11. The row's name becomes part of the test's name, so it may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransferScenarioTest,
    ::testing::Values(
        Scenario{"ZeroByteFile", true, L"empty.bin", EmptyFile, 65536, 34, ReceiveAnswer::kAccept, SendAction::kNone,
                 {}, 8, 9, L"empty.bin"},
        Scenario{"MegabyteInChunksOf1024", false, L"big.bin", OneMegabyte, 1024, 34, ReceiveAnswer::kAccept,
                 SendAction::kNone, {}, 9, 8, L"big.bin"},
        Scenario{"MegabyteInChunksOf65536", true, L"big.bin", OneMegabyte, 65536, 34, ReceiveAnswer::kAccept,
                 SendAction::kNone, kFaults, 8, 9, L"big.bin"},
        Scenario{"MegabyteInChunksOf262144", false, L"big.bin", OneMegabyte, 262144, 34, ReceiveAnswer::kAccept,
                 SendAction::kNone, kFaults, 9, 8, L"big.bin"},
        Scenario{"TreeWithEmptyFolders", true, L"tree\\", TreeWithEmptyFolders, 65536, 34, ReceiveAnswer::kAccept,
                 SendAction::kNone, kFaults, 8, 9, L"tree\\"},
        Scenario{"TreeToTheAgent", false, L"tree\\", TreeWithEmptyFolders, 4096, 34, ReceiveAnswer::kAccept,
                 SendAction::kNone, kFaults, 9, 8, L"tree\\"},
        Scenario{"NameClash", true, L"report.doc", Report, 65536, 34, ReceiveAnswer::kAccept, SendAction::kNone, {},
                 8, 9, L"report (1).doc"},
        Scenario{"Version31PeerReceives", true, L"big.bin", OneMegabyte, 65536, 31, ReceiveAnswer::kAccept,
                 SendAction::kNone, {}, 8, 9, L"big.bin"},
        Scenario{"Version31PeerSends", false, L"big.bin", OneMegabyte, 65536, 31, ReceiveAnswer::kAccept,
                 SendAction::kNone, {}, 9, 8, L"big.bin"},
        Scenario{"CustomerRefuses", true, L"report.doc", Report, 65536, 34, ReceiveAnswer::kRefuse, SendAction::kNone,
                 {}, 10, 3, L""},
        Scenario{"AgentRefusesVersion31", false, L"report.doc", Report, 65536, 31, ReceiveAnswer::kRefuse,
                 SendAction::kNone, {}, 3, 10, L""},
        Scenario{"CustomerCancelsReception", true, L"big.bin", OneMegabyte, 65536, 34, ReceiveAnswer::kCancelAtHalf,
                 SendAction::kNone, {}, 12, 5, L""},
        Scenario{"AgentCancelsReception", false, L"tree\\", TreeWithEmptyFolders, 4096, 34,
                 ReceiveAnswer::kCancelAtHalf, SendAction::kNone, {}, 5, 12, L""},
        Scenario{"AgentCancelsSending", true, L"big.bin", OneMegabyte, 65536, 34, ReceiveAnswer::kAccept,
                 SendAction::kCancelAtHalf, {}, 4, 11, L""},
        Scenario{"SourceShrinksWhileSent", true, L"big.bin", OneMegabyte, 65536, 34, ReceiveAnswer::kAccept,
                 SendAction::kTruncateSource, {}, 6, 13, L""},
        Scenario{"AgentDiskExactlyFull", false, L"report.doc", Report, 65536, 34, ReceiveAnswer::kDiskEqual,
                 SendAction::kNone, {}, -1, 14, L""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace transfer_test

namespace transfer_test {
namespace {

// ---- resuming after the stream was cut ----

class TransferResumeTest : public TransferProcessTest, public ::testing::WithParamInterface<bool> {};

// Runs two sessions over one tunnel service. The first is cut after half of the bytes and both
// ends are dropped, so the second can find its starting point only in the temporary data on disk.
// The same source is offered again and must arrive whole.
TEST_P(TransferResumeTest, ContinuesWhereTheCutStreamLeftOff) {
  const bool isFile = GetParam();
  const std::wstring outbox = kCustomerFolder + L"out\\";
  const std::wstring source = outbox + (isFile ? L"big.bin" : L"tree\\");
  if (isFile)
    OneMegabyte(outbox);
  else
    TreeWithEmptyFolders(outbox);
  // Small chunks make the progress fine enough to stop on the way: half of the megabyte is reached
  // after 32 chunks of 16384, and the tree has 206000 bytes in pieces of at most 4096.
  const uint32_t chunk = isFile ? 16384 : 4096;
  const std::vector<std::string> options{"version=34", "chunk=" + std::to_string(chunk), "answer=0", "action=0",
                                         "offer=" + WideToUtf8(source)};
  ASSERT_NO_FATAL_FAILURE(Start({}, "customer", options, Profile(34, chunk, L"customer")));
  m_agent->Apply(ReceiveAnswer::kAccept, SendAction::kNone);
  bool cut = false;
  m_agent->peer->onReceiveProgress = [&](int id, uint64_t position) {
    const CZTTransfer* t = m_agent->peer->container().FindReceiving(id);
    // Doubling the position avoids a rounded half. The flag makes the cut happen once, although
    // more progress may be reported before the pump returns.
    if (cut || !t || position * 2 < t->GetTotalSize()) return;
    cut = true;
    m_service.Control("cut " + kCustomer);
  };
  ASSERT_TRUE(m_agent->Pump([&] { return cut; })) << ChildLog();
  // The session is gone: the customer's program with it, and the agent's unit deletes its transfers.
  m_child.kill();
  m_child.wait(10s);
  // The agent's end goes while the link is still cut, so that nothing of the old session can
  // arrive once it is restored.
  m_agent.reset();
  ASSERT_EQ(m_service.Control("uncut " + kCustomer), "ok");

  ASSERT_NO_FATAL_FAILURE(Start({}, "customer", options, Profile(34, chunk, L"customer")));
  // This time the offer is put to the agent, who answers with continue and not with accept, which
  // would begin at the start.
  m_agent->Apply(ReceiveAnswer::kAskContinue, SendAction::kNone);
  ChatTransferPeer& agent = *m_agent->peer;
  ASSERT_TRUE(m_agent->Pump([&] { return !agent.finished.empty(); })) << ChildLog();
  ASSERT_EQ(agent.offers.size(), 1u);
  EXPECT_TRUE(agent.offers[0].resumePossible);
  // At least half must be kept, as the cut came no earlier than that, and less than the whole, so
  // that there is still something left to send.
  EXPECT_GE(agent.offers[0].startPosition * 2, agent.offers[0].totalSize);
  EXPECT_LT(agent.offers[0].startPosition, agent.offers[0].totalSize);
  EXPECT_EQ(agent.finished[0].code, CZTTransferContainer::kReceived);
  // The id is 1 again because the second customer is a new process.
  EXPECT_EQ(CustomerFinished(), "finished 1 8 sending") << ChildLog();
  Finish();

  const std::string name = isFile ? "big.bin" : "tree";
  const auto received = isFile ? std::map<std::string, std::string>{{"", testing_support::ReadFile(Native(kAgentInbox) + "/big.bin")}}
                               : Snapshot(Native(kAgentInbox) + "/tree");
  const auto expected = isFile ? std::map<std::string, std::string>{{"", testing_support::ReadFile(Native(source))}}
                               : Snapshot(Native(source));
  EXPECT_TRUE(received == expected);
  // A file leaves one entry. A folder leaves itself and its contents, nine for this tree and so
  // ten in all; a temporary name left beside it would raise the count.
  EXPECT_EQ(Snapshot(Native(kAgentInbox)).size(), isFile ? 1u : 1u + expected.size()) << "a temporary is left";
}

INSTANTIATE_TEST_SUITE_P(Items, TransferResumeTest, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "File" : "Folder"); });

// ---- hostile messages ----

enum class Outcome { kRefusedAtOffer, kReceiveFailed, kCancelledByPeer, kUnknownId, kReceived };

// The id is how a case finds its results among the agent's ends and in the customer's log, so no
// two cases may share one.
struct HostileCase {
  int id;
  const char* what;
  Outcome outcome;
  // Sent in this order on the one stream, directly after the frames of the case before.
  std::vector<ZTKeyValueMessage> frames;
};

// Builds a well-formed offer; what is wrong with it in a case comes from the name.
ZTKeyValueMessage Offer(bool isFile, int id, const std::wstring& name, uint64_t size) {
  ZTKeyValueMessage m(isFile ? L"trans_file?" : L"trans_folder?");
  m.AddNumber(L"id", id).Add(L"file_name", name).Add(L"source_file", name).Add(L"file_size", std::to_wstring(size));
  return m;
}

// Does not work out data_length but leaves it to the items, so that a case can announce 100 bytes
// and bring 10. Without withData the message has no data part at all, which differs from an empty
// one.
ZTKeyValueMessage Data(int id, std::initializer_list<std::pair<const wchar_t*, std::wstring>> items, size_t bytes,
                       bool withData = true) {
  ZTKeyValueMessage m(L"send_file_data");
  m.AddNumber(L"id", id);
  for (auto& [key, value] : items) m.Add(key, value);
  if (withData) m.SetData(std::string(bytes, 'x'));
  return m;
}

// 3000 empty files in one message, named from first on.
ZTKeyValueMessage EmptyFiles(int id, int first) {
  ZTKeyValueMessage m(L"send_file_data");
  m.AddNumber(L"id", id).Add(L"position", L"0").Add(L"file_count", L"3000");
  // The keys start at f0 in each message, while the names go on from first: the second message of
  // the case brings e3000 to e5999. Empty files add nothing to the byte count, so the offered 100
  // bytes put no bound on them.
  for (int i = 0; i < 3000; ++i) m.Add(L"f" + std::to_wstring(i), L"e" + std::to_wstring(first + i));
  m.Add(L"data_length", L"0");
  m.SetData("");
  return m;
}

// Each case but the last must end without a received item, and the honest file at the end shows
// that the stream and the container still work after them. The position that wraps is the largest
// 64-bit number: adding the 10 bytes gives 9, which a check of the plain sum would accept as
// within the offered 10.
std::vector<HostileCase> HostileCases() {
  // Seen from a temporary folder in the inbox, two steps up lead to the agent's folder, where the
  // test has put a victim.txt.
  const std::wstring outside = L"..\\..\\victim.txt";
  return {
      {101, "file name climbing out", Outcome::kRefusedAtOffer, {Offer(true, 101, L"..\\victim.txt", 8)}},
      {102, "file name with a drive", Outcome::kRefusedAtOffer, {Offer(true, 102, L"C:\\victim.txt", 8)}},
      {103, "file name with a separator", Outcome::kRefusedAtOffer, {Offer(true, 103, L"sub\\x.txt", 8)}},
      {104, "file name with a slash", Outcome::kRefusedAtOffer, {Offer(true, 104, L"a/x.txt", 8)}},
      {105, "file name of dots and blanks", Outcome::kRefusedAtOffer, {Offer(true, 105, L".. ", 8)}},
      {106, "folder name climbing out", Outcome::kRefusedAtOffer, {Offer(false, 106, L"..\\", 8)}},
      {107, "folder name of a drive", Outcome::kRefusedAtOffer, {Offer(false, 107, L"C:\\", 8)}},
      {119, "folder name of two parts", Outcome::kRefusedAtOffer, {Offer(false, 119, L"a\\b\\", 8)}},
      {108, "data_length past the frame", Outcome::kReceiveFailed,
       {Offer(true, 108, L"f108.txt", 10), Data(108, {{L"position", L"0"}, {L"data_length", L"100"}}, 10)}},
      {109, "position that wraps", Outcome::kReceiveFailed,
       {Offer(true, 109, L"f109.txt", 10),
        Data(109, {{L"position", L"18446744073709551615"}, {L"data_length", L"10"}}, 10)}},
      {110, "data past the offered size", Outcome::kReceiveFailed,
       {Offer(true, 110, L"f110.txt", 10), Data(110, {{L"position", L"0"}, {L"data_length", L"20"}}, 20)}},
      {118, "file data without data", Outcome::kReceiveFailed,
       {Offer(true, 118, L"f118.txt", 10), Data(118, {{L"position", L"0"}, {L"data_length", L"10"}}, 0, false)}},
      {111, "zero-count piece aimed outside", Outcome::kReceiveFailed,
       {Offer(false, 111, L"f111\\", 100),
        Data(111, {{L"position", L"0"}, {L"file_count", L"2"}, {L"f0", L""}, {L"f1", outside}, {L"data_length", L"0"}},
             0)}},
      {112, "pieces past the data", Outcome::kReceiveFailed,
       {Offer(false, 112, L"f112\\", 100),
        Data(112,
             {{L"position", L"0"}, {L"file_count", L"1"}, {L"f0", L"x.bin"}, {L"p0", L"0"}, {L"s0", L"100"},
              {L"data_length", L"10"}},
             10)}},
      {113, "piece with a drive", Outcome::kReceiveFailed,
       {Offer(false, 113, L"f113\\", 100),
        Data(113,
             {{L"position", L"0"}, {L"file_count", L"1"}, {L"f0", L"C:\\victim.txt"}, {L"p0", L"0"}, {L"s0", L"5"},
              {L"data_length", L"5"}},
             5)}},
      {114, "piece climbing out below a folder", Outcome::kReceiveFailed,
       {Offer(false, 114, L"f114\\", 100),
        Data(114,
             {{L"position", L"0"}, {L"file_count", L"2"}, {L"f0", L""}, {L"f1", L"sub\\..\\..\\..\\victim.txt"},
              {L"p1", L"0"}, {L"s1", L"5"}, {L"data_length", L"5"}},
             5)}},
      {115, "endless file_count", Outcome::kReceiveFailed,
       {Offer(false, 115, L"f115\\", 100),
        Data(115, {{L"position", L"0"}, {L"file_count", L"4294967295"}, {L"data_length", L"0"}}, 0)}},
      {116, "second offer of a running id, then a cancel naming files outside", Outcome::kCancelledByPeer,
       {Offer(false, 116, L"f116\\", 100),
        Data(116,
             {{L"position", L"0"}, {L"file_count", L"2"}, {L"f0", L""}, {L"f1", L"keep.txt"}, {L"p1", L"0"},
              {L"s1", L"5"}, {L"data_length", L"5"}},
             5),
        Offer(true, 116, L"dup.txt", 3),
        ZTKeyValueMessage(L"cancel_send_file").AddNumber(L"id", 116).Add(L"f0", outside).Add(L"file_name", outside)}},
      {120, "empty files without end", Outcome::kReceiveFailed,
       {Offer(false, 120, L"f120\\", 100), EmptyFiles(120, 0), EmptyFiles(120, 3000)}},
      {117, "data for an id never offered", Outcome::kUnknownId,
       {Data(117, {{L"position", L"0"}, {L"data_length", L"3"}}, 3)}},
      {199, "an honest file last", Outcome::kReceived,
       {Offer(true, 199, L"fine.txt", 5), Data(199, {{L"position", L"0"}, {L"data_length", L"5"}}, 5)}},
  };
}

// Plants files at the places the hostile names lead to, plays the cases through the faulty tunnel,
// then sends two items of its own to check the agent's frames. The verdicts are read from the
// agent's list of ends and the customer's log, and a snapshot shows whether anything beside the
// inbox changed.
TEST_F(TransferProcessTest, HostileMessagesTouchNothingOutsideTheReceiveFolder) {
  MakeFolder(kAgentInbox);
  testing_support::WriteFile(Native(L"C:\\agent\\victim.txt"), "precious");
  testing_support::WriteFile(Native(L"C:\\victim.txt"), "precious");
  const auto cases = HostileCases();
  std::string frames;
  for (const HostileCase& c : cases)
    for (const ZTKeyValueMessage& m : c.frames) frames += m.ToFrame();
  const std::string framesFile = Native(L"C:\\frames.bin");
  testing_support::WriteFile(framesFile, frames);
  // Taken after the planted file is written and before the session, so that a later change or loss
  // of that file shows.
  auto outsideBefore = Snapshot(Native(kAgentFolder));
  outsideBefore.erase("in");

  ASSERT_NO_FATAL_FAILURE(Start(kFaults, "hostile", {framesFile}, Profile(34, 65536, L"customer")));
  // The agent accepts what it is asked about, so that a refusal comes from the checks and not from
  // the answer.
  m_agent->Apply(ReceiveAnswer::kAccept, SendAction::kNone);
  ChatTransferPeer& agent = *m_agent->peer;
  // The stream keeps the order of the frames, so once the last case has ended the earlier ones
  // have been handled too.
  ASSERT_TRUE(m_agent->Pump([&] { return agent.FindFinished(199, false) != nullptr; })) << ChildLog();
  // The customer must have read the replies as well, since the verdicts below search its log.
  ASSERT_TRUE(WaitFor([&] { return ChildLog().find("receive_file_ok 199") != std::string::npos; }, 20s));

  // What the agent's own frames look like on the wire.
  MakeFile(L"C:\\outbox\\golden.txt", 0, 0);
  MakeFile(L"C:\\outbox\\gold\\a.txt", 0, 0);
  // Replaces the generated contents with the exact bytes that the hostile program confirms; with
  // others it would stay silent and the sending would not end.
  testing_support::WriteFile(Native(L"C:\\outbox\\golden.txt"), "hello");
  testing_support::WriteFile(Native(L"C:\\outbox\\gold\\a.txt"), "abc");
  agent.container().OfferFiles(true, L"C:\\outbox\\golden.txt");
  agent.container().OfferFiles(false, L"C:\\outbox\\gold\\");
  ASSERT_TRUE(m_agent->Pump([&] {
    size_t sent = 0;
    for (auto& f : agent.finished) sent += f.sending && f.code == CZTTransferContainer::kSent;
    return sent == 2;
  })) << ChildLog();
  const std::string heard = ChildLog();
  // Relies on the two items being the last ends reported, the file before the folder, as they were
  // offered.
  const std::string file = std::to_string(agent.finished[agent.finished.size() - 2].id);
  const std::string folder = std::to_string(agent.finished.back().id);
  // Searched as whole lines with the line break, so the order of the items counts and nothing may
  // follow. In the folder's data, f0 is empty for the folder itself, and f1 with p1, s1 and e1
  // brings a.txt from position 0, three bytes long and complete.
  for (const std::string& frame :
       {"frame: header:trans_file? id:" + file + " file_name:golden.txt source_file:C:\\outbox\\golden.txt file_size:5\n",
        "frame: header:send_file_data id:" + file + " position:0 data_length:5 data:(5 bytes)\n",
        "frame: header:trans_folder? id:" + folder + " file_name:gold\\ source_file:C:\\outbox\\gold\\ file_size:3\n",
        "frame: header:send_file_data id:" + folder +
            " position:0 file_count:2 f0: f1:a.txt p1:0 s1:3 e1:1 data_length:3 data:(3 bytes)\n"})
    EXPECT_NE(heard.find(frame), std::string::npos) << frame << heard;
  Finish();

  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto* finished = agent.FindFinished(c.id, false);
    const std::string id = std::to_string(c.id);
    switch (c.outcome) {
      case Outcome::kRefusedAtOffer:
        // A refused name leaves no transfer behind, so there is no end to report; the peer still
        // gets its failure message.
        EXPECT_EQ(finished, nullptr);
        EXPECT_NE(heard.find("receive_file_fail " + id + "\n"), std::string::npos);
        break;
      case Outcome::kReceiveFailed:
        ASSERT_NE(finished, nullptr);
        EXPECT_EQ(finished->code, CZTTransferContainer::kReceiveFailed);
        EXPECT_NE(heard.find("receive_file_fail " + id + "\n"), std::string::npos);
        break;
      case Outcome::kCancelledByPeer:
        ASSERT_NE(finished, nullptr);
        EXPECT_EQ(finished->code, CZTTransferContainer::kPeerCancelledSend);
        // The failure message answers the second offer, while the first transfer keeps the id
        // until the cancel ends it.
        EXPECT_NE(heard.find("receive_file_fail " + id + "\n"), std::string::npos) << "the second offer";
        // The cancel removes what this transfer wrote. The names in the cancel message must have
        // no effect, which the planted files show.
        EXPECT_FALSE(FileExists(kAgentInbox + L"f116_zt_tmp\\keep.txt"));
        break;
      case Outcome::kUnknownId:
        // Data for an unknown id is answered with a cancel, and no transfer comes into being from
        // it.
        EXPECT_NE(heard.find("cancel_receive_file " + id + "\n"), std::string::npos);
        break;
      case Outcome::kReceived:
        ASSERT_NE(finished, nullptr);
        EXPECT_EQ(finished->code, CZTTransferContainer::kReceived);
        // Five times "x", as the data messages are filled with that letter.
        EXPECT_EQ(testing_support::ReadFile(Native(kAgentInbox + L"fine.txt")), "xxxxx");
        break;
    }
  }
  EXPECT_EQ(testing_support::ReadFile(Native(L"C:\\victim.txt")), "precious");
  auto outsideAfter = Snapshot(Native(kAgentFolder));
  // The receive folder may change, and the program's own log lines go on being written.
  const auto ownFolders = [](std::map<std::string, std::string>& tree) {
    for (auto it = tree.begin(); it != tree.end();) {
      const std::string& name = it->first;
      // The slash belongs to the comparison, so that a new entry such as "inbox.txt" beside the
      // receive folder would still count as a change.
      const bool own = name == "in" || name == "log" || name.compare(0, 3, "in/") == 0 || name.compare(0, 4, "log/") == 0;
      it = own ? tree.erase(it) : std::next(it);
    }
  };
  ownFolders(outsideAfter);
  ownFolders(outsideBefore);
  // Only for the failure text: new and altered names are listed plainly, vanished ones with a
  // minus sign. The verdict is the comparison of the two maps.
  std::string changed;
  for (const auto& [name, bytes] : outsideAfter) {
    auto it = outsideBefore.find(name);
    if (it == outsideBefore.end() || it->second != bytes) changed += " " + name;
  }
  for (const auto& entry : outsideBefore) {
    if (!outsideAfter.count(entry.first)) changed += " -" + entry.first;
  }
  EXPECT_TRUE(outsideAfter == outsideBefore) << "something outside the receive folder changed:" << changed;
}

}  // namespace
}  // namespace transfer_test
