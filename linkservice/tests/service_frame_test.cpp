// The service program itself: "-service" in the foreground, "-stop" through the stop event, the
// recorded service started and removed, and the port that moves on when the default is taken.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

#include "link_fixture.h"

namespace {

class ServiceFrameTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(testing_support::InstallPrograms(m_folder, {"linkservice"})); }

  std::string Log() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char name[64];
    std::snprintf(name, sizeof name, "/LOG/%04d-%02d-%02d Linkservice.log", now.wYear, now.wMonth, now.wDay);
    return testing_support::ReadFile(m_folder + name);
  }
  // The port of the log's "listen On Port" line, once there is one.
  int ListenPort(std::chrono::seconds timeout) {
    int port = 0;
    testing_support::WaitFor(
        [&] {
          std::smatch match;
          const std::string log = Log();
          if (!std::regex_search(log, match, std::regex("listen On Port \\[(\\d+)\\]"))) return false;
          port = std::stoi(match[1]);
          return true;
        },
        timeout);
    return port;
  }
  int Run(const std::string& argument) {
    testing_support::ChildProcess action;
    if (!action.start(m_folder + "/linkservice", {argument})) return -2;
    return action.wait(std::chrono::seconds(60));
  }

  linktest::ProgramFolder m_programs;  // the launcher beside the service
  std::string m_folder = m_programs.native();
};

TEST_F(ServiceFrameTest, ForegroundServiceAnswersAndStopsThroughItsEvent) {
  // The default port is taken: the service moves on by three.
  const int blocker = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(38580);
  const bool blocked = bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       listen(blocker, 1) == 0;

  testing_support::ChildProcess service;
  ASSERT_TRUE(service.start(m_folder + "/linkservice", {"-service"}));
  const int port = ListenPort(std::chrono::seconds(30));
  ASSERT_NE(port, 0) << Log();
  if (blocked) {
    EXPECT_NE(port, 38580);
  }
  EXPECT_EQ((port - 38580) % 3, 0);
  linktest::HttpAnswer answer = linktest::Curl("http://127.0.0.1:" + std::to_string(port) + "/apigetsessionkey");
  EXPECT_EQ(answer.status, 200);
  EXPECT_NE(answer.body.find("\"errorcode\" : \"200\""), std::string::npos);

  EXPECT_EQ(Run("-stop"), 0);
  EXPECT_EQ(service.wait(std::chrono::seconds(30)), 0);
  const std::string log = Log();
  EXPECT_NE(log.find("Stop Link Service Service and Http Server"), std::string::npos) << log;
  EXPECT_NE(log.find("event base loop return"), std::string::npos);
  close(blocker);
}

TEST_F(ServiceFrameTest, InstalledServiceStartsOnceAndIsRemoved) {
  EXPECT_EQ(Run("-install"), 0);
  EXPECT_EQ(Run("-start"), 0);
  const int port = ListenPort(std::chrono::seconds(30));
  ASSERT_NE(port, 0) << Log();
  EXPECT_EQ(Run("-start"), 0);  // already running: no second one
  EXPECT_EQ(Log().find("Start Service Fail"), std::string::npos);
  EXPECT_EQ(Run("-remove"), 0);  // stops it first
  EXPECT_NE(Log().find("event base loop return"), std::string::npos);
  EXPECT_EQ(Run("-stop"), 0);
  EXPECT_NE(Log().find("Stop Service Fail"), std::string::npos);  // no such service any more
  EXPECT_EQ(Run("-bogus"), 255);
}

}  // namespace
