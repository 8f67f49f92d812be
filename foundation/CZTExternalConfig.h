// The table of external-control items that agentdesk shares with customerdesk, linkservice and
// an outside caller (an SDK program that drives agentdesk). Building the table opens or creates
// every item's block.
#pragma once

#include <json/json.h>

#include <map>
#include <memory>
#include <string>

#include "foundation/CZTExternalConfigItem.h"

class CZTExternalConfig {
 public:
  // The error text of a lookup that finds nothing.
  static constexpr const char* kUnsupportedItem = "Un-supported config item!";

  CZTExternalConfig();
  ~CZTExternalConfig();
  CZTExternalConfig(const CZTExternalConfig&) = delete;
  CZTExternalConfig& operator=(const CZTExternalConfig&) = delete;

  // Exact, case-sensitive; an empty name finds nothing.
  CZTExternalConfigItem* FindItem(const std::string& name) const;
  // The item's place in the table, counted from 1; 0 for an unknown name.
  int GetItemNumber(const std::string& name) const;
  // The command of a number (0 "exit", 1 "CommandParam"); empty when unknown.
  std::string GetCommandName(int number) const;
  size_t GetItemCount() const { return m_items.size(); }

  bool GetValue(const std::string& name, std::string& value, std::string& error) const;
  std::string GetValue(const std::string& name) const;
  bool GetJson(const std::string& name, Json::Value& value, std::string& error) const;

  // Validates and writes; a write of a watched item then tells the caller's window.
  bool SetValue(const std::string& name, const std::string& value, std::string& error);

  // Posts the caller's message (item CallBackMsg) to the caller's window (item
  // CallerCallBackWin), the item's number as wParam. Only message numbers from WM_USER to 0xBFFF
  // are posted: an outside caller must not make agentdesk post system messages to any window.
  bool NotifyCaller(int itemNumber) const;

 private:
  struct Entry {
    int number;
    bool watched;
    std::unique_ptr<CZTExternalConfigItem> item;
  };
  std::map<std::string, Entry> m_items;
  std::map<int, std::string> m_commands;
};
