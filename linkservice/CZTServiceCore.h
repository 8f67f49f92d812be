// The command-line actions of the service program: install, remove, start and stop the service.
#pragma once

#include <string>

class CZTServiceCore {
 public:
  explicit CZTServiceCore(const std::string& name) : m_name(name) {}
  virtual ~CZTServiceCore() = default;

  bool Install(const std::string& serviceCommandLine);
  bool Remove();
  // Starts or stops the service and waits up to about 10 s for the wanted state.
  bool StartOrStop(bool start);

 private:
  std::string m_name;
};

constexpr const char* kServiceName = "VMTLinkservice";
constexpr const char* kServiceDisplayName = "VMT Link Service";
