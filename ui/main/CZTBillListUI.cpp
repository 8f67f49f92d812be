#include "ui/main/CZTBillListUI.h"

#include <algorithm>

#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/json_text.h"
#include "foundation/string_helpers.h"
#include "session/CZTClient.h"

using namespace DuiLib;

namespace {

constexpr const wchar_t* kCancelRequested = L"申请取消";

void Log(const std::wstring& text) { WriteLog(L"order lists: " + text, L"ui"); }

// Parses JSON text from the server; a failure, deep nesting included, is logged.
bool ParseJson(const std::wstring& text, Json::Value& root, const wchar_t* what) {
  const std::string bytes = WideToAnsi(text);
  Json::CharReaderBuilder builder;
  std::string errors;
  if (!ParseOutsideJson(builder, bytes.data(), bytes.data() + bytes.size(), &root, &errors)) {
    Log(std::wstring(what) + L" is not JSON (" + AnsiToWide(errors.substr(0, 200)) + L"), ignored");
    return false;
  }
  return true;
}

// A field of an order as text: strings as they are, numbers and flags written out; a missing
// field is empty, and so is one of another type, which is noted in bad.
std::wstring FieldText(const Json::Value& order, const char* key, std::wstring& bad) {
  const Json::Value& field = order[key];
  if (field.isNull()) return std::wstring();
  if (field.isString()) return AnsiToWide(field.asString());
  if (field.isNumeric() || field.isBool()) return AnsiToWide(field.asString());
  bad += (bad.empty() ? L"" : L", ") + AnsiToWide(key);
  return std::wstring();
}

// The same, base64-decoded when encoded is set; a text that does not decode is empty and noted.
std::wstring ChangeText(const Json::Value& change, const char* key, bool encoded, std::wstring& bad) {
  std::wstring text = FieldText(change, key, bad);
  if (!encoded || text.empty()) return text;
  std::wstring decoded = Base64ToWStr(text);
  if (decoded.empty()) bad += (bad.empty() ? L"" : L", ") + AnsiToWide(key) + L" (not base64)";
  return decoded;
}

// "listType" as a decimal number, given as a number or as digits.
int ListType(const Json::Value& change) {
  const Json::Value& type = change["listType"];
  if (type.isInt()) return type.asInt();
  if (type.isString()) return WStrToInt(AnsiToWide(type.asString()));
  return 0;
}

const wchar_t* ListKind(int listType) {
  if (listType >= 1 && listType <= 3) return CZTBillListUI::kWaitDealKind;
  if (listType == CZTBillListUI::kDispatchedType) return CZTBillListUI::kDispatchKind;
  return L"";
}

}  // namespace

CZTBillListUI::CZTBillListUI(HWND ownerWindow, CZTClient* profile, CPaintManagerUI* paintManager,
                             CZTBillListUICallback* callback)
    : m_owner(ownerWindow), m_profile(profile), m_paintManager(paintManager), m_callback(callback) {}

CZTBillListUI::~CZTBillListUI() {
  // An open notice would report to this list after it is gone.
  std::set<CZTNotifyWindow*> windows;
  windows.swap(m_windows);
  for (CZTNotifyWindow* window : windows) {
    if (window->GetHWND() && IsWindow(window->GetHWND())) DestroyWindow(window->GetHWND());
    delete window;
  }
  ClearOrders(m_waitDeal);
  ClearOrders(m_dispatched);
  for (ZTBillNotice* notice : m_notices) delete notice;
}

void CZTBillListUI::Init() {
  m_waitDealList = nullptr;
  m_dispatchList = nullptr;
  if (CControlUI* control = Find(kWaitDealListName)) m_waitDealList = static_cast<CListUI*>(control->GetInterface(L"List"));
  if (CControlUI* control = Find(kDispatchListName)) m_dispatchList = static_cast<CListUI*>(control->GetInterface(L"List"));
  if (!m_waitDealList || !m_dispatchList) Log(L"the layout lacks \"_bill_waitdeal_list\" or \"_bill_dispatch_list\"; orders are kept but not shown");
  m_waitDealCount = 0;
  m_dispatchCount = 0;
}

CControlUI* CZTBillListUI::Find(const wchar_t* name) const {
  return m_paintManager ? m_paintManager->FindControl(name) : nullptr;
}

void CZTBillListUI::ClearOrders(std::vector<ZTBillInfo*>& orders) {
  for (ZTBillInfo* order : orders) delete order;
  orders.clear();
}

bool CZTBillListUI::ReadOrders(const ZTWebItems& items, bool dispatched, std::vector<ZTBillInfo*>& orders,
                               const wchar_t* what) {
  Json::Value root;
  if (!ParseJson(items.empty() ? std::wstring() : items[0], root, what)) return false;
  if (!root.isObject()) {
    Log(std::wstring(what) + L" is not a JSON object, ignored");
    return false;
  }
  for (const std::string& name : root.getMemberNames()) {
    const Json::Value& member = root[name];
    const std::wstring orderId = AnsiToWide(name);
    if (!member.isObject()) {
      Log(std::wstring(what) + L": order " + orderId + L" is not an object, left out");
      continue;
    }
    std::wstring bad;
    auto* order = new ZTBillInfo;
    order->orderId = orderId;
    order->companyName = FieldText(member, "companyName", bad);
    order->problemType = FieldText(member, "problemType", bad);
    order->visitTime = FieldText(member, "visitTime", bad);
    order->taskStatus = FieldText(member, "TaskStatus", bad);
    if (dispatched) order->servicerName = FieldText(member, "servicerName", bad);
    if (!bad.empty()) Log(std::wstring(what) + L": order " + orderId + L" has fields of the wrong type, shown empty: " + bad);
    orders.push_back(order);
  }
  return true;
}

void CZTBillListUI::SetWaitDealList(const ZTWebItems& items) {
  if (m_waitDealList) m_waitDealList->RemoveAll();
  m_waitDealCount = 0;
  ClearOrders(m_waitDeal);
  if (items.empty() || items[0].empty() || !ReadOrders(items, false, m_waitDeal, L"wait-deal list")) {
    // The counters follow the emptied list, also when the reply could not be read.
    UpdateCounters();
    return;
  }
  RebuildWaitDealRows();
}

void CZTBillListUI::SetDispatchList(const ZTWebItems& items) {
  std::vector<ZTBillInfo*> orders;
  if (!ReadOrders(items, true, orders, L"dispatched list")) return;
  if (m_dispatchList) m_dispatchList->RemoveAll();
  ClearOrders(m_dispatched);
  m_dispatched = std::move(orders);
  RebuildDispatchRows();
}

void CZTBillListUI::RebuildWaitDealRows() {
  RebuildRows(m_waitDealList, m_waitDealBuilder, kWaitDealRowFile, m_waitDeal, m_waitDealCount, false);
}

void CZTBillListUI::RebuildDispatchRows() {
  RebuildRows(m_dispatchList, m_dispatchBuilder, kDispatchRowFile, m_dispatched, m_dispatchCount, true);
}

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
    CControlUI* row = builder.HasMarkup() ? builder.Create(nullptr, m_paintManager)
                                          : builder.Create(rowFile, nullptr, nullptr, m_paintManager);
    if (!row) {
      rowMissing = true;
      continue;
    }
    row->SetFixedHeight(kRowHeight);
    list->Add(row);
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
    if (CControlUI* button = m_paintManager->FindSubControlByName(row, dispatched ? L"bill_operation1" : L"bill_operation")) {
      button->SetTag(reinterpret_cast<UINT_PTR>(order));
    }
  }
  if (rowMissing) Log(std::wstring(L"no row for orders (no ") + rowFile + L" in the skin)");
  UpdateCounters();
}

std::vector<ZTBillInfo*>* CZTBillListUI::Orders(int list) {
  if (list == kWaitDeal) return &m_waitDeal;
  if (list == kDispatched) return &m_dispatched;
  return nullptr;
}

const std::vector<ZTBillInfo*>* CZTBillListUI::Orders(int list) const {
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

void CZTBillListUI::DeleteBill(int list, const std::wstring& orderId) {
  std::vector<ZTBillInfo*>* orders = Orders(list);
  if (!orders) return;
  auto found = std::find_if(orders->begin(), orders->end(), [&](const ZTBillInfo* o) { return o->orderId == orderId; });
  if (found == orders->end()) return;
  delete *found;
  orders->erase(found);
}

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
    if (list == kDispatched) order->servicerName = servicerName;
  }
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

void CZTBillListUI::DropOrder(int list, const std::wstring& orderId) {
  if (!HasBill(list, orderId)) return;
  RemoveBillRow(list, orderId);
  DeleteBill(list, orderId);
  --(list == kWaitDeal ? m_waitDealCount : m_dispatchCount);
}

void CZTBillListUI::AppendOrder(int list, const ZTBillInfo& order) {
  if (list == kWaitDeal) {
    m_waitDeal.push_back(new ZTBillInfo(order));
    ++m_waitDealCount;
    RebuildWaitDealRows();
  } else {
    m_dispatched.push_back(new ZTBillInfo(order));
    ++m_dispatchCount;
    RebuildDispatchRows();
  }
}

void CZTBillListUI::ApplyOrderChange(const std::wstring& text, const Json::Value& value, bool encoded) {
  if (text.empty() && (value.isNull() || (value.isObject() && value.empty()))) return;
  Json::Value parsed;
  if (!text.empty() && !ParseJson(text, parsed, L"order change")) return;
  const Json::Value& change = text.empty() ? value : parsed;
  if (!change.isObject()) {
    Log(L"order change is not a JSON object, ignored");
    return;
  }
  CControlUI* filterControl = Find(kTypeFilterName);
  auto* filter = filterControl ? static_cast<CComboUI*>(filterControl->GetInterface(L"Combo")) : nullptr;
  if (!filter) return;

  std::wstring bad;
  const int listType = ListType(change);
  ZTBillInfo order;
  order.visitTime = FieldText(change, "visitDateTime", bad);
  order.orderId = FieldText(change, "custServeId", bad);
  order.companyName = ChangeText(change, "companyName", encoded, bad);
  order.problemType = ChangeText(change, "problemType", encoded, bad);
  order.taskStatus = ChangeText(change, "taskState", encoded, bad);
  order.servicerName = ChangeText(change, "servicerName", encoded, bad);
  if (!bad.empty()) Log(L"order change " + order.orderId + L": unreadable fields shown empty: " + bad);
  if (order.orderId.empty()) {
    // Nothing in either list can be matched with it.
    Log(L"order change without \"custServeId\", ignored");
    return;
  }

  if (listType == kDispatchedType) {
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
  UpdateCounters();
}

void CZTBillListUI::OnOrderNotice(const Json::Value& value) {
  if (value.isNull() || (value.isObject() && value.empty())) return;
  if (!value.isObject()) {
    Log(L"order notice is not a JSON object, ignored");
    return;
  }
  std::wstring bad;
  const std::wstring orderId = FieldText(value, "custServeId", bad);
  const int listType = ListType(value);
  const std::wstring description = ChangeText(value, "problemDescription", true, bad);
  const std::wstring problemType = ChangeText(value, "problemType", true, bad);
  const std::wstring state = ChangeText(value, "taskState", true, bad);
  const std::wstring originator = ChangeText(value, "originatorName", true, bad);
  if (!bad.empty()) Log(L"order notice " + orderId + L": unreadable fields shown empty: " + bad);
  if (state == kCancelRequested) {
    ShowNotice(L"取消上门任务提醒", L"客服" + originator + L"申请取消单号为" + orderId + L"的上门任务", orderId, listType);
  } else if (listType != kWithdrawnType) {
    ShowNotice(L"上门任务提醒", L"单号:" + orderId + L"\n问题类型:" + problemType + L"\n问题描述:" + description, orderId,
               listType);
  }
  ApplyOrderChange(std::wstring(), value, true);
}

void CZTBillListUI::ShowNotice(const std::wstring& title, const std::wstring& text, const std::wstring& orderId,
                               int listType) {
  auto* window = new CZTNotifyWindow(title, text, this, orderId, 0, L"", false);
  m_windows.insert(window);
  if (!window->CreateWithStyle(m_owner, L"")) {
    Log(L"the notice of order " + orderId + L" could not be shown");
    if (m_windows.erase(window)) delete window;
    return;
  }
  m_notices.push_back(new ZTBillNotice{orderId, ListKind(listType)});
}

void CZTBillListUI::OnNotifyView(const std::wstring& key, uint16_t) {
  auto found = std::find_if(m_notices.begin(), m_notices.end(), [&](const ZTBillNotice* n) { return n->orderId == key; });
  if (found == m_notices.end()) return;
  const ZTBillNotice notice = **found;
  delete *found;
  m_notices.erase(found);
  if (m_callback) m_callback->OnOpenBill(notice.orderId, notice.listName, true);
}

void CZTBillListUI::OnNotifyClosed(CZTNotifyWindow* window) {
  if (m_windows.erase(window)) delete window;
}

ZTBillInfo* CZTBillListUI::FromTag(CControlUI* control, int list) const {
  if (!control || control->GetTag() == 0) return nullptr;
  // Only a tag that is one of this list's records is followed: a stray tag never becomes a pointer.
  const std::vector<ZTBillInfo*>* orders = Orders(list);
  const auto* tagged = reinterpret_cast<const ZTBillInfo*>(control->GetTag());
  if (!orders || std::find(orders->begin(), orders->end(), tagged) == orders->end()) return nullptr;
  return const_cast<ZTBillInfo*>(tagged);
}

void CZTBillListUI::Notify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender || !m_callback) return;
  const std::wstring name = msg.pSender->GetName();
  if (name == L"bill_operation") {
    if (ZTBillInfo* order = FromTag(msg.pSender, kWaitDeal)) m_callback->OnOpenBill(order->orderId, kWaitDealKind, false);
  } else if (name == L"bill_operation1") {
    if (ZTBillInfo* order = FromTag(msg.pSender, kDispatched)) m_callback->OnOpenBill(order->orderId, kDispatchKind, false);
  }
}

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
    if (padLarge && count > 99) {
      if (auto* label = static_cast<CLabelUI*>(second->GetInterface(L"Label"))) label->SetTextPadding(RECT{5, 0, 0, 2});
    }
    second->SetText(text.c_str());
    second->SetVisible(count >= 10);
  }
}

void CZTBillListUI::UpdateCounters() {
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
