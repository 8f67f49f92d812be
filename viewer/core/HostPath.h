// A connection path of the form [sshhost[:sshport]/]host[:display or ::port], split into its
// parts. A display number 0 to 99 after a single colon is added to the default port.
#pragma once

#include <string>

class HostPath {
 public:
  static constexpr size_t kMaxPathLength = 557;
  static constexpr size_t kMaxHostLength = 255;
  static constexpr size_t kMaxUserLength = 32;
  static constexpr int kDefaultSshPort = 22;

  explicit HostPath(int defaultPort = 5900);
  virtual ~HostPath();

  // False, with every part cleared, for a text that is not such a path.
  bool set(const char* text);
  void clear();

  const std::string& getPath() const { return m_path; }
  // Empty when the path has no SSH part.
  const std::string& getSshHost() const { return m_sshHost; }
  int getSshPort() const { return m_sshPort; }
  const std::string& getVncHost() const { return m_vncHost; }
  int getVncPort() const { return m_vncPort; }
  int getDefaultPort() const { return m_defaultPort; }
  void setDefaultPort(int port) { m_defaultPort = port; }

 private:
  bool parse(const std::string& text);

  std::string m_path;
  std::string m_sshHost;
  int m_sshPort = 0;
  std::string m_vncHost;
  int m_vncPort = 0;
  int m_defaultPort;
};
