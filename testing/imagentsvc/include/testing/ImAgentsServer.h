// A stand-in of the IM agents REST service and of its token service, speaking their JSON over
// HTTP on a loopback port, for tests (one connection at a time, as the request worker sends).
//
//   GET  /vmt2016/ztapi/getrand.php                          -> "APIResult;<random>;"
//   GET  /vmt2016/api/v1/im/agents/<company>/servicers/<client>/configInfo
//        -> {"status":"0","data":{"chatLimit":..,"chatMode":..,"chatList":[..],"queueList":[..]}}
//   PUT  /vmt2016/api/v1/im/agents/<company>/servicers/<client>/services   body {"visitorID",
//        "roomName","chatID","action":"start"|"join"|"end"}: start locks a queued visitor's room
//        ({"status":"0","data":{"roomLock":"1"}}) or fails ({"status":"1","message":..}); join
//        moves the visitor from the queue to the chat list; end drops it.
//   GET  /vmt2016/api/v1/im/agents/<company>/chatHistory/<robotChatId> -> {"status":"0","data":[..]}
//   GET  /vmt2016/api/v1/im/agents/<company>/servicers/<client>/otp
//        -> {"status":"0","data":{"pwd":<the next one-time password>}}
// Every agents request must carry PassPhrase2 = md5hex(md5hex(random) + key) for the last
// random handed out; otherwise the reply is {"ErrCode":"1","message":"PassPhrase error"}.
#pragma once

#include <json/json.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class ImAgentsServer {
 public:
  struct Request {
    std::string method, path, query, body;
  };

  explicit ImAgentsServer(const std::string& key);
  ~ImAgentsServer();
  ImAgentsServer(const ImAgentsServer&) = delete;
  ImAgentsServer& operator=(const ImAgentsServer&) = delete;

  // port 0: any free loopback port.
  bool Start(int port = 0);
  void Stop();
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The service's state: visitors being served and waiting (objects as configInfo lists them),
  // the agent's limits and the robot chats' lines by id.
  void SetChatList(const Json::Value& list);
  void SetQueueList(const Json::Value& list);
  void SetLimits(const std::string& chatLimit, const std::string& chatMode);
  void SetHistory(const std::string& robotChatId, const Json::Value& lines);
  // The next `count` agents requests are answered as with an expired token.
  void ExpireToken(int count);
  // The next agents request gets these bytes as its reply body.
  void ReplyOnceWith(const std::string& body);
  // The one-time IM passwords the otp call hands out, in order; the last one stays.
  void SetOneTimePasswords(const std::vector<std::string>& passwords);
  // A random value every time, or this one fixed.
  void SetRandom(const std::string& random);

  std::vector<Request> Requests();
  bool WaitForRequests(size_t count, int timeoutMs = 10000);
  Json::Value ChatList();
  Json::Value QueueList();

 private:
  void Serve();
  std::string Answer(const Request& request);
  std::string AnswerServices(const Json::Value& body);
  std::string TokenFor(const std::string& random) const;

  std::string key_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<Request> requests_;
  Json::Value chatList_{Json::arrayValue};
  Json::Value queueList_{Json::arrayValue};
  Json::Value history_{Json::objectValue};
  std::string chatLimit_ = "10";
  std::string chatMode_ = "0";
  std::string random_;
  std::string fixedRandom_;
  int randomCount_ = 0;
  int expire_ = 0;
  std::vector<std::string> onceReplies_;
  std::vector<std::string> passwords_{"otp"};
};

}  // namespace testing_support
