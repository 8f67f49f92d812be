/*
 * Holds the wait-deal and the dispatched orders as owned records, with one list of rows and one
 * count for each. Full replies replace a list, while single changes update an order in place,
 * append it, drop it or move it between the two lists, and the counters are refreshed afterwards.
 * Each row's button carries the address of its record, so a row has to go before its record does.
 * Notice windows are tracked until they close, and both a viewed notice and a clicked button end
 * in the callback that opens the order.
 */
#include "ui/main/CZTBillListUI.h"

#include <algorithm>

#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"
#include "session/CZTClient.h"

using namespace DuiLib;

namespace {

// Compared exactly with a notice's task state in OnOrderNotice; any other text there counts as an
// ordinary task notice.
constexpr const wchar_t* kCancelRequested = L"申请取消";

void Log(const std::wstring& text) { WriteLog(L"order lists: " + text, L"ui"); }

// Each record gets its own heap object, so its address stays the same while the vector is sorted
// or grows; the row buttons rely on that. The caller owns the results, and the orders passed in
// are left moved-from.
std::vector<ZTBillInfo*> Records(std::vector<ZTBillInfo>& orders) {
  std::vector<ZTBillInfo*> records;
  for (ZTBillInfo& order : orders) records.push_back(new ZTBillInfo(std::move(order)));
  return records;
}

// Types outside both lists give an empty name, which a notice then hands on to the callback as it
// is.
const wchar_t* ListKind(int listType) {
  if (listType >= 1 && listType <= 3) return CZTBillListUI::kWaitDealKind;
  if (listType == CZTBillListUI::kDispatchedType) return CZTBillListUI::kDispatchKind;
  return L"";
}

}  // namespace

// Only stores the pointers and does not take ownership of them. The list controls are looked up in
// Init.
CZTBillListUI::CZTBillListUI(HWND ownerWindow, CZTClient* profile, CPaintManagerUI* paintManager,
                             CZTBillListUICallback* callback)
    : m_owner(ownerWindow), m_profile(profile), m_paintManager(paintManager), m_callback(callback) {}

CZTBillListUI::~CZTBillListUI() {
  // An open notice would report to this list after it is gone.
  std::set<CZTNotifyWindow*> windows;
  // The set is emptied before any window is destroyed. If DestroyWindow leads to OnNotifyClosed,
  // that finds nothing to erase and does not delete the window a second time.
  windows.swap(m_windows);
  for (CZTNotifyWindow* window : windows) {
    if (window->GetHWND() && IsWindow(window->GetHWND())) DestroyWindow(window->GetHWND());
    delete window;
  }
  ClearOrders(m_waitDeal);
  ClearOrders(m_dispatched);
  for (ZTBillNotice* notice : m_notices) delete notice;
}

// Needs the layout to be loaded, as it looks the lists up by name. Each list may be missing on its
// own: its orders are still stored and counted, and the other list works as usual.
void CZTBillListUI::Init() {
  m_waitDealList = nullptr;
  m_dispatchList = nullptr;
  if (CControlUI* control = Find(kWaitDealListName)) m_waitDealList = static_cast<CListUI*>(control->GetInterface(L"List"));
  if (CControlUI* control = Find(kDispatchListName)) m_dispatchList = static_cast<CListUI*>(control->GetInterface(L"List"));
  if (!m_waitDealList || !m_dispatchList) Log(L"the layout lacks \"_bill_waitdeal_list\" or \"_bill_dispatch_list\"; orders are kept but not shown");
  m_waitDealCount = 0;
  m_dispatchCount = 0;
}

// Without a paint manager this gives null, so callers have only the control to check.
CControlUI* CZTBillListUI::Find(const wchar_t* name) const {
  return m_paintManager ? m_paintManager->FindControl(name) : nullptr;
}

void CZTBillListUI::ClearOrders(std::vector<ZTBillInfo*>& orders) {
  for (ZTBillInfo* order : orders) delete order;
  orders.clear();
}

// A reply that is empty or cannot be read leaves this list empty, whereas SetDispatchList then
// keeps its old content.
void CZTBillListUI::SetWaitDealList(const ZTWebItems& items) {
  // Rows go before the records, because their buttons hold the records' addresses.
  if (m_waitDealList) m_waitDealList->RemoveAll();
  m_waitDealCount = 0;
  ClearOrders(m_waitDeal);
  std::vector<ZTBillInfo> orders;
  // The tests run from left to right, so items[0] is reached only when there is a first item.
  if (items.empty() || items[0].empty() || !ReadBillList(items[0], false, orders, L"wait-deal list")) {
    // The counters follow the emptied list, also when the reply could not be read.
    UpdateCounters();
    return;
  }
  m_waitDeal = Records(orders);
  RebuildWaitDealRows();
}

void CZTBillListUI::SetDispatchList(const ZTWebItems& items) {
  std::vector<ZTBillInfo> orders;
  // Reads before it clears anything, so a failed reply leaves rows, records and count untouched. A
  // missing first item is passed to the reader as empty text.
  if (!ReadBillList(items.empty() ? std::wstring() : items[0], true, orders, L"dispatched list")) return;
  if (m_dispatchList) m_dispatchList->RemoveAll();
  ClearOrders(m_dispatched);
  m_dispatched = Records(orders);
  RebuildDispatchRows();
}

void CZTBillListUI::RebuildWaitDealRows() {
  RebuildRows(m_waitDealList, m_waitDealBuilder, kWaitDealRowFile, m_waitDeal, m_waitDealCount, false);
}

void CZTBillListUI::RebuildDispatchRows() {
  RebuildRows(m_dispatchList, m_dispatchBuilder, kDispatchRowFile, m_dispatched, m_dispatchCount, true);
}

// Sorts the records, then builds a new row for each. Order numbers are compared as numbers, so 100
// comes before 99, which a text comparison would reverse; equal numbers keep their order. The
// count is taken afresh from the records, whatever it was before.
void CZTBillListUI::RebuildRows(CListUI* list, CDialogBuilder& builder, const wchar_t* rowFile,
                                std::vector<ZTBillInfo*>& orders, int& count, bool dispatched) {
  if (list) list->RemoveAll();
  // Newest (largest number) first.
  std::stable_sort(orders.begin(), orders.end(),
                   [](const ZTBillInfo* a, const ZTBillInfo* b) { return WStrToInt(a->orderId) > WStrToInt(b->orderId); });
  count = 0;
  bool rowMissing = false;
  for (ZTBillInfo* order : orders) {
    // The counters count the orders even where the skin cannot show them.
    ++count;
    if (!list || !m_paintManager) continue;
    // The row file is needed only until the builder holds its markup; later rows are built from
    // that.
    CControlUI* row = builder.HasMarkup() ? builder.Create(nullptr, m_paintManager)
                                          : builder.Create(rowFile, nullptr, nullptr, m_paintManager);
    if (!row) {
      rowMissing = true;
      continue;
    }
    row->SetFixedHeight(kRowHeight);
    list->Add(row);
    // The cells refer to the order's own strings and are used only within this pass of the loop.
    // The flag marks the columns that also show their text as a tooltip.
    const struct {
      const wchar_t* name;
      const std::wstring& text;
      bool tip;
    } cells[] = {
        {L"text_billid", order->orderId, true},         {L"text_companyname", order->companyName, true},
        {L"text_problemtype", order->problemType, true}, {L"text_visittime", order->visitTime, true},
        {L"text_status", order->taskStatus, false},     {L"text_support", order->servicerName, false},
    };
    for (const auto& cell : cells) {
      CControlUI* control = m_paintManager->FindSubControlByName(row, cell.name);
      if (!control) continue;
      control->SetText(cell.text.c_str());
      if (cell.tip) control->SetToolTip(cell.text.c_str());
    }
    // The button's name tells Notify which list the click belongs to, and the tag tells it which
    // record.
    if (CControlUI* button = m_paintManager->FindSubControlByName(row, dispatched ? L"bill_operation1" : L"bill_operation")) {
      button->SetTag(reinterpret_cast<UINT_PTR>(order));
    }
  }
  // Logged once for each rebuild, however many orders went without a row.
  if (rowMissing) Log(std::wstring(L"no row for orders (no ") + rowFile + L" in the skin)");
  UpdateCounters();
}

// Any other list number gives null, which the callers take as nothing to do.
std::vector<ZTBillInfo*>* CZTBillListUI::Orders(int list) {
  if (list == kWaitDeal) return &m_waitDeal;
  if (list == kDispatched) return &m_dispatched;
  return nullptr;
}

const std::vector<ZTBillInfo*>* CZTBillListUI::Orders(int list) const {
  // The cast only lets both versions share one lookup; the result is const again for the caller.
  return const_cast<CZTBillListUI*>(this)->Orders(list);
}

CListUI* CZTBillListUI::ListControl(int list) const {
  if (list == kWaitDeal) return m_waitDealList;
  if (list == kDispatched) return m_dispatchList;
  return nullptr;
}

bool CZTBillListUI::HasBill(int list, const std::wstring& orderId) const {
  const std::vector<ZTBillInfo*>* orders = Orders(list);
  if (!orders) return false;
  return std::any_of(orders->begin(), orders->end(), [&](const ZTBillInfo* o) { return o->orderId == orderId; });
}

// Leaves the row and the count alone. The row must already be gone, since its button would still
// hold the deleted record's address; DropOrder keeps that order.
void CZTBillListUI::DeleteBill(int list, const std::wstring& orderId) {
  std::vector<ZTBillInfo*>* orders = Orders(list);
  if (!orders) return;
  auto found = std::find_if(orders->begin(), orders->end(), [&](const ZTBillInfo* o) { return o->orderId == orderId; });
  if (found == orders->end()) return;
  delete *found;
  orders->erase(found);
}

// Finds the row by the order number it displays, not by its tag. It stops after the first match,
// so the shift of the later indexes does not matter.
void CZTBillListUI::RemoveBillRow(int list, const std::wstring& orderId) {
  CListUI* control = ListControl(list);
  if (!control || !m_paintManager) return;
  for (int i = 0; i < control->GetCount(); ++i) {
    CControlUI* id = m_paintManager->FindSubControlByName(control->GetItemAt(i), L"text_billid");
    if (id && orderId == std::wstring(id->GetText())) {
      control->RemoveAt(i);
      return;
    }
  }
}

// Changes the record first and then the texts of its row. The order number stays the same, so
// neither sorting nor a rebuild is needed, and the button's tag remains valid because the record
// object is kept.
void CZTBillListUI::UpdateBill(int list, const std::wstring& orderId, const std::wstring& companyName,
                               const std::wstring& problemType, const std::wstring& visitTime,
                               const std::wstring& taskStatus, const std::wstring& servicerName) {
  std::vector<ZTBillInfo*>* orders = Orders(list);
  if (!orders) return;
  for (ZTBillInfo* order : *orders) {
    if (order->orderId != orderId) continue;
    order->companyName = companyName;
    order->problemType = problemType;
    order->visitTime = visitTime;
    order->taskStatus = taskStatus;
    // Wait-deal records stay without a servicer name, just as AppendOrder stores them.
    if (list == kDispatched) order->servicerName = servicerName;
  }
  // Without a list control the change still reaches the record.
  CListUI* control = ListControl(list);
  if (!control || !m_paintManager) return;
  for (int i = 0; i < control->GetCount(); ++i) {
    CControlUI* row = control->GetItemAt(i);
    CControlUI* id = m_paintManager->FindSubControlByName(row, L"text_billid");
    if (!id || orderId != std::wstring(id->GetText())) continue;
    // The texts change; the tooltips keep what the row was built with.
    const struct {
      const wchar_t* name;
      const std::wstring& text;
    } cells[] = {{L"text_companyname", companyName}, {L"text_problemtype", problemType},
                 {L"text_visittime", visitTime},     {L"text_status", taskStatus},
                 {L"text_support", servicerName}};
    for (const auto& cell : cells) {
      if (CControlUI* control = m_paintManager->FindSubControlByName(row, cell.name)) control->SetText(cell.text.c_str());
    }
    return;
  }
}

// Does nothing for an order that is not in the list, so the count goes down only when a record
// goes. The labels are not refreshed here; the caller does that through UpdateCounters.
void CZTBillListUI::DropOrder(int list, const std::wstring& orderId) {
  if (!HasBill(list, orderId)) return;
  RemoveBillRow(list, orderId);
  DeleteBill(list, orderId);
  --(list == kWaitDeal ? m_waitDealCount : m_dispatchCount);
}

// Stores a copy of the order. It is appended at the end, and the rebuild then sorts it into its
// place and counts the records again. Any list number other than kWaitDeal is taken as dispatched.
void CZTBillListUI::AppendOrder(int list, const ZTBillInfo& order) {
  if (list == kWaitDeal) {
    auto* record = new ZTBillInfo(order);
    record->servicerName.clear();  // only dispatched orders have one
    m_waitDeal.push_back(record);
    ++m_waitDealCount;
    RebuildWaitDealRows();
  } else {
    m_dispatched.push_back(new ZTBillInfo(order));
    ++m_dispatchCount;
    RebuildDispatchRows();
  }
}

// The change comes either as text or as a parsed value; the text wins if there is one. Text that
// cannot be parsed changes nothing.
void CZTBillListUI::ApplyOrderChange(const std::wstring& text, const Json::Value& value, bool encoded) {
  if (text.empty() && (value.isNull() || (value.isObject() && value.empty()))) return;
  Json::Value parsed;
  if (!text.empty() && !ParseBillJson(text, parsed, L"order change")) return;
  CControlUI* filterControl = Find(kTypeFilterName);
  auto* filter = filterControl ? static_cast<CComboUI*>(filterControl->GetInterface(L"Combo")) : nullptr;
  // The filter decides below whether a wait-deal order is shown, and a layout without it ignores
  // every change, dispatched and withdrawn ones included.
  if (!filter) return;
  ZTBillChange change;
  if (!ReadBillChange(text.empty() ? value : parsed, encoded, change)) return;
  const int listType = change.listType;
  const ZTBillInfo& order = change.order;

  if (listType == kDispatchedType) {
    // An order belongs to one list at a time, so it leaves the waiting list before it is updated
    // or added among the dispatched ones.
    DropOrder(kWaitDeal, order.orderId);
    if (HasBill(kDispatched, order.orderId)) {
      UpdateBill(kDispatched, order.orderId, order.companyName, order.problemType, order.visitTime, order.taskStatus,
                 order.servicerName);
    } else {
      AppendOrder(kDispatched, order);
    }
  } else if (listType == kWithdrawnType) {
    DropOrder(kDispatched, order.orderId);
    DropOrder(kWaitDeal, order.orderId);
  } else {
    const int selected = filter->GetCurSel();
    // Entry 0 lets every type through; otherwise the entry must equal the order's type. With entry
    // 2 chosen, an order of type 3 is left out and the function returns before either list
    // changes.
    const bool shown = selected == 0 || (listType >= 1 && listType <= 3 && selected == listType);
    if (!shown) return;
    if (HasBill(kWaitDeal, order.orderId)) {
      UpdateBill(kWaitDeal, order.orderId, order.companyName, order.problemType, order.visitTime, order.taskStatus,
                 order.servicerName);
    } else {
      AppendOrder(kWaitDeal, order);
    }
    DropOrder(kDispatched, order.orderId);
  }
  // Needed because UpdateBill and DropOrder leave the labels as they were; only AppendOrder has
  // refreshed them through its rebuild.
  UpdateCounters();
}

// Shows the notice first and then applies the same value to the lists. A value that cannot be read
// as a notice does neither.
void CZTBillListUI::OnOrderNotice(const Json::Value& value) {
  if (value.isNull() || (value.isObject() && value.empty())) return;
  ZTBillNoticeText notice;
  if (!ReadBillNotice(value, notice)) return;
  if (notice.taskState == kCancelRequested) {
    ShowNotice(L"取消上门任务提醒", L"客服" + notice.originatorName + L"申请取消单号为" + notice.orderId + L"的上门任务",
               notice.orderId, notice.listType);
  } else if (notice.listType != kWithdrawnType) {
    ShowNotice(L"上门任务提醒",
               L"单号:" + notice.orderId + L"\n问题类型:" + notice.problemType + L"\n问题描述:" + notice.problemDescription,
               notice.orderId, notice.listType);
  }
  ApplyOrderChange(std::wstring(), value, true);
}

void CZTBillListUI::ShowNotice(const std::wstring& title, const std::wstring& text, const std::wstring& orderId,
                               int listType) {
  auto* window = new CZTNotifyWindow(title, text, this, orderId, 0, L"", false);
  // Entered before the window is created, so that a close reported during creation finds it.
  m_windows.insert(window);
  if (!window->CreateWithStyle(m_owner, L"")) {
    Log(L"the notice of order " + orderId + L" could not be shown");
    // If OnNotifyClosed has already erased and deleted the window, erase returns 0 and it is not
    // deleted twice.
    if (m_windows.erase(window)) delete window;
    return;
  }
  // Recorded only for a window that was shown. OnNotifyView later takes the order's list name from
  // here.
  m_notices.push_back(new ZTBillNotice{orderId, ListKind(listType)});
}

void CZTBillListUI::OnNotifyView(const std::wstring& key, uint16_t) {
  auto found = std::find_if(m_notices.begin(), m_notices.end(), [&](const ZTBillNotice* n) { return n->orderId == key; });
  if (found == m_notices.end()) return;
  // Copied because the stored notice is deleted before the callback runs; by then m_notices no
  // longer contains it. If an order has several notices, each view uses up the oldest one.
  const ZTBillNotice notice = **found;
  delete *found;
  m_notices.erase(found);
  if (m_callback) m_callback->OnOpenBill(notice.orderId, notice.listName, true);
}

void CZTBillListUI::OnNotifyClosed(CZTNotifyWindow* window) {
  // A window that is no longer in the set is left alone, so a repeated report has no effect.
  if (m_windows.erase(window)) delete window;
}

ZTBillInfo* CZTBillListUI::FromTag(CControlUI* control, int list) const {
  if (!control || control->GetTag() == 0) return nullptr;
  // Only a tag that is one of this list's records is followed: a stray tag never becomes a pointer.
  const std::vector<ZTBillInfo*>* orders = Orders(list);
  // The address is only compared with the known records here; it is not read through.
  const auto* tagged = reinterpret_cast<const ZTBillInfo*>(control->GetTag());
  if (!orders || std::find(orders->begin(), orders->end(), tagged) == orders->end()) return nullptr;
  return const_cast<ZTBillInfo*>(tagged);
}

// Handles clicks on the two button names that the row layouts use. A tag that fits none of the
// records in the matching list opens nothing.
void CZTBillListUI::Notify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender || !m_callback) return;
  const std::wstring name = msg.pSender->GetName();
  if (name == L"bill_operation") {
    if (ZTBillInfo* order = FromTag(msg.pSender, kWaitDeal)) m_callback->OnOpenBill(order->orderId, kWaitDealKind, false);
  } else if (name == L"bill_operation1") {
    if (ZTBillInfo* order = FromTag(msg.pSender, kDispatched)) m_callback->OnOpenBill(order->orderId, kDispatchKind, false);
  }
}

// Shows a count in one of two controls: 7 appears in the small one, 12 in the large one, and
// anything below 1 hides both. kBoth demands both controls and kFirst the small one; with kAny
// whichever exists is used.
void CZTBillListUI::ShowCounterPair(const wchar_t* small, const wchar_t* large, int count, bool padLarge,
                                    CounterNeeds needs) {
  CControlUI* first = Find(small);
  CControlUI* second = Find(large);
  if (needs == CounterNeeds::kBoth && (!first || !second)) return;
  if (needs == CounterNeeds::kFirst && !first) return;
  if (count < 1) {
    if (first) first->SetVisible(false);
    if (second) second->SetVisible(false);
    return;
  }
  const std::wstring text = std::to_wstring(count);
  if (first) {
    first->SetText(text.c_str());
    first->SetVisible(count < 10);
  }
  if (second) {
    // Counts of three digits or more get their own padding in the large control.
    if (padLarge && count > 99) {
      if (auto* label = static_cast<CLabelUI*>(second->GetInterface(L"Label"))) label->SetTextPadding(RECT{5, 0, 0, 2});
    }
    second->SetText(text.c_str());
    second->SetVisible(count >= 10);
  }
}

void CZTBillListUI::UpdateCounters() {
  // The main and visit counters show both lists together; the last two pairs show one list each.
  const int total = m_waitDealCount + m_dispatchCount;
  ShowCounterPair(L"label_count", L"label_count2", total, false, CounterNeeds::kBoth);
  // The alternative layout has its own visit counters.
  const bool alternative = m_profile && m_profile->m_alternativeLayout;
  if (alternative) {
    ShowCounterPair(L"visit_count3", L"visit_count4", total, false, CounterNeeds::kAny);
  } else {
    ShowCounterPair(L"visit_count", L"visit_count2", total, false, CounterNeeds::kAny);
  }
  ShowCounterPair(L"waitdeal_count", L"waitdeal_count1", m_waitDealCount, true, CounterNeeds::kFirst);
  ShowCounterPair(L"areadlydispatch_count", L"areadlydispatch_count1", m_dispatchCount, true, CounterNeeds::kFirst);
}
