// The queue of customers who wait for an agent of the company, shown in the main window's list
// "_waiting_list", one row of "wait_list_item.xml" per customer. The main window owns it, feeds
// it from the hub's peer events (announcements, "deal_bill", "cacel_remote_bill", leaves) and
// asks it for counts; the agent's clicks on a row go back through CZTWaitingUICallback.
//
// Texts in the rows come from the customer's program and are shown as plain text, never as markup.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "UIlib.h"
#include "transport/ZTWaitUserInfo.h"
#include "ui/webchat/CZTMassMessageDlg.h"
#include "ui/webchat/CZTProblemDlg.h"

// One waiting customer: the announced record and what the owner adds before handing it over.
struct ZTWaitingItem : ZTWaitUserInfo {
  std::wstring supportName;    // the agent waited for: the agent's name, else the login name
  std::wstring waitKey;        // key of the queue and text of "wait_id"
  std::wstring connectPrefix;  // put before the key, joined by "-", when connecting; may be empty
  uint32_t lastSeenTick = 0;   // ms tick of the last announcement
  DuiLib::CControlUI* listItem = nullptr;  // the row; owned by the list

  // The ID a connect to this customer uses.
  std::wstring ConnectKey() const { return connectPrefix.empty() ? waitKey : connectPrefix + L"-" + waitKey; }
};

class CZTWaitingUICallback {
 public:
  virtual ~CZTWaitingUICallback() = default;
  // "wait_connect" clicked: the owner connects to the customer.
  virtual void OnConnectWaiting(const std::wstring& connectKey, ZTWaitingItem* item) = 0;
  // The mass message the agent wrote, for every waiting customer.
  virtual void OnSendMassMessage(const std::wstring& text) = 0;
  // "wait_view" clicked: the owner asks for the customer's service period.
  virtual void OnViewWaiting(const std::wstring& key) = 0;
  // A dispatch was cancelled; the entry is already gone.
  virtual void OnCancelDispatch(const std::wstring& dispatchSupportId, const std::wstring& supportId,
                                const std::wstring& key, const std::wstring& connectPrefix) = 0;
};

class CZTWaitingUI : public CZTMassMessageDlgCallback, public CZTProblemDlgCallback {
 public:
  static constexpr const wchar_t* kSection = L"WaitingUI";
  static constexpr const wchar_t* kListName = L"_waiting_list";
  static constexpr const wchar_t* kRowFile = L"wait_list_item.xml";
  static constexpr int kRowHeight = 30;
  static constexpr uint32_t kSweepPeriodMs = 10000;
  static constexpr uint32_t kStaleMs = 100000;

  CZTWaitingUI(HWND ownerWindow, DuiLib::CPaintManagerUI* paintManager);
  virtual ~CZTWaitingUI();
  CZTWaitingUI(const CZTWaitingUI&) = delete;
  CZTWaitingUI& operator=(const CZTWaitingUI&) = delete;

  // Finds "_waiting_list" and keeps the owner; reports are skipped while it is null.
  void Init(CZTWaitingUICallback* callback);

  // Takes the record. Replaces an entry of the same key in place (isNew false); else builds a
  // row, the agent's own customers first in queue-time order, others appended. False only when
  // the row cannot be built (the record is then deleted).
  bool AddWaiting(const std::wstring& ownPeerId, ZTWaitingItem* item, bool& isNew);
  // A known entry announced again; sweeps entries not announced for 100 s, at most every 10 s.
  // False when the key is unknown.
  bool RefreshWaiting(const std::wstring& key, bool autoConnect);
  bool RemoveWaiting(const std::wstring& key);
  bool OnDealBill(const std::wstring& key, const std::wstring&) { return RemoveWaiting(key); }
  bool OnCancelRemoteBill(const std::wstring& key, const std::wstring&) { return RemoveWaiting(key); }
  bool HasWaiting(const std::wstring& key) const { return m_entries.count(key) != 0; }
  void GetSupportId(const std::wstring& key, std::wstring& out) const;
  void GetBindCompanyId(const std::wstring& key, std::wstring& out) const;
  // The customer's place: entries of that agent queued before queueTime (0 for an empty time).
  int GetQueuePosition(const std::wstring& supportId, const std::wstring& queueTime) const;
  int CountForSupport(const std::wstring& supportId) const;
  int Count() const { return static_cast<int>(m_entries.size()); }
  // The keys of the customers the list shows, in key order.
  std::vector<std::wstring> Keys() const;

  // Notifications of controls named "wait_*"; only clicks are handled.
  void Notify(DuiLib::TNotifyUI& msg);
  void UpdateWaitingRow(ZTWaitingItem* item);

  // The message window for every waiting customer, opened once beside the cursor.
  void ShowMassMessageDialog();
  // The service period reply of the customer the problem dialog shows.
  void SetServicePeriod(const std::vector<std::wstring>& items);
  CZTProblemDlg* GetProblemDialog() const { return m_problemDlg; }
  CZTMassMessageDlg* GetMassMessageDialog() const { return m_massMessageDlg; }
  // CZTMassMessageDlgCallback.
  void OnMassMessage(const std::wstring& text) override;
  void OnMassMessageDlgFinal(CZTMassMessageDlg* dialog) override;
  // CZTProblemDlgCallback.
  void CancelDispatch(const std::wstring& dispatchSupportId, const std::wstring& supportId, const std::wstring& key,
                      const std::wstring& connectPrefix) override;
  void OnProblemDlgFinal(CZTProblemDlg* dialog) override;

 private:
  ZTWaitingItem* FromTag(DuiLib::CControlUI* control) const;
  void SetLabel(DuiLib::CControlUI* row, const wchar_t* name, const std::wstring& text, bool tip);
  static std::wstring Text(const wchar_t* key, const wchar_t* defaultText);

  DuiLib::CPaintManagerUI* m_paintManager;
  CZTWaitingUICallback* m_callback = nullptr;
  DuiLib::CListUI* m_list = nullptr;
  DuiLib::CDialogBuilder m_rowBuilder;
  std::map<std::wstring, ZTWaitingItem*> m_entries;
  // The records by address, so that a control's tag is followed only when it is one of them.
  std::set<UINT_PTR> m_records;
  HWND m_ownerWindow;
  CZTMassMessageDlg* m_massMessageDlg = nullptr;  // owned
  CZTProblemDlg* m_problemDlg = nullptr;          // owned
  uint32_t m_lastSweep = 0;
};
