/*
 * Keeps a newest-first host list without duplicates by erasing an equal entry before inserting at
 * the front.
 */
#include "viewer/ui/ConnectionHistory.h"

ConnectionHistory::ConnectionHistory(RegistryKey* key, size_t limit) : m_key(key), m_limit(limit) {}

ConnectionHistory::~ConnectionHistory() {}

void ConnectionHistory::addHost(const wchar_t* host) {
  StringStorage text(host);
  for (auto it = m_hosts.begin(); it != m_hosts.end(); ++it) {
    if (it->isEqualTo(&text)) {
      m_hosts.erase(it);
      // erase invalidates the iterator, so the loop must end here.
      break;
    }
  }
  m_hosts.insert(m_hosts.begin(), text);
}
