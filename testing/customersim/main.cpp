// customersim: the customer's program, for end-to-end tests and the demo.
//
//   customersim --account ID --script FILE
//   customersim --account ID --agent ID --index N --rfb-port PORT [--password TEXT]
//               [--files FOLDER [--compress 1]]
//
// Both log in to the tunnel service (NATLINK_SERVICE) with the customer's own id and print
// "ready". With a script, the steps of the file (see ChatScript.h) run on the chat stream and are
// printed as they happen. Otherwise it waits for the agent's remote-view stream with that index,
// connects to the RFB server on 127.0.0.1:PORT, does the version and security exchange with it and
// relays the session both ways until either side ends. With a folder, the viewer's file-transfer
// requests are answered on it ("/" is the folder), with compressed listings and pieces when asked.
// Exit codes: 0 done, 2 bad arguments, 3 no tunnel login, 4 no stream, 5 the RFB server refused,
// 6 a step of the script failed.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "testing/customersim/ChatScript.h"
#include "testing/customersim/CustomerChat.h"
#include "testing/customersim/CustomerRelay.h"
#include "testing/customersim/RfbServerLink.h"
#include "testing/customersim/ServiceSteps.h"
#include "testing/FileTransferResponder.h"
#include "testing/streampeer/StreamTunnelPeer.h"
#include "testing/support.h"

namespace {

using namespace std::chrono_literals;

bool ParseArguments(int argc, char** argv, std::map<std::string, std::string>* options) {
  for (int i = 1; i < argc; i += 2) {
    std::string name = argv[i];
    if (name.compare(0, 2, "--") != 0 || i + 1 >= argc) return false;
    (*options)[name.substr(2)] = argv[i + 1];
  }
  if (options->count("script") != 0) return options->count("account") != 0;
  for (const char* required : {"account", "agent", "index", "rfb-port"}) {
    if (options->count(required) == 0) return false;
  }
  return true;
}

}  // namespace

int RunScript(const std::string& account, const std::string& file) {
  const std::string script = testing_support::ReadFile(file);
  if (script.empty()) {
    std::fprintf(stderr, "customersim: cannot read the script %s\n", file.c_str());
    return 2;
  }
  customersim::CustomerChat chat;
  chat.SetVerbose(true);
  if (!chat.LogIn(account)) return 3;
  std::printf("ready\n");
  std::fflush(stdout);
  std::string error;
  const int failed = customersim::RunChatScript(chat, script, &error);
  customersim::EndRemoteBridge();
  if (failed != 0) {
    std::fprintf(stderr, "customersim: %s\n", error.c_str());
    return 6;
  }
  return 0;
}

int main(int argc, char** argv) {
  std::map<std::string, std::string> options;
  if (!ParseArguments(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: customersim --account ID --script FILE\n"
                 "       customersim --account ID --agent ID --index N --rfb-port PORT [--password TEXT]\n"
                 "                   [--files FOLDER [--compress 1]]\n");
    return 2;
  }
  if (options.count("script") != 0) return RunScript(options["account"], options["script"]);
  const std::string agent = options["agent"];
  const int index = std::atoi(options["index"].c_str());
  const int port = std::atoi(options["rfb-port"].c_str());
  if (index <= 0 || index > 65535 || port <= 0 || port > 65535) return 2;

  StreamTunnelPeer peer;
  peer.AcceptIncoming(60000);
  if (!peer.LogIn(options["account"])) {
    std::fprintf(stderr, "customersim: no tunnel login\n");
    return 3;
  }
  std::printf("ready\n");
  std::fflush(stdout);

  CZTJingleSocket* stream = nullptr;
  if (!peer.Pump([&] { return (stream = peer.Find(agent, uint16_t(index))) && stream->GetState() == kJingleStateOpen; },
                 300s)) {
    std::fprintf(stderr, "customersim: no remote-view stream from %s\n", agent.c_str());
    return 4;
  }
  std::string error;
  int fd = customersim::ConnectRfbServer(port, options["password"], &error);
  if (fd < 0) {
    std::fprintf(stderr, "customersim: %s\n", error.c_str());
    stream->CloseAsync();
    peer.Pump([&] { return stream->GetState() == kJingleStateClosed; }, 10s);
    return 5;
  }
  std::printf("connected\n");
  std::fflush(stdout);

  std::unique_ptr<testing_support::FileTransferResponder> files;
  if (options.count("files") != 0) {
    files = std::make_unique<testing_support::FileTransferResponder>(options["files"]);
    files->setCompression(options["compress"] == "1");
  }
  customersim::CustomerRelay relay(stream, fd, files.get());
  relay.setAnnounceCompression(options["compress"] == "1");
  std::atomic<bool> done{false};
  std::thread worker([&] {
    relay.run(&error);
    done = true;
  });
  peer.Pump([&] { return done.load(); }, std::chrono::hours(24));
  worker.join();
  close(fd);
  peer.Pump([&] { return stream->GetState() == kJingleStateClosed; }, 10s);
  std::printf("relayed %llu bytes to the server, %llu to the agent, answered %llu file-transfer requests%s%s\n",
              static_cast<unsigned long long>(relay.toServer()), static_cast<unsigned long long>(relay.toAgent()),
              static_cast<unsigned long long>(relay.requestsAnswered()), error.empty() ? "" : "; ", error.c_str());
  std::fflush(stdout);
  return 0;
}
