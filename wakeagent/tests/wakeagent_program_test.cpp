// The real program against a wake server stand-in (a UDP socket on loopback that decodes what
// arrives) and a name server stand-in (answers every query "no such name"), so no lookup leaves
// the machine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "remote_wol.pb.h"
#include "testing/support.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs the installed wakeagent binary as a child process and judges it by its exit code, its two
// output streams and the datagrams that reach sockets on loopback. The fixture installs the
// program with its settings and resolver file, and Run starts it through a shell and collects a
// RunResult. Meanwhile a UdpPeer reads on its own thread and stores what it receives as Arrival
// records under a mutex. A test creates the peer first, passes its port to the program and calls
// arrivals() only after Run has returned. The Expect helpers then decode the records and check
// their spacing.
struct Arrival {
  Clock::time_point at;
  std::string bytes;
};

// A UDP socket on 127.0.0.1 that keeps every datagram with its arrival time and sends the
// responder's datagrams back to the sender.
class UdpPeer {
 public:
  using Responder = std::function<std::vector<std::string>(const std::string&)>;

  // Port 0 lets the system choose a free port, which getsockname reads back. On failure port_
  // stays 0 and no thread starts, so check ok() before using the peer.
  explicit UdpPeer(std::uint16_t port = 0, Responder responder = nullptr) : responder_(std::move(responder)) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // The thread sees stop_ after at most one 20 ms poll, unless it is busy with a datagram. Joining
  // comes before close so that the thread never polls or reads a closed descriptor.
  ~UdpPeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }

  bool ok() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }

  // What has arrived; call after the sender has ended. Loopback has queued everything by then,
  // so once the reading thread has found the socket empty afterwards it has taken it all.
  std::vector<Arrival> arrivals() {
    const int idleBefore = idle_.load();
    // One more idle wait is not enough: the first increment may come from a poll that had already
    // timed out when idleBefore was read. The second belongs to a poll begun after this call, so
    // it proves that the socket was empty by then.
    testing_support::WaitFor([&] { return idle_.load() >= idleBefore + 2; }, 30s, 1ms);
    std::lock_guard<std::mutex> lock(mutex_);
    return arrivals_;
  }

 private:
  void Serve() {
    // Larger than the biggest UDP payload, so recvfrom never cuts a datagram short.
    std::vector<char> buffer(65536);
    while (!stop_) {
      pollfd wait{fd_, POLLIN, 0};
      if (poll(&wait, 1, 20) <= 0) {
        ++idle_;
        continue;
      }
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      ssize_t got = recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (got < 0) continue;
      std::string bytes(buffer.data(), static_cast<std::size_t>(got));
      {
        // The lock covers only the append, so the responder and the replies run without holding up
        // arrivals().
        std::lock_guard<std::mutex> lock(mutex_);
        arrivals_.push_back({Clock::now(), bytes});
      }
      if (!responder_) continue;
      for (const std::string& reply : responder_(bytes)) {
        sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
      }
    }
  }

  int fd_ = -1;
  std::uint16_t port_ = 0;
  Responder responder_;
  std::atomic<bool> stop_{false};
  std::atomic<int> idle_{0};  // waits that found nothing to read
  // Started in the constructor's body, when the mutex and the vector declared below it already
  // exist.
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Arrival> arrivals_;
};

// The DNS answer "no such name" (RCODE 3) to any query, question echoed.
std::vector<std::string> AnswerNoSuchName(const std::string& query) {
  constexpr std::size_t kHeaderBytes = 12;
  // Less than a full header cannot be answered, so such a datagram gets no reply.
  if (query.size() < kHeaderBytes) return {};
  std::string answer = query;
  // Mask 0x79 keeps the four opcode bits and the lowest bit, RD, and clears AA and TC. A plain
  // recursive query has 0x01 here and gets 0x81.
  answer[2] = static_cast<char>(0x80 | (query[2] & 0x79));  // a response, same opcode and RD
  answer[3] = static_cast<char>(0x80 | 3);                   // recursion available, NXDOMAIN
  // Bytes 6 to 11 hold the answer, authority and additional counts. The question count in bytes 4
  // and 5 stays, as the question is echoed.
  for (std::size_t i = 6; i < kHeaderBytes; ++i) answer[i] = 0;
  return {answer};
}

// Builds the expected bytes without the program's own code, so that a mistake there cannot hide in
// both. The length goes high byte first: a message of 2048 bytes is preceded by 8 and 0. The
// braces make a string of exactly two characters, which keeps a zero high byte.
std::string WakeDatagram(const std::string& routerId, const std::string& mac) {
  remote_cmd command;
  command.set_msg_type(remote_cmd::C_WOL);
  command.set_sequence(1);
  command.mutable_cw_cmd()->set_router_id(routerId);
  command.mutable_cw_cmd()->set_mac(mac);
  std::string message = command.SerializeAsString();
  return std::string{static_cast<char>(message.size() >> 8), static_cast<char>(message.size() & 0xff)} + message;
}

// Each arrival must be a whole wake request for routerId and mac, read with the generated classes.
void ExpectWakeRequests(const std::vector<Arrival>& arrivals, const std::string& routerId, const std::string& mac) {
  // An empty list passes, so callers check the number of arrivals themselves. A failed ASSERT
  // leaves only this helper, not the calling test.
  for (std::size_t i = 0; i < arrivals.size(); ++i) {
    SCOPED_TRACE("datagram " + std::to_string(i));
    const std::string& bytes = arrivals[i].bytes;
    ASSERT_GE(bytes.size(), 2u);
    // The casts to unsigned bytes matter: where char is signed, a length byte of 0x80 or more
    // would otherwise turn negative.
    const std::size_t length = static_cast<std::uint8_t>(bytes[0]) << 8 | static_cast<std::uint8_t>(bytes[1]);
    ASSERT_EQ(length, bytes.size() - 2);
    remote_cmd command;
    ASSERT_TRUE(command.ParseFromArray(bytes.data() + 2, static_cast<int>(length)));
    EXPECT_EQ(command.msg_type(), remote_cmd::C_WOL);
    EXPECT_EQ(command.sequence(), 1);
    ASSERT_TRUE(command.has_cw_cmd());
    EXPECT_EQ(command.cw_cmd().router_id(), routerId);
    EXPECT_EQ(command.cw_cmd().mac(), mac);
  }
}

// Consecutive datagrams come about a second apart: at least this much, however slow the machine.
void ExpectSpacedBySeconds(const std::vector<Arrival>& arrivals) {
  // Starts at the second datagram, so none or one passes. Only a lower bound is checked, because a
  // busy machine can stretch a gap.
  for (std::size_t i = 1; i < arrivals.size(); ++i) {
    EXPECT_GE(arrivals[i].at - arrivals[i - 1].at, 700ms) << "between datagrams " << i - 1 << " and " << i;
  }
}

// Spelled out here instead of calling WakeUsageText, so that a change of the text there fails the
// tests. The program name with a blank comes before the option lines and an empty line after them.
std::string ExpectedUsage(const std::string& program, const std::string& host) {
  return program +
         " \t-r|-m|-c|-s|-p|-h\n"
         "\t-r router_id\n"
         "\t-m mac\n"
         "\t-c retry times default 5 times, at least once\n"
         "\t-s server_host default " + host + "\n"
         "\t-p server_port, default 8001\n"
         "\t-h show this message\n"
         "\n";
}

struct RunResult {
  // Stays -1 when the child cannot start, which matches neither 0 nor kExitFailure.
  int exitCode = -1;
  std::string out;
  std::string err;
  Clock::duration elapsed{};
};

// wakeagent installed in a program folder of its own, with a settings file naming 127.0.0.1 as
// the wake server, and its resolver pointed at the name server stand-in.
class WakeAgentProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(nameServer_.ok());
    ASSERT_TRUE(testing_support::InstallPrograms(root_.file("program"), {"wakeagent"}));
    program_ = root_.file("program/wakeagent");
    WriteSettings("[Server]\r\nHost=127.0.0.1\r\n");
    resolvConf_ = root_.file("resolv.conf");
    // One attempt of two seconds keeps a lookup short even if no answer comes.
    ASSERT_TRUE(testing_support::WriteFile(
        resolvConf_, "nameserver 127.0.0.1:" + std::to_string(nameServer_.port()) + "\noptions timeout:2 attempts:1\n"));
  }

  void WriteSettings(const std::string& text) {
    ASSERT_TRUE(testing_support::WriteFile(root_.file("program/wakeagent.ini"), text));
  }
  void RemoveSettings() { std::remove(root_.file("program/wakeagent.ini").c_str()); }

  // The script gets program_ as $0 and args as "$@", so blanks or quotes in an argument arrive
  // unchanged. exec replaces the shell, so the exit code is the program's own, and the program
  // sees program_ as its name, which the usage tests expect.
  RunResult Run(const std::vector<std::string>& args) {
    // A shell in between keeps standard output and standard error apart.
    std::vector<std::string> shellArgs = {"-c", "exec \"$0\" \"$@\" >\"$WAKE_OUT\" 2>\"$WAKE_ERR\"", program_};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    const std::string outFile = root_.file("out.txt");
    const std::string errFile = root_.file("err.txt");
    testing_support::ChildProcess child;
    RunResult result;
    const Clock::time_point start = Clock::now();
    if (!child.start("/bin/sh", shellArgs,
                     {"WAKE_OUT=" + outFile, "WAKE_ERR=" + errFile, "AGENTDESK_RESOLV_CONF=" + resolvConf_})) {
      // ASSERT cannot be used in a function that returns a value, so the failure is recorded and
      // the default result returned.
      ADD_FAILURE() << "cannot start " << program_;
      return result;
    }
    result.exitCode = child.wait(60s);
    result.elapsed = Clock::now() - start;
    // Read only after the wait, when the program has written all its output.
    result.out = testing_support::ReadFile(outFile);
    result.err = testing_support::ReadFile(errFile);
    return result;
  }

  testing_support::TempRoot root_{false};
  UdpPeer nameServer_{0, AnswerNoSuchName};
  std::string program_;
  std::string resolvConf_;
};

// An exit status keeps only the low eight bits, which turns -1 into 255.
constexpr int kExitFailure = 255;  // the program's -1, as its parent sees it

TEST_F(WakeAgentProgram, DefaultRunSendsFiveRequestsToPort8001AboutASecondApart) {
  // Another test of the suite may hold the port for a few seconds.
  std::unique_ptr<UdpPeer> peer;
  // A failed peer cannot be bound again, so each try makes a new one. A peer that failed to bind
  // holds no port and does not block the next try.
  testing_support::WaitFor([&] { return (peer = std::make_unique<UdpPeer>(8001))->ok(); }, 120s, 50ms);
  if (!peer->ok()) GTEST_SKIP() << "port 8001 of 127.0.0.1 is taken on this machine";
  UdpPeer& server = *peer;

  RunResult run = Run({"-m", "00-11-22-33-44-55", "-r", "1234"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  std::vector<Arrival> arrivals = server.arrivals();
  ASSERT_EQ(arrivals.size(), 5u);
  ExpectWakeRequests(arrivals, "1234", "00-11-22-33-44-55");
  for (const Arrival& a : arrivals) EXPECT_EQ(a.bytes, WakeDatagram("1234", "00-11-22-33-44-55"));
  ExpectSpacedBySeconds(arrivals);
  // Five sends have four gaps, about 4 seconds. The bound of 4.5 therefore also requires a wait
  // after the last send.
  EXPECT_GE(run.elapsed, 4500ms);
}

// The parameter is true when -c comes before -p.
class WakeAgentCountAndPort : public WakeAgentProgram,
                              public ::testing::WithParamInterface<bool> {};

TEST_P(WakeAgentCountAndPort, SendForThreeSecondsToTheGivenPortInEitherOrder) {
  UdpPeer server;
  ASSERT_TRUE(server.ok());
  const std::string port = std::to_string(server.port());
  std::vector<std::string> args = GetParam() ? std::vector<std::string>{"-c", "3", "-p", port}
                                             : std::vector<std::string>{"-p", port, "-c", "3"};
  args.insert(args.end(), {"-r", "R-7", "-m", "aa:bb"});

  RunResult run = Run(args);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<Arrival> arrivals = server.arrivals();
  ASSERT_EQ(arrivals.size(), 3u);
  ExpectWakeRequests(arrivals, "R-7", "aa:bb");
  ExpectSpacedBySeconds(arrivals);
  // Two gaps make about 2 seconds, so here too the wait after the last send is included.
  EXPECT_GE(run.elapsed, 2500ms);
}

INSTANTIATE_TEST_SUITE_P(Orders, WakeAgentCountAndPort, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "CountFirst" : "PortFirst"); });

TEST_F(WakeAgentProgram, CountOfZeroOrLessSendsExactlyOne) {
  // ReadAtoi turns these into 0, -3 and 0, since text without digits reads as 0.
  for (const char* count : {"0", "-3", "none"}) {
    SCOPED_TRACE(count);
    UdpPeer server;
    ASSERT_TRUE(server.ok());
    RunResult run = Run({"-r", "1234", "-m", "M", "-c", count, "-p", std::to_string(server.port())});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<Arrival> arrivals = server.arrivals();
    EXPECT_EQ(arrivals.size(), 1u);
    ExpectWakeRequests(arrivals, "1234", "M");
  }
}

TEST_F(WakeAgentProgram, MessageOver2048BytesSendsNothingAndFails) {
  // "1234" and the fixed fields take 16 bytes of the message besides the mac text.
  const struct {
    std::size_t macBytes;
    int exitCode;
    std::size_t datagrams;
  } cases[] = {{2032, 0, 1}, {2033, kExitFailure, 0}, {5000, kExitFailure, 0}};
  // 2032 + 16 is 2048, the longest message allowed, and with the two length bytes the datagram has
  // 2050. One more mac character makes 2049, and nothing is sent. A count of 0 keeps the accepted
  // case to a single datagram.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.macBytes);
    UdpPeer server;
    ASSERT_TRUE(server.ok());
    const std::string mac(c.macBytes, 'm');
    RunResult run = Run({"-r", "1234", "-m", mac, "-c", "0", "-p", std::to_string(server.port())});
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out + run.err, "");
    std::vector<Arrival> arrivals = server.arrivals();
    ASSERT_EQ(arrivals.size(), c.datagrams);
    if (c.datagrams == 1) {
      EXPECT_EQ(arrivals[0].bytes.size(), 2050u);
    }
  }
}

TEST_F(WakeAgentProgram, AnswersFromTheServerChangeNothing) {
  router_cmd answer;
  answer.set_msg_type(router_cmd::R_WOL);
  answer.set_sequence(1);
  answer.mutable_rw_cmd()->set_mac("M");
  const std::string prefixed = WakeDatagram("1234", "M");
  // Each request is answered with four datagrams: a prefixed wake request, a router answer without
  // a prefix, an empty one and 4000 bytes of 0xff. The lambda refers to prefixed and answer, so
  // both are declared before server, whose destructor joins the thread while they still exist.
  UdpPeer server(0, [&](const std::string&) {
    return std::vector<std::string>{prefixed, answer.SerializeAsString(), std::string(), std::string(4000, '\xff')};
  });
  ASSERT_TRUE(server.ok());

  RunResult run = Run({"-r", "1234", "-m", "M", "-c", "2", "-p", std::to_string(server.port())});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  std::vector<Arrival> arrivals = server.arrivals();
  ASSERT_EQ(arrivals.size(), 2u);
  ExpectWakeRequests(arrivals, "1234", "M");
  EXPECT_GE(run.elapsed, 1500ms);
}

TEST_F(WakeAgentProgram, BadCommandLinePrintsTheUsageAndFails) {
  const std::vector<std::string> cases[] = {
      {},
      {"-h"},
      {"-r", "1234", "-m", "M", "-h"},
      {"-x"},
      {"-r", "1234", "-m"},
      {"-r", "1234", "-m", "M", "-p", "70000"},
  };
  // In each case ParseWakeOptions returns before it sets a command, which leaves kShowUsage. That
  // holds for -h after a complete router and mac too, and for port 70000, which is above 65535.
  for (const auto& args : cases) {
    SCOPED_TRACE(args.empty() ? "no arguments" : args.back());
    RunResult run = Run(args);
    EXPECT_EQ(run.exitCode, kExitFailure);
    EXPECT_EQ(run.out, ExpectedUsage(program_, "127.0.0.1"));
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(WakeAgentProgram, UsageNamesTheBuiltInServerWhenTheSettingNamesNone) {
  const struct {
    std::optional<std::string> settings;
    std::string host;
    std::string err;
  } cases[] = {
      {std::nullopt, "wol.agentdesk.invalid", ""},
      {"[Server]\nHost=\n", "wol.agentdesk.invalid", ""},
      {"[Other]\nHost=10.9.9.9\n", "wol.agentdesk.invalid", ""},
      {"[server]\n host = \"wake.test\" \n", "wake.test", ""},
      {"[Server]\nHost=" + std::string(255, 'h') + "\n", std::string(255, 'h'), ""},
      {"[Server]\nHost=" + std::string(256, 'h') + "\n", "wol.agentdesk.invalid",
       "Ignoring the Host of wakeagent.ini: longer than 255 characters\n"},
  };
  // The cases cover a missing file, an empty value, a foreign section, different case with blanks
  // and quotes, and both sides of the 255 character limit.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings.value_or("no settings file"));
    // The file outlives a run, so each case must write or remove it or it would see the settings
    // of the case before.
    if (c.settings) {
      WriteSettings(*c.settings);
    } else {
      RemoveSettings();
    }
    // With -h the host only appears in the usage text, so names that cannot resolve do no harm
    // here.
    RunResult run = Run({"-h"});
    EXPECT_EQ(run.exitCode, kExitFailure);
    EXPECT_EQ(run.out, ExpectedUsage(program_, c.host));
    EXPECT_EQ(run.err, c.err);
  }
}

TEST_F(WakeAgentProgram, MissingRouterOrMacPrintsTheProgramName) {
  // In the last case "stray" is an operand and ends the options, so the -m behind it is never read
  // and the mac counts as missing.
  for (const auto& args : {std::vector<std::string>{"-m", "M"}, std::vector<std::string>{"-r", "1234", "-c", "1"},
                           std::vector<std::string>{"-r", "1234", "stray", "-m", "M"}}) {
    RunResult run = Run(args);
    EXPECT_EQ(run.exitCode, kExitFailure);
    EXPECT_EQ(run.out, program_ + "\n");
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(WakeAgentProgram, UnresolvableHostPrintsTheResolversMessage) {
  RunResult run = Run({"-r", "1234", "-m", "M", "-s", "nonexistent.invalid"});
  EXPECT_EQ(run.exitCode, kExitFailure);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Error while resolving 'nonexistent.invalid': nodename nor servname provided, or not known\n");
  EXPECT_FALSE(nameServer_.arrivals().empty()) << "the name was not asked of the stand-in";
}

TEST_F(WakeAgentProgram, HostsFileNamesResolveWithoutAsking) {
  UdpPeer server;
  ASSERT_TRUE(server.ok());
  WriteSettings("[Server]\nHost=localhost\n");
  RunResult run = Run({"-r", "1234", "-m", "M", "-c", "0", "-p", std::to_string(server.port())});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(server.arrivals().size(), 1u);
  // arrivals() waits for the socket to be idle, so an empty list means that no query came, not
  // that one is still unread.
  EXPECT_TRUE(nameServer_.arrivals().empty());
}

}  // namespace
