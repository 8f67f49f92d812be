// The web API stand-in under load: a bounded number of connection threads, and large bodies
// that are counted and recorded by their start instead of being held whole.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/WebApiServer.h"
#include "testing/support.h"

namespace {

// Gives a connected loopback socket that the caller has to close, or -1, in which case the socket
// is closed here already.
int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a connection closed
    // by the server a failed send; without it SIGPIPE would end the whole test process.
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A field of /proc/<pid>/status ("Threads", "VmHWM"), as its number.
long StatusField(int pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // rfind at position 0 matches only the start of the line, and the colon rules out longer names
    // with the same beginning. stol skips the blanks before the number and stops at a unit such as
    // " kB".
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  }
  return -1;
}

// AGENTDESK_DRIVE_ROOT has to be set in the environment: getenv gives null otherwise, and a string
// cannot be built from that.
std::string Folder(const char* name) { return std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/" + name; }

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  // The port is still 0 here, which asks the kernel to pick a free one; getsockname then tells
  // which. The socket is closed before returning so that the server can bind the port itself.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  close(fd);
  return ntohs(addr.sin_port);
}

// A server started in refuse mode refuses connects from the moment it names its port: one
// accepted by a listener that closes later is reset after it connected, which a client does not
// take for a refusal. The port file is a pipe here, so the server waits while writing it.
TEST(WebApiSvc, AServerStartedRefusingRefusesBeforeItNamesItsPort) {
  const std::string folder = Folder("refusing");
  std::filesystem::create_directories(folder);
  const std::string portFile = folder + "/port";
  // The pipe sits at the temporary name the server writes before the final port file appears.
  // Opening a pipe for writing blocks until someone opens it for reading, which holds the server
  // at this step. mkfifo fails on a name that exists, so the folder must not hold a pipe from an
  // earlier run.
  ASSERT_EQ(mkfifo((portFile + ".tmp").c_str(), 0600), 0);
  ASSERT_TRUE(testing_support::WriteFile(folder + "/scenario.json", "{}"));
  const int port = FreePort();
  testing_support::ChildProcess server;
  ASSERT_TRUE(server.start(testing_support::BinPath("webapisvc"),
                           {"--scenario", folder + "/scenario.json", "--port", std::to_string(port), "--port-file",
                            portFile, "--mode", "refuse"},
                           {}, folder + "/webapisvc.log"));
  // The server holds its port before it opens the port file, which it cannot until it is read.
  int client = -1;
  // Tests whether the port is held by trying to bind it, since connecting is the very thing
  // examined afterwards. The probe is closed on each round; left open after a successful bind, it
  // would hold the port itself and keep the server from getting it.
  const bool portHeld = testing_support::WaitFor(
      [&] {
        const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        const bool taken = bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0;
        close(probe);
        return taken;
      },
      std::chrono::seconds(10));
  ASSERT_TRUE(portHeld);
  // The server is still held at the pipe here: it has its port but has not named it, and the
  // connect has to fail already.
  client = Connect(port);
  EXPECT_LT(client, 0) << "a connect before the port file is accepted";
  if (client >= 0) close(client);
  // Opening the reading end lets the server go on and write its port.
  const int reader = open((portFile + ".tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  char text[32] = {};
  // One byte is left unread so that the zeroed buffer stays terminated for atoi.
  EXPECT_GT(read(reader, text, sizeof text - 1), 0);
  close(reader);
  EXPECT_EQ(std::atoi(text), port);
  // The final name shows up only after the pipe was read, so the second connect surely comes after
  // the port was named.
  ASSERT_TRUE(testing_support::WaitFor([&] { return std::filesystem::exists(portFile); }, std::chrono::seconds(10)));
  client = Connect(port);
  EXPECT_LT(client, 0) << "and none after it";
  if (client >= 0) close(client);
  server.kill(SIGTERM);
  // An exit status of 0 shows that the server ended in its own way on SIGTERM and was not cut off
  // by it.
  EXPECT_EQ(server.wait(std::chrono::seconds(10)), 0);
}

// One hundred clients meet a limit of 64 connection threads. In stall mode a request is recorded
// but keeps its thread, so the record count shows how many connections were taken up: first 64,
// then all 100 once 36 clients have left.
TEST(WebApiSvc, ConnectionsBeyondTheLimitWaitForAThread) {
  testing_support::WebApiServer server(Folder("svc"));
  ASSERT_TRUE(server.Start("{}", "stall"));
  constexpr int kClients = 100;
  std::vector<int> clients;
  for (int i = 0; i < kClients; ++i) {
    int fd = Connect(server.port());
    // This holds for the clients beyond the limit too: the kernel completes a connect and queues
    // it on the listening socket before the server accepts it.
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendAll(fd, "GET /x?n=" + std::to_string(i) + " HTTP/1.0\r\n\r\n"));
    clients.push_back(fd);
  }
  // Each stalled request holds its thread; those beyond the limit are not even accepted.
  ASSERT_TRUE(server.WaitForRequests(64, 20000));
  // The wait above is also content with more than 64 records, so the exact number is checked
  // separately.
  EXPECT_EQ(server.Requests().size(), 64u);
  // The one added to the limit leaves room for the main thread.
  EXPECT_LE(StatusField(server.pid(), "Threads"), 64 + 1);
  // As the first clients give up, the waiting ones are served.
  for (int i = 0; i < 36; ++i) close(clients[i]);
  // 100 - 64 = 36 requests were waiting, and 36 closed clients free just as many threads, so the
  // count can reach 100 while the other 64 still stall.
  EXPECT_TRUE(server.WaitForRequests(kClients, 20000));
  for (int i = 36; i < kClients; ++i) close(clients[i]);
}

// Six clients post 64 MiB each at the same time, 384 MiB together, and the server's peak memory
// has to stay below 128 MiB. That is possible only if it counts the bodies as they pass and keeps
// just their start.
TEST(WebApiSvc, LargeBodiesAreCountedAndRecordedByTheirStart) {
  testing_support::WebApiServer server(Folder("big"));
  ASSERT_TRUE(server.Start());
  constexpr size_t kBody = 64u << 20;
  const std::string body(kBody, 'b');
  std::vector<std::thread> senders;
  for (int i = 0; i < 6; ++i) {
    // The lambda refers to server and body of the test, which is sound because the threads are
    // joined before either goes away. A failed connect just returns; the missing request then
    // shows in the wait for six.
    senders.emplace_back([&] {
      int fd = Connect(server.port());
      if (fd < 0) return;
      SendAll(fd, "POST /up HTTP/1.0\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n" + body);
      char reply[256];
      // Reads until the server closes the connection, so the client does not hang up before its
      // reply is complete.
      while (recv(fd, reply, sizeof reply, 0) > 0) {
      }
      close(fd);
    });
  }
  for (auto& t : senders) t.join();
  ASSERT_TRUE(server.WaitForRequests(6));
  for (const auto& r : server.Requests()) {
    // The size is that of the full body, 64 << 20 = 67108864 bytes, while the recorded text ends
    // after 1 << 20 = 1048576 of them.
    EXPECT_EQ(r["body_bytes"].asUInt64(), kBody);
    EXPECT_TRUE(r["body_truncated"].asBool());
    EXPECT_EQ(r["body"].asString(), std::string(1u << 20, 'b'));
  }
  // Six such bodies at once once kept it above a gigabyte.
  EXPECT_LT(StatusField(server.pid(), "VmHWM"), 128L * 1024) << "kB at the peak";
}


// One GET over a fresh connection; the whole reply as it came.
std::string Get(int port, const std::string& target) {
  const int fd = Connect(port);
  if (fd < 0) return "";
  SendAll(fd, "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
  std::string reply;
  char chunk[4096];
  // The request is HTTP/1.0 and asks for no kept connection, so the end of the reply is the
  // server's close, where recv gives 0.
  for (ssize_t n; (n = recv(fd, chunk, sizeof chunk, 0)) > 0;) reply.append(chunk, static_cast<size_t>(n));
  close(fd);
  return reply;
}

TEST(WebApiSvc, TheVendorsPagesAreServedWhereNoRouteAnswersAndTheAutoLoginGoesOnlyToThisSite) {
  testing_support::WebApiServer web(Folder("webapisvc-pages"));
  // The route is tied to userId=routed, so the same path with another userId still reaches the
  // built-in page; the cases below try both.
  ASSERT_TRUE(web.Start(R"({"page_token":"T0K","routes":[{"path":"/crm/external.php","query":{"userId":"routed"},"reply":"routed"}]})"));
  const int port = web.port();
  struct Case {
    const char* target;
    const char* expected;  // a piece of the reply
  };
  // The first two targets differ only in their PassPhrase: the token of the scenario opens the
  // page, another one gets the notice of an expired login. The last target has neither page nor
  // route and gets the default reply.
  const Case cases[] = {
      {"/vmt2016/ztapi/embed/supportIntelligentSearch.php?VendorID=1&UserName=a&PassPhrase=T0K", "JS_SmartQuery"},
      {"/vmt2016/ztapi/embed/supportIntelligentSearch.php?VendorID=1&UserName=a&PassPhrase=old", "登录已过期"},
      {"/vmt2016/ztapi/embed/custServesView_v5.php?SessionID=5&PassPhrase=T0K", "CB_ClickSubmit"},
      {"/vmt2016/chat/IMGetBrowse.php?uname=v1", "JS_OpenUrl"},
      {"/vmt2016/ztapi/embed/sendOrderServesView.php?custServeID=5&PassPhrase=T0K", "JS_CommitDataCloseDlg"},
      {"/crm/bindcontact.php?supportname=a&authcode=c", "JSSearchCompany"},
      {"/crm/external.php?userId=u1", "supportAccount"},
      {"/crm/external.php?userId=routed", "\r\n\r\nrouted"},  // a scenario route comes first
      {"/vmt2016/ztapi/nothing.php", "APIResult;00;"},
  };
  for (const Case& c : cases) {
    // Looking for a piece is enough to tell the pages apart. The routed case includes the blank
    // line after the headers, so it matches only a body that begins with the route's reply.
    EXPECT_NE(Get(port, c.target).find(c.expected), std::string::npos) << c.target;
  }
  // The standard base64 alphabet with padding, as the program writes the auto-login address.
  auto base64 = [](const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Three bytes become four digits of six bits, and '=' fills the places that have no byte. For
    // "a" the block is 0x610000, whose first two digits are 24 and 16, which gives "YQ==".
    for (size_t i = 0; i < bytes.size(); i += 3) {
      // Without the cast to unsigned char, a byte from 0x80 up could be negative and set the
      // higher bits of the block.
      unsigned int block = static_cast<unsigned char>(bytes[i]) << 16;
      if (i + 1 < bytes.size()) block |= static_cast<unsigned char>(bytes[i + 1]) << 8;
      if (i + 2 < bytes.size()) block |= static_cast<unsigned char>(bytes[i + 2]);
      out += digits[(block >> 18) & 63];
      out += digits[(block >> 12) & 63];
      out += i + 1 < bytes.size() ? digits[(block >> 6) & 63] : '=';
      out += i + 2 < bytes.size() ? digits[block & 63] : '=';
    }
    return out;
  };
  // This address carries the server's own host and port, so the login may redirect to it; the one
  // further down names another host.
  const std::string inner = web.url("/vmt2016/chat/IMGetBrowse.php?uname=v1");
  const std::string login = Get(port, "/vmt2016/ztapi/AutoLogin.php?UserName=a&url=" + base64(inner) + "&PassPhrase=T0K");
  // rfind at position 0 asks whether the reply starts with this status.
  EXPECT_EQ(login.rfind("HTTP/1.0 302", 0), 0u) << login;
  EXPECT_NE(login.find("Location: " + inner + "\r\n"), std::string::npos);
  const std::string elsewhere =
      Get(port, "/vmt2016/ztapi/AutoLogin.php?UserName=a&url=" + base64("http://other.example/x") + "&PassPhrase=T0K");
  // A foreign address has to be answered with an error and without a Location header, as a client
  // would follow one.
  EXPECT_EQ(elsewhere.rfind("HTTP/1.0 400", 0), 0u);
  EXPECT_EQ(elsewhere.find("Location:"), std::string::npos);
}

// One POST of a JSON body; the reply's body.
std::string Post(int port, const std::string& target, const std::string& body) {
  const int fd = Connect(port);
  if (fd < 0) return "";
  // Content-Length counts bytes, as size() does: a Chinese character in the body adds three.
  SendAll(fd, "POST " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body);
  std::string reply;
  char chunk[4096];
  for (ssize_t n; (n = recv(fd, chunk, sizeof chunk, 0)) > 0;) reply.append(chunk, static_cast<size_t>(n));
  close(fd);
  // Without the end of the headers the result is empty, so a broken reply shows as a mismatch in
  // the caller.
  const size_t at = reply.find("\r\n\r\n");
  return at == std::string::npos ? "" : reply.substr(at + 4);
}

TEST(WebApiSvc, TheCrmIsPlayedWithItsRepliesAndKeepsTheContactsItIsGiven) {
  testing_support::WebApiServer web(Folder("webapisvc-crm"));
  ASSERT_TRUE(web.Start(R"({"crm":{"prefix":"/crm/api","next_cid":50,"companies":{
      "12":{"company":{"companyname":"星河"},"contactor":[{"cid":"1","crealname":"王","cmobile":"138","cremark":""}]},
      "15":{"company":{"companyname":"东方"},"contactor":[]}}}})"));
  const int port = web.port();
  // The cases build on each other and have to run in this order. The first contact save has an
  // empty cid and gets 50, the scenario's next_cid; the second sends cid 50 and changes the name;
  // the query after it finds one person with the new name. In the lookups, 99 is unknown and left
  // out, and "13" matches the mobile "138" as a part of it.
  struct Case {
    const char* path;
    std::string body, reply;
  } cases[] = {
      {"/crm/api/companyinfo?x=1", R"({"companyid":"15,99","type":"get"})",
       R"({"15":{"company":{"companyname":"\u4e1c\u65b9"},"contactor":[]}})"},
      {"/crm/api/companyinfo", R"({"type":"querymobile","querycontent":"13"})",
       R"({"12":{"company":{"companyname":"\u661f\u6cb3"},"contactor":[{"cid":"1","cmobile":"138","crealname":"\u738b","cremark":""}]}})"},
      {"/crm/api/companyinfo", R"({"type":"querycompany","querycontent":"无"})", "{}"},
      {"/crm/api/contact", R"({"companyid":"15","contactname":"李","cid":"","contactmobile":"139","contactremark":"","uniquenumber":""})",
       R"({"cid":"50"})"},
      {"/crm/api/contact", R"({"companyid":"15","contactname":"李四","cid":"50","contactmobile":"139","contactremark":"","uniquenumber":""})",
       R"({"cid":"50"})"},
      {"/crm/api/companyinfo", R"({"type":"querycontact","querycontent":"李"})",
       R"({"15":{"company":{"companyname":"\u4e1c\u65b9"},"contactor":[{"cid":"50","cmobile":"139","crealname":"\u674e\u56db","cremark":""}]}})"},
      {"/crm/api/contact", R"({"companyid":"77","contactname":"x","cid":""})", R"({"error":"no such company"})"},
      {"/crm/api/contact", "not json", R"("bad request")"},
  };
  for (const Case& c : cases) EXPECT_EQ(Post(port, c.path, c.body), c.reply) << c.body;
  // Every request is recorded, and other paths are the scenario's as before.
  ASSERT_TRUE(web.WaitForRequests(std::size(cases)));
  // Index 3 is the first contact save. Its body holds a raw Chinese character and has to come back
  // from the record unchanged.
  EXPECT_EQ(web.Requests()[3]["body"].asString(), cases[3].body);
  // This path lies outside the CRM's prefix and gets the default reply.
  EXPECT_EQ(Get(port, "/vmt2016/ztapi/x.php").substr(Get(port, "/vmt2016/ztapi/x.php").find("\r\n\r\n") + 4),
            "APIResult;00;");
}

// The body of a GET's reply.
std::string Body(int port, const std::string& target) {
  const std::string reply = Get(port, target);
  const size_t at = reply.find("\r\n\r\n");
  return at == std::string::npos ? "" : reply.substr(at + 4);
}

// Follows one task through both agents' lists: anna saves it for bob, saves it again with a new
// state, and then a row of refused saves must leave no trace. The token is set in the scenario, so
// each save has to carry it, while the list requests work with another PassPhrase or none.
TEST(WebApiSvc, AVisitTaskSavedByOneAgentIsInTheOtherAgentsListAndInHisOwnSentList) {
  testing_support::WebApiServer web(Folder("webapisvc-tasks"));
  ASSERT_TRUE(web.Start(R"({"page_token":"T0K","tasks":{"next_id":7001,"agents":{
      "anna":{"id":"1","name":"Anna"},"bob":{"id":"2","name":"Bob"}}}})"));
  const int port = web.port();
  const std::string save = "/vmt2016/ztapi/embed/saveOrderServe.php";
  // Nothing saved yet: the wait-deal list is an empty item.
  EXPECT_EQ(Body(port, "/vmt2016/ztapi/getUntreatedOrderList.php?Type=0&UserName=bob&PassPhrase=x"), "APIResult;00;;");
  // The page posts its form; the server answers with the task's id.
  const std::string form = "companyName=%E6%98%9F%E6%B2%B3%3B%22Ltd%22&problemType=%E4%B8%8A%E9%97%A8"
                           "&visitDateTime=2026-12-28+09%3A00&taskState=%E5%BE%85%E6%8E%A5%E6%94%B6&servicerID=2"
                           "&UserName=anna&PassPhrase=T0K";
  // Like Post, but sends a form instead of JSON and is bound to the save path.
  auto post = [&](const std::string& body) {
    const int fd = Connect(port);
    if (fd < 0) return std::string();
    SendAll(fd, "POST " + save + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    std::string reply;
    char chunk[4096];
    for (ssize_t n; (n = recv(fd, chunk, sizeof chunk, 0)) > 0;) reply.append(chunk, static_cast<size_t>(n));
    close(fd);
    const size_t at = reply.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : reply.substr(at + 4);
  };
  // The scenario's next_id is 7001, and the first task without an id takes it.
  EXPECT_EQ(post(form), "APIResult;00;7001;");
  // The colleague's list has it, ';' of the name kept out of the reply's items; the sender's
  // own list names the colleague; neither has the other's.
  EXPECT_EQ(Body(port, "/vmt2016/ztapi/getUntreatedOrderList.php?Type=0&UserName=bob"),
            "APIResult;00;{\"7001\":{\"TaskStatus\":\"待接收\",\"companyName\":\"星河；\\\"Ltd\\\"\","
            "\"problemType\":\"上门\",\"visitTime\":\"2026-12-28 09:00\"}};");
  // The sent list is found by the login anna. servicerName does not come from the form: the store
  // looks up servicerID 2 among the agents and finds Bob.
  EXPECT_EQ(Body(port, "/vmt2016/ztapi/getSendOrderList.php?UserName=anna"),
            "APIResult;00;{\"7001\":{\"TaskStatus\":\"待接收\",\"companyName\":\"星河；\\\"Ltd\\\"\","
            "\"problemType\":\"上门\",\"servicerName\":\"Bob\",\"visitTime\":\"2026-12-28 09:00\"}};");
  // The mirrored questions: anna has nothing to deal with and bob has sent nothing, so both get
  // the empty item.
  EXPECT_EQ(Body(port, "/vmt2016/ztapi/getUntreatedOrderList.php?Type=0&UserName=anna"), "APIResult;00;;");
  EXPECT_EQ(Body(port, "/vmt2016/ztapi/getSendOrderList.php?UserName=bob"), "APIResult;00;;");
  // Saved again under its id (the state changed): still one task.
  EXPECT_EQ(post("custServeId=7001&taskState=%E5%B7%B2%E6%8E%A5%E6%94%B6&servicerID=2&UserName=anna&PassPhrase=T0K"),
            "APIResult;00;7001;");
  // Only the state is looked for, since the second save left out the other fields and a save
  // replaces the whole task.
  EXPECT_NE(Body(port, "/vmt2016/ztapi/getUntreatedOrderList.php?UserName=bob").find("已接收"), std::string::npos);
  // Refused saves keep nothing.
  struct Case {
    std::string body;
    const char* reply;
  } const refused[] = {
      {"servicerID=2&UserName=anna&PassPhrase=wrong", "APIResult;01;token;"},
      {"servicerID=2&UserName=mallory&PassPhrase=T0K", "APIResult;01;unknown agent;"},
      {"servicerID=9&UserName=anna&PassPhrase=T0K", "APIResult;01;unknown servicer;"},
      {"servicerID=2&UserName=anna&PassPhrase=T0K&custServeId=7001%3Bx", "APIResult;01;bad task id;"},
      {"servicerID=2&UserName=anna&PassPhrase=T0K&companyName=" + std::string(10000, 'a'), "APIResult;01;field too long;"},
      {"servicerID=2&UserName=anna&PassPhrase=T0K&companyName=%FF%FE", "APIResult;01;not UTF-8;"},
  };
  // The body is cut to 80 characters in the failure message because one of them is over 10000
  // long.
  for (const Case& c : refused) EXPECT_EQ(post(c.body), c.reply) << c.body.substr(0, 80);
  const std::string list = Body(port, "/vmt2016/ztapi/getUntreatedOrderList.php?UserName=bob");
  // 7002 would be the next new id, so its absence shows that no refused save became a task.
  EXPECT_EQ(list.find("7002"), std::string::npos) << list;
  // Without "tasks" in the scenario the lists are the routes' again.
  ASSERT_TRUE(web.SetScenario(R"({"default":"APIResult;00;x;"})"));
  // The new scenario has no tasks member, so the store no longer answers this path and the new
  // default does.
  EXPECT_EQ(Body(port, "/vmt2016/ztapi/getUntreatedOrderList.php?UserName=bob"), "APIResult;00;x;");
}

}  // namespace
