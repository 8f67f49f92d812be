// webvisitor: a visitor of the vendor's web chat and the IM service beside it, for the demo and
// manual tests. The visitor logs in to the XMPP server, makes its room and talks there; the service
// tells the agent client about the visitor with its control messages.
//
//   webvisitor --port N --domain D --visitor USER --password P --service USER --service-password P
//              --agent USER --script FILE
//
// The script has one command a line:
//   enter-room      the visitor makes and enters its room USER@conference.D (nick USER)
//   enqueue         the service tells the agent the visitor joined its queue
//   wait-agent      waits up to 30 s for the agent in the room
//   say TEXT        the visitor says TEXT in the room
//   wait-reply      waits up to 30 s for a message of the agent in the room
//   end             the service tells the agent the visitor's service ended
//   leave           the visitor leaves the room
// Exits with 0 when every command did what it says, 1 with the command that did not.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "testing/XmppTestClient.h"

namespace {

constexpr int kWaitMs = 30000;

int Usage() {
  std::fprintf(stderr,
               "usage: webvisitor --port N --domain D --visitor USER --password P --service USER "
               "--service-password P --agent USER --script FILE\n");
  return 2;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "webvisitor: FAILED: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string domain, visitor, password, service, servicePassword, agent, script;
  int port = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i], value = argv[i + 1];
    if (arg == "--port") port = std::atoi(value.c_str());
    else if (arg == "--domain") domain = value;
    else if (arg == "--visitor") visitor = value;
    else if (arg == "--password") password = value;
    else if (arg == "--service") service = value;
    else if (arg == "--service-password") servicePassword = value;
    else if (arg == "--agent") agent = value;
    else if (arg == "--script") script = value;
    else return Usage();
  }
  if (argc % 2 == 0 || port <= 0 || port > 65535 || domain.empty() || visitor.empty() || agent.empty() ||
      script.empty()) {
    return Usage();
  }
  std::ifstream lines(script);
  if (!lines) return Fail("cannot read " + script);

  testing_support::XmppTestClient guest(visitor + "@" + domain + "/web_visitor", password, port);
  if (!guest.Start()) return Fail("the visitor " + visitor + " cannot log in");
  std::unique_ptr<testing_support::XmppTestClient> imService;
  if (!service.empty()) {
    imService = std::make_unique<testing_support::XmppTestClient>(service + "@" + domain + "/service",
                                                                  servicePassword, port);
    if (!imService->Start()) return Fail("the service " + service + " cannot log in");
  }
  std::printf("webvisitor: ready, %s and %s logged in\n", visitor.c_str(), service.c_str());
  std::fflush(stdout);
  const std::string agentJid = agent + "@" + domain;
  const std::string room = visitor + "@conference." + domain;
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::string command = line.substr(0, line.find(' '));
    const std::string rest = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
    if (command == "enter-room") {
      if (!guest.EnterRoom(room, visitor)) return Fail("the visitor could not enter " + room);
      std::printf("webvisitor: %s entered its room %s\n", visitor.c_str(), room.c_str());
    } else if (command == "enqueue" || command == "end") {
      if (!imService) return Fail(command + " needs --service");
      const bool enqueue = command == "enqueue";
      imService->SendChat(agentJid, "", "chat",
                          testing_support::XmppTestClient::ControlText(enqueue ? "queue" : "service_control", visitor,
                                                                       enqueue ? "enqueue" : "end"));
      std::printf("webvisitor: the service told %s: %s of %s\n", agent.c_str(), enqueue ? "enqueue" : "end",
                  visitor.c_str());
    } else if (command == "wait-agent") {
      if (!guest.WaitOccupant(agent, kWaitMs)) return Fail("the agent did not enter the room within 30 s");
      std::printf("webvisitor: the agent %s entered the room\n", agent.c_str());
    } else if (command == "say") {
      guest.SayInRoom(rest);
      std::printf("webvisitor: %s says: %s\n", visitor.c_str(), rest.c_str());
    } else if (command == "wait-reply") {
      const std::string from = room + "/" + agent;
      if (!guest.WaitFor([&](const testing_support::XmppTestMessage& m) { return m.inRoom && m.from == from; },
                         kWaitMs)) {
        return Fail("no reply of the agent within 30 s");
      }
      std::printf("webvisitor: the agent replied\n");
    } else if (command == "leave") {
      guest.LeaveRoom();
      std::printf("webvisitor: %s left the room\n", visitor.c_str());
    } else {
      return Fail("unknown command: " + line);
    }
    std::fflush(stdout);
  }
  if (imService) imService->Stop();
  guest.Stop();
  return 0;
}
