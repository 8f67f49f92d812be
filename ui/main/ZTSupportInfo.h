// One agent of the company as the agent list and the colleague selection keep it: identity and
// contact texts, order rights, the mobile-app state with its last position, the state code, the
// customers being served and the rows that show the agent.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "UIlib.h"

struct ZTSupportInfo {
  // Agent state codes.
  static constexpr int kOnline = 1;
  static constexpr int kOffline = 2;
  static constexpr int kServing = 3;
  static constexpr int kOnlineSelf = 9;
  static constexpr int kOnline2 = 10;
  static constexpr int kBusy = 11;
  static constexpr int kHidden = 12;
  static constexpr int kAway = 13;

  std::wstring companyId;    // only the colleague selection fills it
  std::wstring companyName;  // only the colleague selection fills it
  std::wstring uid;          // the agent's number, decimal
  std::wstring peerId;       // "f%08d" of uid: the agent list's key
  std::wstring workNumber;
  std::wstring name;  // may be empty
  std::wstring phone;
  std::wstring loginName;
  bool phoneOnline = false;  // also online on the mobile app
  bool visitRight = false;
  bool remoteRight = false;
  std::wstring position;  // last reported with a state change
  std::wstring address;
  int32_t taskCount = 0;
  int64_t positionTime = 0;  // seconds since 1970 of the last report with the phone online
  int32_t state = 0;
  DuiLib::CControlUI* listItem = nullptr;  // the row in the agent list; owned by the list
  std::set<std::wstring> servingCustomers;
  std::vector<std::wstring> tasks;  // one id per dispatch to the agent during this run
  void* selectNode = nullptr;       // the node in the colleague selection's tree; not owned

  // The texts the agent list also keeps (items 5, 12 and 13 of its row).
  std::wstring text5;
  std::wstring text12;
  std::wstring text13;

  static bool IsOnlineState(int state);
  bool IsOnline() const { return IsOnlineState(state); }
  // The state's display text (language section "Support").
  std::wstring GetStateText() const;
  // The name shown: the name, or the "no name" text.
  std::wstring DisplayName() const;
  // Refreshes the agent's row from the record; nothing without a row. "support_task" and
  // "support_loginname" are the owner's, set when it makes the row.
  void BuildListItem(DuiLib::CPaintManagerUI* paintManager) const;
};
