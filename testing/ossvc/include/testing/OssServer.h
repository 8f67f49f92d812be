// Runs the object-storage stand-in (the program ossvc) for one test.
#pragma once

#include <string>

#include "testing/support.h"

namespace testing_support {

class OssServer {
 public:
  // folder: where the objects and the port file go (created when missing).
  OssServer(const std::string& folder, const std::string& keyId, const std::string& keySecret);
  ~OssServer();
  OssServer(const OssServer&) = delete;
  OssServer& operator=(const OssServer&) = delete;

  // Starts the server in a mode (see ossvc) and waits until it listens.
  bool Start(const std::string& mode = "normal");
  void Stop();
  // Switches the running server's mode; from "refuse" back to listening as well.
  bool SetMode(const std::string& mode);

  int port() const { return port_; }
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Native path of a stored object.
  std::string objectPath(const std::string& bucket, const std::string& key) const {
    return folder_ + "/objects/" + bucket + "/" + key;
  }
  // Puts an object in place as if it had been uploaded.
  bool StoreObject(const std::string& bucket, const std::string& key, const std::string& bytes) const;

 private:
  std::string folder_;
  std::string keyId_;
  std::string keySecret_;
  ChildProcess process_;
  int port_ = 0;
  bool refusing_ = false;
};

}  // namespace testing_support
