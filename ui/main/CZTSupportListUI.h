// The agents of the agent's company in the main window's list "_support_list", one row of
// "support_list_item.xml" each: the agent himself first, then the colleagues online, then those
// whose state is unknown, then those offline. The records come from the web API's agent list and
// follow the state changes the colleagues' peers, the IM service and their phones report; the
// agent's clicks on a row go to the owner.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "UIlib.h"
#include "ui/main/ZTSupportInfo.h"

class CZTClient;

class CZTSupportListUICallback {
 public:
  virtual ~CZTSupportListUICallback() = default;
  // The agent started reporting from a mobile device: his peer must not time out.
  virtual void KeepPeerAlive(const std::wstring& agentKey) = 0;
  virtual void ChatWithAgent(ZTSupportInfo* agent) = 0;
  virtual void CallAgent(const std::wstring& phone) = 0;
  virtual void DispatchToAgent(ZTSupportInfo* agent) = 0;
};

// One text of the agent-list reply: 13 or 14 base64 fields split at ":". False (with the reason)
// for a text that is not a usable agent row.
bool ParseSupportRow(const std::wstring& text, ZTSupportInfo& record, std::wstring& reason);

class CZTSupportListUI {
 public:
  static constexpr const wchar_t* kSection = L"SupportListUI";
  static constexpr const wchar_t* kListName = L"_support_list";
  static constexpr const wchar_t* kRowFile = L"support_list_item.xml";
  static constexpr int kRowHeight = 30;
  // A phone's position older than this is stale: the agent counts as offline.
  static constexpr int64_t kPositionStaleMinutes = 11;

  CZTSupportListUI(HWND ownerWindow, CZTClient* profile, DuiLib::CPaintManagerUI* paintManager);
  ~CZTSupportListUI();
  CZTSupportListUI(const CZTSupportListUI&) = delete;
  CZTSupportListUI& operator=(const CZTSupportListUI&) = delete;

  // Finds "_support_list" and hides it until the first rebuild; keeps the owner.
  void Attach(CZTSupportListUICallback* owner);

  // Replaces every record by the agents of the reply and rebuilds the rows.
  void LoadSupportList(const std::vector<std::wstring>& reply);
  void RebuildRows();
  // By the key formatted from the id text; null when unknown.
  ZTSupportInfo* FindSupport(const std::wstring& uniqueId) const;
  ZTSupportInfo* FindByKey(const std::wstring& key) const;

  // A colleague's (or the agent's own) state from the peers, location reports or message 7025.
  void UpdateSupportState(const std::wstring& agentId, int state, bool mobile, const std::wstring& position,
                          const std::wstring& address, const std::wstring& stateText);
  // A colleague's IM presence; the status text is URL-encoded JSON with the status word in "remote".
  void UpdateIMState(const std::wstring& loginName, int state, bool mobile, const std::wstring& position,
                     const std::wstring& address, const std::wstring& statusText);
  void SetSupportServing(const std::wstring& agentKey, const std::wstring& customerId, bool add);

  // The agents with the visit right, and the online agents with the remote right, in load order.
  void GetVisitAgents(std::vector<ZTSupportInfo*>& out) const;
  void GetOnlineRemoteAgents(std::vector<ZTSupportInfo*>& out) const;

  // Notifications of controls named "support_*"; only clicks are handled.
  void OnNotify(DuiLib::TNotifyUI& msg);

  // In load order.
  const std::vector<ZTSupportInfo*>& Records() const { return m_records; }
  size_t Count() const { return m_records.size(); }
  // Seconds since 1970 now; tests set their own clock.
  void SetClock(std::function<int64_t()> now) { m_now = std::move(now); }
  const std::map<std::wstring, std::wstring>& Positions() const { return m_positions; }

 private:
  void Clear();
  std::wstring OwnKey() const;
  bool IsSelf(const ZTSupportInfo& record) const;
  // The own state 1 reads 9, and the profile's login state follows it.
  int OwnState(int state) const;
  void AddRow(ZTSupportInfo* record);
  void RefreshRow(ZTSupportInfo* record);
  ZTSupportInfo* FromTag(DuiLib::CControlUI* control) const;
  void ShowPositions();
  static std::wstring Text(const wchar_t* key, const wchar_t* defaultText);

  HWND m_owner;
  CZTClient* m_profile;
  DuiLib::CPaintManagerUI* m_paintManager;
  CZTSupportListUICallback* m_callback = nullptr;
  DuiLib::CListUI* m_list = nullptr;
  DuiLib::CDialogBuilder m_rowBuilder;
  std::vector<ZTSupportInfo*> m_records;
  std::map<std::wstring, ZTSupportInfo*> m_byKey;
  // Position texts of the mobile agents by name (the login name when the name is empty).
  std::map<std::wstring, std::wstring> m_positions;
  std::function<int64_t()> m_now;
};
