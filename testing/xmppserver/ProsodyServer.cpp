/*
 * Runs a private prosody server as a child process for tests, with its certificate, configuration,
 * data and logs in one temporary folder. Start and Register both go through Prepare, which creates
 * the folder and writes the configuration, so either may be called first. Start then launches the
 * process and polls the port until a connection succeeds. The port in port_ and the one in the
 * configuration file are written together by WriteConfig, and the destructor ends the process and
 * deletes the folder.
 */
#include "testing/ProsodyServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace testing_support {

namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr int kToolTimeoutMs = 20000;
constexpr int kStartAttempts = 3;

bool CanConnect(int port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return ok;
}

// Returns the tool's exit status, or -1 when it could not be started. Callers compare with 0, so
// any other value counts as failure.
int RunTool(const std::string& program, const std::vector<std::string>& args, const std::string& output) {
  ChildProcess tool;
  if (!tool.start(program, args, {}, output)) return -1;
  return tool.wait(std::chrono::milliseconds(kToolTimeoutMs));
}

}  // namespace

ProsodyServer::ProsodyServer(const std::string& domain) : domain_(domain) {}

ProsodyServer::~ProsodyServer() {
  // The process has to end first, since it still writes its data and logs into the folder that is
  // removed next.
  Kill();
  if (!folder_.empty()) {
    // With an error_code, remove_all reports a failure there and does not throw one out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
}

bool ProsodyServer::Prepare() {
  if (!folder_.empty()) return true;
  const char* root = getenv("AGENTDESK_DRIVE_ROOT");
  std::string pattern = (root ? std::string(root) : std::filesystem::temp_directory_path().string()) + "/prosody-XXXXXX";
  // mkdtemp replaces the six X characters in place, so afterwards pattern holds the real name of
  // the new folder.
  if (!mkdtemp(pattern.data())) return false;
  folder_ = pattern;
  std::filesystem::create_directories(folder_ + "/data");
  std::filesystem::create_directories(folder_ + "/certs");
  // An EC key is made in milliseconds; the names cover the domain, its room service and the
  // loopback address the tests connect to.
  const int made = RunTool("/usr/bin/openssl",
                           {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                            "-days", "2", "-subj", "/CN=" + domain_, "-addext",
                            "subjectAltName=DNS:" + domain_ + ",DNS:" + roomDomain() + ",IP:127.0.0.1", "-keyout",
                            folder_ + "/certs/server.key", "-out", certificate()},
                           folder_ + "/openssl.log");
  if (made != 0) return false;
  config_ = folder_ + "/prosody.cfg.lua";
  return WriteConfig(FreeTcpPort());
}

bool ProsodyServer::WriteConfig(int port) {
  port_ = port;
  // The order matters to prosody: settings before the VirtualHost line are global, and those after
  // the Component line belong to the room service alone.
  const std::string config = "run_as_root = true\n"
                             "pidfile = \"" + folder_ + "/prosody.pid\"\n"
                             "data_path = \"" + folder_ + "/data\"\n"
                             "interfaces = { \"127.0.0.1\" }\n"
                             "local_interfaces = { \"127.0.0.1\" }\n"
                             "c2s_ports = { " + std::to_string(port_) + " }\n"
                             "s2s_ports = { }\ncomponent_ports = { }\nhttp_ports = { }\nhttps_ports = { }\n"
                             "modules_enabled = { \"roster\"; \"saslauth\"; \"tls\"; \"disco\"; \"ping\"; \"posix\"; }\n"
                             "modules_disabled = { \"s2s\"; }\n"
                             "c2s_require_encryption = false\n"
                             // Big stanzas pass, so that the clients under test meet them.
                             "c2s_stanza_size_limit = 8 * 1024 * 1024\n"
                             "authentication = \"internal_hashed\"\n"
                             "storage = \"internal\"\n"
                             "log = { info = \"" + folder_ + "/prosody.log\"; error = \"" + folder_ + "/prosody.err\"; }\n"
                             "ssl = { key = \"" + folder_ + "/certs/server.key\"; certificate = \"" + certificate() + "\"; }\n"
                             "VirtualHost \"" + domain_ + "\"\n"
                             "Component \"" + roomDomain() + "\" \"muc\"\n"
                             "  restrict_room_creation = false\n"
                             "  muc_room_locking = false\n";
  return WriteFile(config_, config);
}

bool ProsodyServer::WaitListening(int timeoutMs) {
  // The wait also ends when the process exits, so a server that dies early does not use up the
  // whole timeout; the second running() check then tells the two cases apart.
  const bool up = WaitFor([&] { return CanConnect(port_) || !process_.running(); }, std::chrono::milliseconds(timeoutMs),
                          std::chrono::milliseconds(20)) &&
                  process_.running();
  // Prosody stays up when it cannot bind; then whoever took the port answered.
  return up && ReadFile(folder_ + "/prosody.err").find("Failed to open server port") == std::string::npos;
}

bool ProsodyServer::Start() {
  if (!Prepare()) return false;
  if (process_.running()) return true;
  // Read before the loop, because a successful attempt sets started_.
  const bool firstStart = !started_;
  // The free port may be taken by another test in the meantime; a first start moves on to
  // another one (a restart keeps its port, which the clients know).
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    process_ = ChildProcess();
    // Its errors are appended: an earlier attempt's failure to bind is not this one's.
    std::error_code ec;
    std::filesystem::remove(folder_ + "/prosody.err", ec);
    // -F keeps prosody in the foreground, so the child process is the server itself and can be
    // signalled and waited for directly.
    if (!process_.start("/usr/bin/prosody", {"--config", config_, "-F"}, {}, folder_ + "/prosody.out")) return false;
    if (WaitListening(kStartTimeoutMs)) {
      started_ = true;
      return true;
    }
    Kill();
    // The failed process is already gone here, so the file can be rewritten with a new port for
    // the next attempt. A restart gives up after one attempt and leaves the configuration as it
    // was.
    if (!firstStart || !WriteConfig(FreeTcpPort())) return false;
  }
  return false;
}

bool ProsodyServer::Stop() {
  if (!process_.running()) return true;
  process_.kill(SIGTERM);
  // A result of -1 means that the process did not end within 10 seconds of SIGTERM; it is then
  // killed and the stop counts as failed.
  if (process_.wait(std::chrono::milliseconds(kStartTimeoutMs)) != -1) return true;
  Kill();
  return false;
}

void ProsodyServer::Kill() {
  if (!process_.running()) return;
  process_.kill(SIGKILL);
  process_.wait(std::chrono::milliseconds(kStartTimeoutMs));
}

bool ProsodyServer::Register(const std::string& user, const std::string& password) {
  if (!Prepare()) return false;
  // prosodyctl gets the same configuration file as the server, which is how it finds the same data
  // folder.
  return RunTool("/usr/bin/prosodyctl", {"--config", config_, "register", user, domain_, password},
                 folder_ + "/prosodyctl.log") == 0;
}

}  // namespace testing_support
