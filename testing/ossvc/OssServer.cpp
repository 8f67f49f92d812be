/*
 * Starts the program ossvc as a child process, learns its port from a file the child writes, and
 * steers it through HTTP control requests and SIGHUP. A test calls Start first, since SetMode
 * needs the child's port and pid. The flag refusing_ remembers that the child has no open
 * listener, so the next SetMode must revive it by signal before a request can reach it.
 * StoreObject needs no running server, as it writes straight into the folder that the child
 * serves.
 */
#include "testing/OssServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace testing_support {

namespace {

using namespace std::chrono_literals;

// One GET on loopback; true when the server answered 200.
bool Get(int port, const std::string& target) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      char buffer[64] = {0};
      ssize_t n = recv(fd, buffer, sizeof buffer - 1, 0);
      // The first 12 characters hold the version and the status code, so one short read is enough.
      ok = n > 12 && std::string(buffer, 12) == "HTTP/1.1 200";
    }
  }
  close(fd);
  return ok;
}

bool Connectable(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

}  // namespace

OssServer::OssServer(const std::string& folder, const std::string& keyId, const std::string& keySecret)
    : folder_(folder), keyId_(keyId), keySecret_(keySecret) {
  std::filesystem::create_directories(folder_ + "/objects");
}

OssServer::~OssServer() { Stop(); }

bool OssServer::Start(const std::string& mode) {
  const std::string portFile = folder_ + "/ossvc.port";
  // A port file left by an earlier run would end the wait below at once, with the old port.
  std::filesystem::remove(portFile);
  if (!process_.start(BinPath("ossvc"),
                      {"--folder", folder_ + "/objects", "--key-id", keyId_, "--key-secret", keySecret_, "--mode",
                       mode, "--port-file", portFile},
                      {}, folder_ + "/ossvc.out")) {
    return false;
  }
  // The wait also ends when the child exits early, for example on an unknown mode; the port then
  // reads as 0 and Start returns false.
  if (!WaitFor([&] { return !ReadFile(portFile).empty() || !process_.running(); }, 10s)) return false;
  port_ = std::atoi(ReadFile(portFile).c_str());
  refusing_ = mode == "refuse";
  return port_ > 0;
}

void OssServer::Stop() {
  if (process_.pid() > 0 && process_.running()) {
    process_.kill(SIGTERM);
    process_.wait(5s);
  }
}

bool OssServer::SetMode(const std::string& mode) {
  if (refusing_) {
    // While refusing, the child cannot take the control request, so SIGHUP has to bring its
    // listener back first.
    kill(process_.pid(), SIGHUP);
    if (!WaitFor([&] { return Connectable(port_); }, 5s)) return false;
    refusing_ = false;
  }
  if (!Get(port_, "/__ossvc/mode?set=" + mode)) return false;
  if (mode == "refuse") {
    refusing_ = true;
    // The reply can arrive before the port is really closed, so success is reported only once
    // connecting fails.
    return WaitFor([&] { return !Connectable(port_); }, 5s);
  }
  return true;
}

bool OssServer::StoreObject(const std::string& bucket, const std::string& key, const std::string& bytes) const {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(objectPath(bucket, key)).parent_path(), error);
  return WriteFile(objectPath(bucket, key), bytes);
}

}  // namespace testing_support
