/*
 * Turns the rights answer into a map from agent key to codes and answers lookups in it. Both
 * HasRight forms end in the same exact, case-sensitive search.
 */
#include "session/ZTAgentRights.h"

#include <algorithm>

#include "foundation/json_text.h"
#include "foundation/string_helpers.h"

ZTAgentRights::ParseResult ZTAgentRights::Parse(const std::wstring& text) {
  if (text.empty()) return ParseResult::kEmpty;
  const std::string utf8 = WideToUtf8(text);
  Json::CharReaderBuilder builder;
  Json::Value root;
  std::string errors;
  if (!ParseOutsideJson(builder, utf8.data(), utf8.data() + utf8.size(), &root, &errors) || !root.isObject()) {
    return ParseResult::kUnreadable;
  }
  for (const std::string& name : root.getMemberNames()) {
    std::vector<std::wstring>& codes = m_rights[Utf8ToWide(name)];
    // Cleared before the entry's shape is checked, so a malformed entry takes the old codes away:
    // {"7":{"power":"x"}} leaves agent 7 with none.
    codes.clear();
    const Json::Value& entry = root[name];
    // A value that is not an object, or a "power" that is not an array, lists no code.
    if (!entry.isObject()) continue;
    const Json::Value& power = entry["power"];
    if (!power.isArray()) continue;
    for (const Json::Value& code : power) {
      // A code that is not a string is skipped: ["02060105", 5] yields one code.
      if (code.isString()) codes.push_back(Utf8ToWide(code.asString()));
    }
  }
  return ParseResult::kParsed;
}

bool ZTAgentRights::HasRight(const std::wstring& agentKey) const { return HasRight(agentKey, kAddTask); }

bool ZTAgentRights::HasRight(const std::wstring& agentKey, const std::wstring& code) const {
  if (agentKey.empty()) return false;
  const auto found = m_rights.find(agentKey);
  if (found == m_rights.end()) return false;
  return std::find(found->second.begin(), found->second.end(), code) != found->second.end();
}
