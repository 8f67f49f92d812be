#include "link_fixture.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "linkservice/program_folder.h"

namespace {

std::string DriveRoot() {
  const char* root = std::getenv("AGENTDESK_DRIVE_ROOT");
  return root ? root : "/tmp";
}

std::string SelfFolder() {
  const std::string self = testing_support::SelfExe();
  return self.substr(0, self.rfind('/'));
}

}  // namespace

namespace linktest {

// Lets curl write head and body to a file and takes that apart. If curl does not start or the head
// is incomplete, the answer goes back without status, headers or body.
HttpAnswer Curl(const std::string& url, const std::vector<std::string>& options, int runAsUid) {
  static int serial = 0;
  // A folder that curl can write to also when it runs as another user.
  const std::string folder = DriveRoot() + "/curl";
  mkdir(folder.c_str(), 0777);
  // The umask cuts the mode given to mkdir, so it is set again here.
  chmod(folder.c_str(), 0777);
  chmod(DriveRoot().c_str(), 0755);
  const std::string out = folder + "/" + std::to_string(getpid()) + "." + std::to_string(++serial);
  std::vector<std::string> args;
  std::string program = "curl";
  if (runAsUid >= 0) {
    program = "setpriv";
    args = {"--reuid=" + std::to_string(runAsUid), "--regid=" + std::to_string(runAsUid), "--clear-groups", "curl"};
  }
  for (const char* a : {"-s", "-i", "--max-time", "40", "--noproxy", "*", "-o"}) args.push_back(a);
  args.push_back(out);
  for (const auto& o : options) args.push_back(o);
  args.push_back(url);
  testing_support::ChildProcess curl;
  HttpAnswer answer;
  if (!curl.start(program.front() == '/' ? program : "/usr/bin/" + program, args)) return answer;
  // Longer than curl's own limit of 40 seconds, so curl normally ends by itself and its exit code
  // is known.
  answer.curlExit = curl.wait(std::chrono::seconds(60));
  const std::string text = testing_support::ReadFile(out);
  std::remove(out.c_str());
  const size_t headEnd = text.find("\r\n\r\n");
  if (headEnd == std::string::npos) return answer;
  std::istringstream head(text.substr(0, headEnd));
  std::string line;
  std::getline(head, line);
  char reason[64] = {};
  // "HTTP/1.1 200 Client" gives 200 and "Client". The width 63 leaves room for the closing zero.
  std::sscanf(line.c_str(), "HTTP/%*s %d %63[^\r]", &answer.status, reason);
  answer.reason = reason;
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Names are stored in lower case for the lookup; a repeated header keeps its last value.
    answer.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
  }
  answer.body = text.substr(headEnd + 4);
  return answer;
}

std::string QueryValue(const std::string& bytes) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      // "%25" is an escaped percent sign, because the service decodes twice: "+" goes out as
      // "%252B", becomes "%2B" and then "+".
      out += "%25";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

ProgramFolder::ProgramFolder() : m_native(DriveRoot() + "/Program Files/ad") {
  // The drive root lasts as long as the test program: what an earlier test recorded or logged
  // here is not this test's.
  testing_support::EmptyFolder(m_native);
  testing_support::InstallPrograms(m_native, {"linkopener"});
  // The program folder's path has a blank after "Program", so an unquoted command line can be
  // taken as this shorter path. The script put there records such a start, and the tests look for
  // it.
  const std::string trap = DriveRoot() + "/Program";
  testing_support::WriteFile(trap, "#!/bin/sh\necho \"unquoted program $*\" >> '" + record() + "'\n");
  chmod(trap.c_str(), 0755);
  mkdir((m_native + "/LOG").c_str(), 0700);
  // What an earlier test of this process left: its web host, its starts and its log lines.
  std::remove((m_native + "/config.ini").c_str());
  std::remove(record().c_str());
  testing_support::EmptyFolder(m_native + "/LOG");
  const std::string stub = testing_support::ReadFile(SelfFolder() + "/linkopener_clientstub");
  testing_support::WriteFile(m_native + "/agentdesk", stub);
  chmod((m_native + "/agentdesk").c_str(), 0755);
  OverrideProgramFolder(windows());
  // Also for a stand-in that the launcher starts.
  setenv("CLIENTSTUB_RECORD", record().c_str(), 1);
}

bool ProgramFolder::StartClient(testing_support::ChildProcess& client) const {
  if (!client.start(m_native + "/agentdesk", {}, environment())) return false;
  // A started process is not yet a usable client; its "window" entry shows that requests can find
  // it.
  return testing_support::WaitFor([&] { return Recorded().find("window\n") != std::string::npos; },
                                  std::chrono::seconds(20));
}

ServiceHost::ServiceHost() {
  LinkserviceEnvironment environment;
  // The callbacks hold this object's address, so it must outlive the service thread; the
  // destructor sees to that.
  environment.tickCount = [this] { return tick.load(); };
  environment.localTime = [this] {
    std::lock_guard<std::mutex> guard(m_nowLock);
    return m_now;
  };
  environment.anyPort = true;
  environment.onListening = [this](uint16_t port) { m_port = port; };
  m_now.wYear = 2026;
  m_now.wMonth = 3;
  m_now.wDay = 1;
  m_now.wHour = 14;
  // 14:03 is inside the slot from 14:00 to 14:04, so a minute either way gives the same key.
  m_now.wMinute = 3;
  m_now.wSecond = 10;
  m_service = std::make_unique<CZTLinkserviceService>("VMTLinkservice", std::move(environment));
  m_thread = std::thread([this] { m_service->OnStart(); });
  // After 20 seconds without a report the port stays 0, which the tests check first.
  testing_support::WaitFor([this] { return m_port != 0; }, std::chrono::seconds(20));
}

void ServiceHost::SetNow(const SYSTEMTIME& now) {
  std::lock_guard<std::mutex> guard(m_nowLock);
  m_now = now;
}

SYSTEMTIME ServiceHost::Now() {
  std::lock_guard<std::mutex> guard(m_nowLock);
  return m_now;
}

ServiceHost::~ServiceHost() {
  // Stopping comes first because join waits for OnStart to return; destroying a thread that was
  // not joined would end the test program.
  m_service->OnStop();
  m_thread.join();
}

}  // namespace linktest
