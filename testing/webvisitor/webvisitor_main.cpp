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
//   call NUMBER NAME  the service tells the agent of a call-centre call from NUMBER (user NAME)
//   leave           the visitor leaves the room
//   send-picture FILE KEY
//                   the visitor's page uploads FILE (a Windows path) to the object store given by
//                   --oss ENDPOINT --oss-key ID --oss-secret SECRET, bucket "tolvane", as KEY,
//                   and the visitor says the picture's <img> in the room (its object address:
//                   the bucket is one that anyone may read)
//   wait-picture FILE
//                   waits up to 30 s for a picture (<img src="...">) of the agent in the room and
//                   fetches it from the object store into FILE (a Windows path), as the visitor's
//                   page shows it
// Exits with 0 when every command did what it says, 1 with the command that did not.
#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/oss/OssClient.h"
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
  oss::Options store;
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
    else if (arg == "--oss") store.endpoint = value;
    else if (arg == "--oss-key") store.keyId = value;
    else if (arg == "--oss-secret") store.keySecret = value;
    else return Usage();
  }
  if (argc % 2 == 0 || port <= 0 || port > 65535 || domain.empty() || visitor.empty() || agent.empty() ||
      script.empty()) {
    return Usage();
  }
  if (!store.endpoint.empty() && oss::Initialize() != 0) return Fail("the object store client cannot start");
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
    } else if (command == "call") {
      if (!imService) return Fail(command + " needs --service");
      const size_t blank = rest.find(' ');
      if (rest.empty() || blank == std::string::npos) return Fail("usage: call NUMBER NAME");
      Json::Value call;
      call["from"] = rest.substr(0, blank);
      call["username"] = rest.substr(blank + 1);
      Json::StreamWriterBuilder writer;
      writer["indentation"] = "";
      imService->SendChat(agentJid, "", "call", Json::writeString(writer, call));
      std::printf("webvisitor: the service told %s of a call from %s\n", agent.c_str(), rest.substr(0, blank).c_str());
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
    } else if (command == "send-picture") {
      const std::string file = rest.substr(0, rest.find(' '));
      const std::string key = rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' ') + 1);
      if (store.endpoint.empty() || key.empty()) return Fail("send-picture needs --oss and FILE KEY");
      const oss::Status status = oss::PutObjectFromFile(store, "tolvane", key, file, nullptr);
      if (!status.Succeeded()) return Fail("the picture could not be stored: " + status.errorCode);
      // The page shows the picture by its object address, which anyone may read.
      const std::string shown = oss::ObjectUrl(store, "tolvane", key);
      guest.SayInRoom("<img src=\"" + shown + "\"/>");
      std::printf("webvisitor: %s sent the picture %s\n", visitor.c_str(), shown.c_str());
    } else if (command == "wait-picture") {
      if (store.endpoint.empty() || rest.empty()) return Fail("wait-picture needs --oss and FILE");
      const std::string from = room + "/" + agent;
      std::string url;
      const bool came = guest.WaitFor(
          [&](const testing_support::XmppTestMessage& m) {
            if (!m.inRoom || m.from != from) return false;
            const size_t at = m.body.find("<img src=\"");
            if (at == std::string::npos) return false;
            const size_t end = m.body.find('"', at + 10);
            if (end == std::string::npos) return false;
            url = m.body.substr(at + 10, end - at - 10);
            return true;
          },
          kWaitMs);
      if (!came) return Fail("no picture of the agent within 30 s");
      // http://<bucket>.<host>/<key>
      const size_t scheme = url.find("://");
      const size_t dot = scheme == std::string::npos ? scheme : url.find('.', scheme + 3);
      const size_t slash = dot == std::string::npos ? dot : url.find('/', dot);
      if (slash == std::string::npos) return Fail("the agent's picture has no object address: " + url);
      const std::string bucket = url.substr(scheme + 3, dot - scheme - 3);
      const oss::Status status = oss::GetObjectToFile(store, bucket, url.substr(slash + 1), rest, nullptr);
      if (!status.Succeeded()) return Fail("the agent's picture could not be fetched: " + status.errorCode);
      std::printf("webvisitor: the agent sent the picture %s; the visitor's page fetched it\n", url.c_str());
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
