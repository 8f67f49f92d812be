/*
 * Splits a connection text into SSH and VNC host and port and checks the characters and length of
 * each name. set() clears the old parts, lets parse() fill in the new ones and stores the text
 * itself only on success. The default port is read during parsing, so a later setDefaultPort()
 * does not change a path already set.
 */
#include "viewer/core/HostPath.h"

#include <cstring>

namespace {

bool IsHostChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}

bool IsHostText(const std::string& text, size_t maxLength) {
  if (text.empty() || text.size() > maxLength) return false;
  for (char c : text) {
    if (!IsHostChar(c)) return false;
  }
  return true;
}

// 1 to 5 digits and nothing else.
bool ParseDigits(const std::string& text, int* value) {
  // Five digits give at most 99999, so the sum below cannot overflow an int.
  if (text.empty() || text.size() > 5) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

}  // namespace

HostPath::HostPath(int defaultPort) : m_defaultPort(defaultPort) {}

HostPath::~HostPath() {}

void HostPath::clear() {
  m_path.clear();
  m_sshHost.clear();
  m_sshPort = 0;
  m_vncHost.clear();
  m_vncPort = 0;
}

bool HostPath::set(const char* text) {
  clear();
  if (!text) return false;
  // Looks at one character more than allowed, enough to tell that a text is too long without
  // reading to its end.
  size_t length = strnlen(text, kMaxPathLength + 1);
  if (length < 1 || length > kMaxPathLength) return false;
  if (!parse(std::string(text, length))) {
    // parse() writes the parts as it goes, so a late failure leaves some of them filled.
    clear();
    return false;
  }
  m_path.assign(text, length);
  return true;
}

bool HostPath::parse(const std::string& text) {
  std::string sshPart, vncPart = text;
  const size_t slash = text.find('/');
  const bool hasSsh = slash != std::string::npos;
  std::string sshPortPart;
  if (hasSsh) {
    sshPart = text.substr(0, slash);
    vncPart = text.substr(slash + 1);
    const size_t colon = sshPart.find(':');
    m_sshHost = sshPart.substr(0, colon);
    // The colon stays in the port part, so "host:" with its empty port is rejected while "host"
    // gets the default.
    if (colon != std::string::npos) sshPortPart = sshPart.substr(colon);
  }
  const size_t vncColon = vncPart.find(':');
  std::string vncHost = vncPart.substr(0, vncColon);
  std::string vncPortPart = vncColon == std::string::npos ? std::string() : vncPart.substr(vncColon);

  if (m_sshHost.empty() && vncHost.empty() && vncPortPart.empty()) return false;
  if (!sshPortPart.empty() && m_sshHost.empty()) return false;
  if (hasSsh && m_sshHost.empty()) return false;

  if (hasSsh) {
    if (m_sshHost.size() > kMaxHostLength) return false;
    m_sshPort = kDefaultSshPort;
    if (!sshPortPart.empty() && !ParseDigits(sshPortPart.substr(1), &m_sshPort)) return false;
    // user@host: both parts are checked on their own.
    std::string sshHostName = m_sshHost;
    const size_t at = m_sshHost.find('@');
    if (at != std::string::npos) {
      if (!IsHostText(m_sshHost.substr(0, at), kMaxUserLength)) return false;
      sshHostName = m_sshHost.substr(at + 1);
    }
    if (!IsHostText(sshHostName, kMaxHostLength)) return false;
  }

  // Reached by texts such as "gate/" or ":1", which name no VNC host.
  if (vncHost.empty()) vncHost = "localhost";
  if (!IsHostText(vncHost, kMaxHostLength)) return false;
  m_vncHost = vncHost;

  if (vncPortPart.empty()) {
    m_vncPort = m_defaultPort;
    return true;
  }
  int number = 0;
  if (vncPortPart.compare(0, 2, "::") == 0) {
    if (!ParseDigits(vncPortPart.substr(2), &number)) return false;
    m_vncPort = number;
    return true;
  }
  if (!ParseDigits(vncPortPart.substr(1), &number)) return false;
  // With default port 5900, ":1" gives 5901 and ":5901" stays 5901, while "::1" above means port 1
  // itself.
  m_vncPort = number <= 99 ? m_defaultPort + number : number;
  return true;
}
