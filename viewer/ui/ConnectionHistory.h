// The hosts connected to, newest first. Kept in memory only.
#pragma once
#include <vector>

#include "viewer/core/RegistryKey.h"
#include "viewer/core/StringStorage.h"

class ConnectionHistory {
 public:
  ConnectionHistory(RegistryKey* key, size_t limit);
  virtual ~ConnectionHistory();

  void setLimit(size_t limit) { m_limit = limit; }
  size_t getLimit() const { return m_limit; }
  // Moves the host to the front, adding it when it is new.
  void addHost(const wchar_t* host);
  size_t getHostCount() const { return m_hosts.size(); }
  const wchar_t* getHost(size_t i) const { return m_hosts.at(i).getString(); }

 private:
  [[maybe_unused]] RegistryKey* m_key;  // kept for a stored history; never opened
  size_t m_limit;
  std::vector<StringStorage> m_hosts;
};
