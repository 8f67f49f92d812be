// What the service's tests share: a private program folder with the launcher and a stand-in of
// the agent client installed as "agentdesk", the service object run on a thread of this process
// with test clocks, and requests made by curl processes.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "linkservice/CZTLinkserviceService.h"
#include "testing/support.h"

namespace linktest {

struct HttpAnswer {
  int status = 0;
  std::string reason;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  int curlExit = -1;
};

// "GET <url>" by a curl process (as another user when runAs is a uid), with extra curl options.
HttpAnswer Curl(const std::string& url, const std::vector<std::string>& options = {}, int runAsUid = -1);

// Percent-encodes every byte but ASCII letters and digits, twice, so that a value survives the
// service's two decodings unchanged.
std::string QueryValue(const std::string& bytes);

// The program folder ("<drive root>/Program Files/ad", C:\Program Files\ad\ to the programs)
// with linkopener and the client stand-in as agentdesk; the stand-in records to record(). A
// program "C:\Program" lies in wait for a command line that leaves its program unquoted: it
// records "unquoted program" with its arguments.
class ProgramFolder {
 public:
  ProgramFolder();
  const std::string& native() const { return m_native; }
  std::string windows() const { return "C:\\Program Files\\ad\\"; }
  std::string record() const { return m_native + "/record.txt"; }
  std::string Recorded() const { return testing_support::ReadFile(record()); }
  // Whether a command line ran "C:\Program" in place of a program of this folder.
  bool RanAnUnquotedProgram() const { return Recorded().find("unquoted program") != std::string::npos; }
  std::vector<std::string> environment() const { return {"CLIENTSTUB_RECORD=" + record()}; }
  // Starts the stand-in as a running agent client and waits for its window.
  bool StartClient(testing_support::ChildProcess& client) const;

 private:
  std::string m_native;
};

// The service object on a thread of its own, listening on a free loopback port.
class ServiceHost {
 public:
  ServiceHost();
  ~ServiceHost();

  uint16_t port() const { return m_port; }
  std::string url(const std::string& pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + pathAndQuery;
  }
  CZTLinkserviceService& service() { return *m_service; }
  std::atomic<DWORD> tick{100000};
  // The service's local time (2026-03-01 14:03:10 at first).
  void SetNow(const SYSTEMTIME& now);
  SYSTEMTIME Now();

 private:
  std::unique_ptr<CZTLinkserviceService> m_service;
  std::thread m_thread;
  std::atomic<uint16_t> m_port{0};
  std::mutex m_nowLock;
  SYSTEMTIME m_now{};
};

}  // namespace linktest
