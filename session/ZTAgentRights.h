// The rights the web API grants each agent of the vendor: right codes per agent key, from the
// answer of the rights request ({"<agent key>":{"power":["<code>", ...]}, ...}).
//
// Fail-closed: an agent holds a right only when the answer named that agent and listed the
// code. An empty or unreadable answer, an agent the answer does not name and an empty code
// list grant nothing.
//
// Threads: main thread only (part of the agent's profile).
#pragma once

#include <map>
#include <string>
#include <vector>

class ZTAgentRights {
 public:
  // The right to add a task (the main window's "btn_addtask").
  static constexpr const wchar_t* kAddTask = L"02060105";

  enum class ParseResult { kParsed, kEmpty, kUnreadable };

  // Each agent the answer names gets the codes listed for it, replacing what it had; agents the
  // answer does not name keep theirs. An empty or unreadable answer changes nothing.
  ParseResult Parse(const std::wstring& text);
  // Whether the agent of that key (exactly as the answer names it) may add tasks.
  bool HasRight(const std::wstring& agentKey) const;
  bool HasRight(const std::wstring& agentKey, const std::wstring& code) const;

 private:
  std::map<std::wstring, std::vector<std::wstring>> m_rights;
};
