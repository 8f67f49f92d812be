/*
 * Builds the fixed table of shared items and answers reads, writes and number look-ups by name.
 * The constructor turns each row into a CZTExternalConfigItem, which owns the shared block and
 * checks values; the table adds the number and the watch flag. A write goes through look-up, the
 * item's check and copy, and then, for a watched item, a posted message whose window and message
 * number are themselves read from two items. The maps are filled only in the constructor, so a
 * pointer from FindItem stays valid as long as the table.
 */
#include "foundation/CZTExternalConfig.h"

#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"

namespace {

using Kind = CZTExternalConfigItem::Kind;

// The table, in its order: the number of an item is its row.
struct ItemRow {
  const char* name;
  Kind kind;
  int maxLength;
  bool readOnly;
  // An empty expression skips the pattern check; a kJson row is then still held to JSON by its
  // kind.
  const char* expression;
  bool watched;  // a write tells the caller
  const char* description;
};

// A row's position is the number callers receive: AgentdeskState is 11, ConnectionStatus 13.
// Adding at the end keeps these numbers, inserting or moving a row shifts them. Names must differ,
// since the map would drop a second row of the same name.
constexpr ItemRow kItemRows[] = {
    {"LocalCustomerdeskID", Kind::kText, 16, true, "^[0-9]{9}$", false, "id of the local customerdesk"},
    {"RemotePassword", Kind::kText, 40, false, "^.{1,32}$", false, "password for remote sessions"},
    {"CustomerdeskCallBackWin", Kind::kText, 24, true, "^[0-9]{1,24}$", false, "customerdesk's window"},
    {"AgentdeskCallBackWin", Kind::kText, 24, true, "^[0-9]{1,24}$", false, "agentdesk's window"},
    {"CallerCallBackWin", Kind::kText, 24, false, "^[0-9]{1,24}$", false, "the caller's window"},
    {"CallBackMsg", Kind::kText, 24, false, "^[0-9]{1,24}$", false, "message posted to the caller"},
    {"RemoteModule", Kind::kJson, 64, true, "", false, "modules enabled in SDK mode"},
    {"CommandParam", Kind::kJson, 320, true, "", false, "command from the caller"},
    {"SupportAccount", Kind::kJson, 64, true, "", false, "account to sign in with"},
    {"ListenPort", Kind::kText, 16, true, "^[0-9]{1,5}$", false, "port of the caller's HTTP server"},
    {"AgentdeskState", Kind::kJson, 80, true, "", true, "state of agentdesk"},
    {"CustomerdeskState", Kind::kJson, 80, true, "", false, "state of customerdesk"},
    {"ConnectionStatus", Kind::kJson, 256, true, "", true, "results of connect requests"},
    {"SupportMode", Kind::kText, 8, true, "", false, "run mode: normal, plugin or sdk"},
};

constexpr UINT kLastPostableMessage = 0xBFFF;

// A decimal number that fits the target; false for anything else.
bool ParseDecimal(const std::string& text, unsigned long long maximum, unsigned long long& value) {
  if (text.empty() || text.size() > 20) return false;
  unsigned long long result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const unsigned digit = static_cast<unsigned>(c - '0');
    // Refuses a digit before it can overflow. With maximum 49151 and result 4915, digit 1 gives
    // (49151 - 1) / 10 = 4915 and passes; digit 2 gives 4914 and is refused. The maximum must be
    // at least 9, or the subtraction wraps.
    if (result > (maximum - digit) / 10) return false;
    result = result * 10 + digit;
  }
  value = result;
  return true;
}

}  // namespace

CZTExternalConfig::CZTExternalConfig() {
  int number = 0;
  for (const ItemRow& row : kItemRows) {
    auto item = std::make_unique<CZTExternalConfigItem>(row.name, row.expression, row.description, row.maxLength,
                                                        row.readOnly, row.kind);
    m_items.emplace(row.name, Entry{++number, row.watched, std::move(item)});
  }
  m_commands[0] = "exit";
  m_commands[1] = "CommandParam";
}

CZTExternalConfig::~CZTExternalConfig() {
  m_items.clear();
  m_commands.clear();
}

CZTExternalConfigItem* CZTExternalConfig::FindItem(const std::string& name) const {
  if (name.empty()) return nullptr;
  auto found = m_items.find(name);
  return found == m_items.end() ? nullptr : found->second.item.get();
}

int CZTExternalConfig::GetItemNumber(const std::string& name) const {
  auto found = name.empty() ? m_items.end() : m_items.find(name);
  return found == m_items.end() ? 0 : found->second.number;
}

std::string CZTExternalConfig::GetCommandName(int number) const {
  auto found = m_commands.find(number);
  return found == m_commands.end() ? std::string() : found->second;
}

bool CZTExternalConfig::GetValue(const std::string& name, std::string& value, std::string& error) const {
  CZTExternalConfigItem* item = FindItem(name);
  if (!item) {
    error = kUnsupportedItem;
    return false;
  }
  return item->GetValue(value);
}

// An unknown name, a missing block and an empty item all give the same empty string; use the other
// overload where the difference matters.
std::string CZTExternalConfig::GetValue(const std::string& name) const {
  std::string value, error;
  return GetValue(name, value, error) ? value : std::string();
}

bool CZTExternalConfig::GetJson(const std::string& name, Json::Value& value, std::string& error) const {
  CZTExternalConfigItem* item = FindItem(name);
  if (!item) {
    error = kUnsupportedItem;
    return false;
  }
  return item->GetJson(value);
}

bool CZTExternalConfig::SetValue(const std::string& name, const std::string& value, std::string& error) {
  auto found = name.empty() ? m_items.end() : m_items.find(name);
  if (found == m_items.end()) {
    error = kUnsupportedItem;
    return false;
  }
  if (!found->second.item->SetValue(value, error)) {
    WriteLog(L"external item refused: " + AnsiToWide(error));
    return false;
  }
  // The block is written first, so a caller reacting to the message finds the new value. A failed
  // post does not change the result, because the write has already been made.
  if (found->second.watched) NotifyCaller(found->second.number);
  return true;
}

bool CZTExternalConfig::NotifyCaller(int itemNumber) const {
  // Both items are read again at each call, so a caller may set or change them at any time.
  unsigned long long window = 0, message = 0;
  if (!ParseDecimal(GetValue("CallerCallBackWin"), UINTPTR_MAX, window) ||
      !ParseDecimal(GetValue("CallBackMsg"), kLastPostableMessage, message)) {
    return false;  // no caller is listening
  }
  if (message < WM_USER) {
    WriteLog(L"external caller's message " + std::to_wstring(message) + L" is not a custom message; not posted");
    return false;
  }
  HWND target = reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
  // The handle comes from a shared block, so it may be 0 or belong to a window that is already
  // gone.
  if (!IsWindow(target)) return false;
  return PostMessageW(target, static_cast<UINT>(message), static_cast<WPARAM>(itemNumber), 0) != FALSE;
}
