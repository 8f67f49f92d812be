// The company's service orders (visit tasks) in two lists of the main window: the orders still to
// be dealt with ("_bill_waitdeal_list") and those already dispatched ("_bill_dispatch_list").
// The lists are filled from the web API's list replies and changed one order at a time by the
// change records the dispatch page and the order notices carry; each notice also shows a notice
// window. The order counters of the main window follow both lists. A click on an order's
// operation button, or on a notice, asks the owner to open the dispatch window for that order.
//
// Order texts come from the server and are shown as plain text. A reply or change that is not a
// JSON object, an order that is not an object and fields of the wrong type are logged; such an
// order is left out, such a field shown empty.
//
// Main thread only.
#pragma once

#include <json/json.h>

#include <set>
#include <string>
#include <vector>

#include "UIlib.h"
#include "ui/main/ZTBillInfo.h"
#include "ui/shell/CZTNotifyWindow.h"
#include "webapi/web_text.h"

class CZTClient;

class CZTBillListUICallback {
 public:
  virtual ~CZTBillListUICallback() = default;
  // The agent asked for the order (its operation button, or fromNotice: its notice): the owner
  // opens the dispatch window for it, or re-targets an open one.
  virtual void OnOpenBill(const std::wstring& orderId, const std::wstring& listName, bool fromNotice) = 0;
};

class CZTBillListUI : public CZTNotifyWindowCallback {
 public:
  static constexpr const wchar_t* kWaitDealListName = L"_bill_waitdeal_list";
  static constexpr const wchar_t* kDispatchListName = L"_bill_dispatch_list";
  static constexpr const wchar_t* kWaitDealRowFile = L"bill_waitdeal_item.xml";
  static constexpr const wchar_t* kDispatchRowFile = L"bill_areadlydispatch_item.xml";
  static constexpr const wchar_t* kWaitDealKind = L"WaitDeal";
  static constexpr const wchar_t* kDispatchKind = L"AreadlyDispatch";
  static constexpr const wchar_t* kTypeFilterName = L"combo_billtype";
  static constexpr int kRowHeight = 30;
  // The lists of HasBill, DeleteBill, RemoveBillRow and UpdateBill.
  enum List { kWaitDeal = 0, kDispatched = 1 };
  // "listType" of a change record: 1 to 3 wait-deal kinds, 4 dispatched, 5 withdrawn.
  static constexpr int kDispatchedType = 4;
  static constexpr int kWithdrawnType = 5;

  // profile: the agent's own; its alternative-layout flag chooses the visit counter pair.
  CZTBillListUI(HWND ownerWindow, CZTClient* profile, DuiLib::CPaintManagerUI* paintManager,
                CZTBillListUICallback* callback);
  virtual ~CZTBillListUI();
  CZTBillListUI(const CZTBillListUI&) = delete;
  CZTBillListUI& operator=(const CZTBillListUI&) = delete;

  // Finds the two lists; both counts start at 0.
  void Init();

  // A successful list reply: its first item is a JSON object from order id to the order's
  // "companyName", "problemType", "visitTime", "TaskStatus" (and "servicerName" for dispatched
  // orders). The wait-deal list is emptied first whatever the reply holds; the dispatched list
  // only when the reply parses.
  void SetWaitDealList(const ZTWebItems& items);
  void SetDispatchList(const ZTWebItems& items);
  // One changed order, as JSON text or, with an empty text, as a parsed value; with encoded its
  // names and states are base64.
  void ApplyOrderChange(const std::wstring& text, const Json::Value& value, bool encoded);
  // An announced order change (message 2046): a notice window, then the change.
  void OnOrderNotice(const Json::Value& value);
  // Clicks on "bill_operation" and "bill_operation1".
  void Notify(DuiLib::TNotifyUI& msg);

  bool HasBill(int list, const std::wstring& orderId) const;
  void DeleteBill(int list, const std::wstring& orderId);
  void RemoveBillRow(int list, const std::wstring& orderId);
  void UpdateBill(int list, const std::wstring& orderId, const std::wstring& companyName,
                  const std::wstring& problemType, const std::wstring& visitTime, const std::wstring& taskStatus,
                  const std::wstring& servicerName);

  int GetWaitDealCount() const { return m_waitDealCount; }
  int GetDispatchCount() const { return m_dispatchCount; }
  const std::vector<ZTBillInfo*>& GetWaitDealOrders() const { return m_waitDeal; }
  const std::vector<ZTBillInfo*>& GetDispatchedOrders() const { return m_dispatched; }
  const std::vector<ZTBillNotice*>& GetNotices() const { return m_notices; }

  // CZTNotifyWindowCallback.
  void OnNotifyView(const std::wstring& key, uint16_t kind) override;
  void OnNotifyAnswer(bool) override {}
  void OnNotifyClosed(CZTNotifyWindow* window) override;

 private:
  void ClearOrders(std::vector<ZTBillInfo*>& orders);
  void RebuildWaitDealRows();
  void RebuildDispatchRows();
  void RebuildRows(DuiLib::CListUI* list, DuiLib::CDialogBuilder& builder, const wchar_t* rowFile,
                   std::vector<ZTBillInfo*>& orders, int& count, bool dispatched);
  void UpdateCounters();
  // A counter is a pair of labels: the first shows 1 to 9, the second 10 and more; below 1 both
  // hide. needs: which labels must be in the layout for the pair to be used at all.
  enum class CounterNeeds { kBoth, kFirst, kAny };
  void ShowCounterPair(const wchar_t* small, const wchar_t* large, int count, bool padLarge, CounterNeeds needs);
  void ShowNotice(const std::wstring& title, const std::wstring& text, const std::wstring& orderId, int listType);
  // Removes the order from the list: row, record and one from its count, where it is.
  void DropOrder(int list, const std::wstring& orderId);
  void AppendOrder(int list, const ZTBillInfo& order);
  std::vector<ZTBillInfo*>* Orders(int list);
  const std::vector<ZTBillInfo*>* Orders(int list) const;
  DuiLib::CListUI* ListControl(int list) const;
  ZTBillInfo* FromTag(DuiLib::CControlUI* control, int list) const;
  DuiLib::CControlUI* Find(const wchar_t* name) const;

  HWND m_owner;
  CZTClient* m_profile;
  DuiLib::CPaintManagerUI* m_paintManager;
  CZTBillListUICallback* m_callback;
  DuiLib::CDialogBuilder m_waitDealBuilder;
  DuiLib::CDialogBuilder m_dispatchBuilder;
  DuiLib::CListUI* m_waitDealList = nullptr;
  DuiLib::CListUI* m_dispatchList = nullptr;
  std::vector<ZTBillInfo*> m_waitDeal;
  std::vector<ZTBillNotice*> m_notices;
  std::vector<ZTBillInfo*> m_dispatched;
  int m_waitDealCount = 0;
  int m_dispatchCount = 0;
  // Notice windows still open; the list closes them when it goes, as they report to it.
  std::set<CZTNotifyWindow*> m_windows;
};
