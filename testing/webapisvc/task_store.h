// The visit tasks as webapisvc keeps them while it runs: the dispatch window's task page saves a
// task for a colleague, and the order lists of both agents are answered from what was saved, so
// that a task committed by one agent shows in the other's lists.
//
// Scenario member "tasks" (none: no tasks are kept and the lists are the routes' or the default):
//   {"agents":{"demo":{"id":"1","name":"Demo Agent"},"bob":{"id":"2","name":"Bob"}}, "next_id":7001}
// "agents" maps each login name (the UserName every request carries) to the agent's unique id
// (the page's servicerID) and display name.
//
// Paths:
//   kSavePath (GET or POST form): custServeId (empty or absent: a new task), companyName,
//     problemType, visitDateTime, taskState, servicerID, UserName, PassPhrase. Answers
//     "APIResult;00;<task id>;" or "APIResult;01;<reason>;".
//   getUntreatedOrderList.php: the tasks for the asking agent to deal with;
//   getSendOrderList.php: the tasks the asking agent dispatched, with "servicerName".
//   Both answer "APIResult;00;" + a JSON object of task id -> fields + ";", non-ASCII as is, as
//   the order lists read it. The reply format has no room for ';' in a value: the store keeps a
//   full-width '；' in its place.
#pragma once

#include <json/json.h>

#include <map>
#include <mutex>
#include <string>

namespace webapisvc {

class TaskStore {
 public:
  static constexpr const char* kSavePath = "/vmt2016/ztapi/embed/saveOrderServe.php";
  // Longest field kept, in bytes; a longer one refuses the save.
  static constexpr size_t kMaxFieldBytes = 2048;
  // Tasks kept at most; a new task beyond them is refused.
  static constexpr size_t kMaxTasks = 10000;

  // Replaces the data by the scenario's "tasks" member.
  void Load(const Json::Value& tasks);
  // True when the path is one the store answers; reply then holds the answer. params: the
  // decoded query and form items. pageToken: the PassPhrase a save must bring (empty: any).
  bool Answer(const std::string& path, const std::multimap<std::string, std::string>& params,
              const std::string& pageToken, std::string& reply);

 private:
  struct Task {
    std::string companyName, problemType, visitTime, taskState, servicerId, dispatcher;
  };
  std::string Save(const std::multimap<std::string, std::string>& params, const std::string& pageToken);
  std::string List(const std::string& userName, bool sent) const;
  std::string AgentId(const std::string& userName) const;
  std::string AgentName(const std::string& agentId) const;

  std::mutex lock_;
  bool enabled_ = false;
  long nextId_ = 7001;
  Json::Value agents_{Json::objectValue};
  std::map<std::string, Task> tasks_;
};

}  // namespace webapisvc
