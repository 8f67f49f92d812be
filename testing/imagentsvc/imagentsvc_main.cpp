// imagentsvc: the IM agents REST service and its token service, for the demo and manual tests.
//
//   imagentsvc --key KEY [--port N] [--port-file FILE] [--state FILE]
//
// Listens on 127.0.0.1 (port 0 = any free port; the port is printed and written to --port-file)
// until SIGTERM or SIGINT. The state file is JSON:
//   {"chatList":[{"jid":..,"roomJid":..,"chatId":..,"ipInfo":..,"nickName":..,"unread":..}],
//    "queueList":[{.. the same, with "enqueueTime" and "robotChatID"}],
//    "chatLimit":"10", "chatMode":"0", "history":{"<robotChatID>":[{"sayer":..,"time":..,"content":..}]}}
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testing/ImAgentsServer.h"
#include "testing/support.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: imagentsvc --key KEY [--port N] [--port-file FILE] [--state FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string key, portFile, stateFile;
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (arg == "--key") key = value;
    else if (arg == "--port") port = std::atoi(value.c_str());
    else if (arg == "--port-file") portFile = value;
    else if (arg == "--state") stateFile = value;
    else return Usage();
  }
  if (key.empty() || port < 0 || port > 65535) return Usage();

  testing_support::ImAgentsServer server(key);
  if (!stateFile.empty()) {
    Json::Value state;
    Json::CharReaderBuilder builder;
    std::string errors;
    const std::string text = testing_support::ReadFile(stateFile);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &state, &errors) || !state.isObject()) {
      std::fprintf(stderr, "imagentsvc: %s is not a JSON object: %s\n", stateFile.c_str(), errors.c_str());
      return 1;
    }
    if (state["chatList"].isArray()) server.SetChatList(state["chatList"]);
    if (state["queueList"].isArray()) server.SetQueueList(state["queueList"]);
    server.SetLimits(state.get("chatLimit", "10").asString(), state.get("chatMode", "0").asString());
    if (state["history"].isObject()) {
      for (const auto& id : state["history"].getMemberNames()) server.SetHistory(id, state["history"][id]);
    }
  }
  // The server's thread inherits the blocked signals, so they reach the sigwait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  if (!server.Start(port)) {
    std::fprintf(stderr, "imagentsvc: cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
    return 1;
  }
  const std::string base = server.base();
  const std::string actualPort = base.substr(base.rfind(':') + 1);
  std::printf("imagentsvc listening on %s\n", base.c_str());
  std::fflush(stdout);
  if (!portFile.empty() && !testing_support::WriteFile(portFile, actualPort + "\n")) {
    std::fprintf(stderr, "imagentsvc: cannot write %s\n", portFile.c_str());
    return 1;
  }
  int received = 0;
  sigwait(&stopSignals, &received);
  server.Stop();
  return 0;
}
