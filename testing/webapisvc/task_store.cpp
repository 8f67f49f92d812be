/*
 * Keeps visit tasks in memory and answers one save path and two list paths in a reply format whose
 * items end in ';'. A save passes all its checks before it stores, so a refusal leaves the tasks
 * as they were; a list picks stored tasks by their dispatcher or by their servicer. Agents come
 * from the scenario alone and are looked up again at each request. Load and Answer hold one mutex,
 * which the private methods expect to be held.
 */
#include "task_store.h"

namespace webapisvc {
namespace {

// An absent parameter reads like an empty one, which is how a save without custServeId comes to
// mean a new task.
std::string Value(const std::multimap<std::string, std::string>& params, const std::string& name) {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

// ';' ends an item of a reply: a full-width semicolon stands in for it.
std::string WithoutSemicolons(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ';') out += "\xEF\xBC\x9B";
    else out += c;
  }
  return out;
}

bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte tell how many bytes follow: 0xE6 >> 4 is 14, so two. The
    // value 4 marks a byte that cannot start a character, such as 0xFF or a lone 0x80.
    const size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
    // The last byte of the character has to lie inside the text: 0xE6 at the start of a two-byte
    // text needs index 2 and is refused. For ASCII the bound is one higher and holds.
    if (extra == 4 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    }
    i += extra + 1;
  }
  return true;
}

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

void TaskStore::Load(const Json::Value& tasks) {
  std::lock_guard<std::mutex> guard(lock_);
  enabled_ = tasks.isObject();
  nextId_ = enabled_ && tasks["next_id"].isIntegral() ? tasks["next_id"].asInt64() : 7001;
  agents_ = enabled_ && tasks["agents"].isObject() ? tasks["agents"] : Json::Value(Json::objectValue);
  // Saved tasks are dropped at each load, also when the new scenario has no tasks.
  tasks_.clear();
}

bool TaskStore::Answer(const std::string& path, const std::multimap<std::string, std::string>& params,
                       const std::string& pageToken, std::string& reply) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!enabled_) return false;
  if (path == kSavePath) {
    reply = Save(params, pageToken);
    return true;
  }
  const bool waiting = path == "/vmt2016/ztapi/getUntreatedOrderList.php";
  const bool sent = path == "/vmt2016/ztapi/getSendOrderList.php";
  if (!waiting && !sent) return false;
  reply = List(Value(params, "UserName"), sent);
  return true;
}

std::string TaskStore::Save(const std::multimap<std::string, std::string>& params, const std::string& pageToken) {
  // Checked first, so a wrong PassPhrase gets the same answer whatever the other fields hold.
  if (!pageToken.empty() && Value(params, "PassPhrase") != pageToken) return "APIResult;01;token;";
  const std::string dispatcher = Value(params, "UserName");
  if (AgentId(dispatcher).empty()) return "APIResult;01;unknown agent;";
  Task task;
  task.dispatcher = dispatcher;
  task.servicerId = Value(params, "servicerID");
  task.companyName = Value(params, "companyName");
  task.problemType = Value(params, "problemType");
  task.visitTime = Value(params, "visitDateTime");
  task.taskState = Value(params, "taskState");
  for (const std::string* field : {&task.servicerId, &task.companyName, &task.problemType, &task.visitTime,
                                   &task.taskState}) {
    // Bytes, not characters: 2048 bytes hold 682 characters of three bytes. Testing the size first
    // also bounds the UTF-8 check.
    if (field->size() > kMaxFieldBytes) return "APIResult;01;field too long;";
    if (!ValidUtf8(*field)) return "APIResult;01;not UTF-8;";
  }
  if (AgentName(task.servicerId).empty()) return "APIResult;01;unknown servicer;";
  std::string id = Value(params, "custServeId");
  // The id is echoed in the reply, so anything but digits is refused; "7001;x" would add an item
  // to it.
  if (!id.empty() && (!AllDigits(id) || id.size() > 12)) return "APIResult;01;bad task id;";
  // Saving over a known id skips the limit and works in a full store. An unknown id that was sent
  // makes a new task under that id.
  if (id.empty() || tasks_.count(id) == 0) {
    if (tasks_.size() >= kMaxTasks) return "APIResult;01;too many tasks;";
    if (id.empty()) id = std::to_string(nextId_++);
  }
  // Replaces the whole task: fields missing from this save become empty, and the dispatcher is
  // whoever saved last.
  tasks_[id] = task;
  return "APIResult;00;" + id + ";";
}

std::string TaskStore::List(const std::string& userName, bool sent) const {
  const std::string self = AgentId(userName);
  Json::Value out(Json::objectValue);
  for (const auto& [id, task] : tasks_) {
    // An unknown login has no id and gets the empty list.
    if (self.empty()) break;
    // Sent tasks are matched by login name, waiting ones by agent id, as that is how the two are
    // stored.
    if (sent ? task.dispatcher != userName : task.servicerId != self) continue;
    Json::Value entry(Json::objectValue);
    entry["companyName"] = WithoutSemicolons(task.companyName);
    entry["problemType"] = WithoutSemicolons(task.problemType);
    entry["visitTime"] = WithoutSemicolons(task.visitTime);
    entry["TaskStatus"] = WithoutSemicolons(task.taskState);
    if (sent) entry["servicerName"] = WithoutSemicolons(AgentName(task.servicerId));
    out[id] = entry;
  }
  // An empty wait-deal list is an empty first item, as the server sends it.
  if (out.empty()) return "APIResult;00;;";
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return "APIResult;00;" + Json::writeString(builder, out) + ";";
}

std::string TaskStore::AgentId(const std::string& userName) const {
  if (userName.empty() || !agents_.isMember(userName) || !agents_[userName].isObject()) return std::string();
  return agents_[userName].get("id", "").asString();
}

std::string TaskStore::AgentName(const std::string& agentId) const {
  if (agentId.empty()) return std::string();
  for (const std::string& login : agents_.getMemberNames()) {
    const Json::Value& agent = agents_[login];
    // The login stands in for a missing name, so that Save, which takes an empty result as an
    // unknown servicer, still accepts the agent.
    if (agent.isObject() && agent.get("id", "").asString() == agentId) return agent.get("name", login).asString();
  }
  return std::string();
}

}  // namespace webapisvc
