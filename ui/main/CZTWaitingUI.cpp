/*
 * Keeps the customers waiting for an agent as owned records keyed by waitKey, gives each one a
 * list row, and turns clicks on the row buttons into callbacks and dialogs. Records enter through
 * AddWaiting and are renewed by RefreshWaiting, whose sweep drops silent ones through
 * RemoveWaiting. Rows and buttons carry the record's address as their tag, and m_records lists the
 * addresses that may be followed, so map, set and tags have to change together. Init must find the
 * list before the first AddWaiting, otherwise no row is made and the record is deleted.
 */
#include "ui/main/CZTWaitingUI.h"

#include <vector>

#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"

using namespace DuiLib;

namespace {

// A queue time "yyyy-mm-dd hh:mm:ss" shows as "mm-dd hh:mm"; shorter texts stay whole.
std::wstring ShownQueueTime(const std::wstring& time) {
  // "2024-03-05 14:07:09" becomes "03-05 14:07". The length test also keeps substr from throwing
  // on a text shorter than its start position 5.
  if (time.size() <= 11) return time;
  return time.substr(5, 11);
}

// The customer's own description "computer:anything" shows its first piece; any other form whole.
std::wstring ShownComputer(const ZTWaitingItem& item) {
  if (item.custom_info.empty()) return item.computer_name;
  const size_t colon = item.custom_info.find(L':');
  // Exactly one colon is required: "PC7:desk" gives "PC7", while "PC7" and "a:b:c" stay whole. The
  // npos test has to come first, because npos + 1 wraps to 0 and would search from the start.
  if (colon == std::wstring::npos || item.custom_info.find(L':', colon + 1) != std::wstring::npos) {
    return item.custom_info;
  }
  return item.custom_info.substr(0, colon);
}

}  // namespace

CZTWaitingUI::CZTWaitingUI(HWND ownerWindow, CPaintManagerUI* paintManager)
    : m_paintManager(paintManager), m_ownerWindow(ownerWindow) {}

CZTWaitingUI::~CZTWaitingUI() {
  // The braces copy both pointers before the loop starts, so a final handler that clears a member
  // while its window is destroyed does not disturb the loop.
  for (CZTWindowImplBase* dialog : {static_cast<CZTWindowImplBase*>(m_massMessageDlg),
                                    static_cast<CZTWindowImplBase*>(m_problemDlg)}) {
    if (dialog && IsWindow(dialog->GetHWND())) DestroyWindow(dialog->GetHWND());
  }
  // Covers a dialog whose window was never made or is already gone. If a final handler has run,
  // the member is null and the delete does nothing.
  delete m_massMessageDlg;
  delete m_problemDlg;
  // The rows belong to the list, which the window destroys.
  for (auto& [key, item] : m_entries) delete item;
}

void CZTWaitingUI::Init(CZTWaitingUICallback* callback) {
  m_callback = callback;
  // Cleared first so that a repeated Init cannot keep a list from an earlier layout. GetInterface
  // gives null for a control of another kind, which ends in the same log line as a missing one.
  m_list = nullptr;
  if (!m_paintManager) return;
  if (CControlUI* control = m_paintManager->FindControl(kListName)) {
    m_list = static_cast<CListUI*>(control->GetInterface(L"List"));
  }
  if (!m_list) WriteLog(L"waiting list: the layout has no list \"_waiting_list\"; customers cannot be queued", L"ui");
}

std::wstring CZTWaitingUI::Text(const wchar_t* key, const wchar_t* defaultText) {
  return CZTLanguage::GetInstance().GetText(kSection, key, defaultText);
}

// Ownership of item passes in on every path, so the caller must not use it after false. It has to
// be a separate heap record, since the one it replaces is deleted.
bool CZTWaitingUI::AddWaiting(const std::wstring& ownPeerId, ZTWaitingItem* item, bool& isNew) {
  isNew = false;
  if (!item) return false;
  item->lastSeenTick = GetTickCount();
  auto found = m_entries.find(item->waitKey);
  if (found != m_entries.end()) {
    ZTWaitingItem* old = found->second;
    // The new record inherits the row, so the customer keeps the same place in the list even if
    // the queue time differs. UpdateWaitingRow then moves the button tags to the new address;
    // until then FromTag rejects the old one, because it has left m_records.
    item->listItem = old->listItem;
    if (item->listItem) item->listItem->SetTag(reinterpret_cast<UINT_PTR>(item));
    found->second = item;
    m_records.erase(reinterpret_cast<UINT_PTR>(old));
    m_records.insert(reinterpret_cast<UINT_PTR>(item));
    delete old;
    UpdateWaitingRow(item);
    return true;
  }
  isNew = true;
  CControlUI* row = nullptr;
  if (m_list && m_paintManager) {
    // The first row parses the skin file; later rows are built from the markup the builder already
    // holds.
    row = m_rowBuilder.HasMarkup() ? m_rowBuilder.Create(nullptr, m_paintManager)
                                   : m_rowBuilder.Create(kRowFile, nullptr, nullptr, m_paintManager);
  }
  if (!row) {
    WriteLog(L"waiting list: no row for customer " + item->waitKey + L" (no list, or no wait_list_item.xml in the skin)",
             L"ui");
    delete item;
    return false;
  }
  row->SetFixedHeight(kRowHeight);
  row->SetTag(reinterpret_cast<UINT_PTR>(item));
  item->listItem = row;
  m_entries[item->waitKey] = item;
  m_records.insert(reinterpret_cast<UINT_PTR>(item));

  // Rows go to the end unless the customer waits for this agent. Then the scan stops at the first
  // row that is unknown, belongs to another agent or has a later time. With own rows at 09:00 and
  // 10:00, a 09:30 customer lands at index 1; an equal time goes behind the existing row.
  int at = m_list->GetCount();
  if (item->support_id == ownPeerId) {
    for (int i = 0; i < m_list->GetCount(); ++i) {
      const ZTWaitingItem* other = FromTag(m_list->GetItemAt(i));
      if (!other || other->support_id != item->support_id || other->queue_time > item->queue_time) {
        at = i;
        break;
      }
    }
  }
  if (at >= m_list->GetCount()) {
    m_list->Add(row);
  } else {
    m_list->AddAt(row, at);
  }
  UpdateWaitingRow(item);
  return true;
}

bool CZTWaitingUI::RefreshWaiting(const std::wstring& key, bool autoConnect) {
  auto found = m_entries.find(key);
  if (found == m_entries.end()) return false;
  const uint32_t now = GetTickCount();
  found->second->auto_connect = autoConnect ? 1 : 0;
  // Renewed before the sweep, so the entry just announced cannot be removed by it.
  found->second->lastSeenTick = now;
  // Unsigned subtraction stays right when the tick counter wraps after about 49.7 days: from
  // 0xFFFFFF00 to 0x00000100 is 512 ms. The sweep runs only from here, so without announcements of
  // known customers nothing expires.
  if (static_cast<uint32_t>(now - m_lastSweep) > kSweepPeriodMs) {
    // Keys are copied first because RemoveWaiting erases from the map this loop walks.
    std::vector<std::wstring> stale;
    for (const auto& [entryKey, item] : m_entries) {
      if (static_cast<uint32_t>(now - item->lastSeenTick) > kStaleMs) stale.push_back(entryKey);
    }
    for (const std::wstring& entryKey : stale) RemoveWaiting(entryKey);
    m_lastSweep = now;
  }
  return true;
}

// Returns copies, so a caller can remove entries while going through the result.
std::vector<std::wstring> CZTWaitingUI::Keys() const {
  std::vector<std::wstring> keys;
  keys.reserve(m_entries.size());
  for (const auto& [key, item] : m_entries) keys.push_back(key);
  return keys;
}

bool CZTWaitingUI::RemoveWaiting(const std::wstring& key) {
  auto found = m_entries.find(key);
  if (found == m_entries.end()) return false;
  ZTWaitingItem* item = found->second;
  m_entries.erase(found);
  // The address leaves m_records before the row and the record go, so a tag still holding it is no
  // longer followed.
  m_records.erase(reinterpret_cast<UINT_PTR>(item));
  if (item->listItem && m_list) m_list->Remove(item->listItem);
  delete item;
  return true;
}

// Leaves out unchanged for an unknown key, so the caller should set a default first.
// GetBindCompanyId does the same.
void CZTWaitingUI::GetSupportId(const std::wstring& key, std::wstring& out) const {
  auto found = m_entries.find(key);
  if (found != m_entries.end()) out = found->second->support_id;
}

void CZTWaitingUI::GetBindCompanyId(const std::wstring& key, std::wstring& out) const {
  auto found = m_entries.find(key);
  if (found != m_entries.end()) out = found->second->bind_companyid;
}

int CZTWaitingUI::GetQueuePosition(const std::wstring& supportId, const std::wstring& queueTime) const {
  if (queueTime.empty()) return 0;
  int position = 0;
  for (const auto& [key, item] : m_entries) {
    // Text comparison gives time order because the format is zero-padded from year to second. With
    // entries at 09:00, 09:30 and 10:00, a time of 09:30 gives 1; the first in line gets 0.
    if (item->support_id == supportId && item->queue_time < queueTime) ++position;
  }
  return position;
}

int CZTWaitingUI::CountForSupport(const std::wstring& supportId) const {
  int count = 0;
  for (const auto& [key, item] : m_entries) count += item->support_id == supportId ? 1 : 0;
  return count;
}

ZTWaitingItem* CZTWaitingUI::FromTag(CControlUI* control) const {
  if (!control || control->GetTag() == 0) return nullptr;
  // Only a tag that is one of our records is followed: a stray tag never becomes a pointer.
  if (m_records.count(control->GetTag()) == 0) return nullptr;
  return reinterpret_cast<ZTWaitingItem*>(control->GetTag());
}

void CZTWaitingUI::Notify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
  const std::wstring name = msg.pSender->GetName();
  // The sender is the button, not the row, which is why UpdateWaitingRow tags both buttons as
  // well.
  ZTWaitingItem* item = FromTag(msg.pSender);
  if (!item || !m_callback) return;
  if (name == L"wait_connect") {
    m_callback->OnConnectWaiting(item->ConnectKey(), item);
  } else if (name == L"wait_view") {
    // The callback must not remove this entry, because item is read again below.
    m_callback->OnViewWaiting(item->waitKey);
    // One dialog serves all customers: it is made once and refilled by each view click.
    if (!m_problemDlg) {
      m_problemDlg = new CZTProblemDlg(this);
      m_problemDlg->CreateWithStyle(m_ownerWindow, L"");
    }
    m_problemDlg->SetInfo(*item, item->waitKey, item->connectPrefix);
    m_problemDlg->CenterWindow();
    m_problemDlg->ShowWindow(true);
  }
}

void CZTWaitingUI::ShowMassMessageDialog() {
  // The cursor position counts only when the dialog is made; a later call shows the existing
  // window where it stands.
  if (!m_massMessageDlg) {
    POINT cursor{};
    GetCursorPos(&cursor);
    m_massMessageDlg = new CZTMassMessageDlg(this);
    m_massMessageDlg->CreateWithStyle(nullptr, L"");
    m_massMessageDlg->PlaceNear(cursor.x, cursor.y);
  }
  m_massMessageDlg->ShowWindow(true);
}

void CZTWaitingUI::SetServicePeriod(const std::vector<std::wstring>& items) {
  // The reply carries no key, so the caller has to make sure it belongs to the customer on
  // display. Without a dialog it is dropped.
  if (m_problemDlg) m_problemDlg->SetServiceTimes(items);
}

void CZTWaitingUI::OnMassMessage(const std::wstring& text) {
  if (m_callback) m_callback->OnSendMassMessage(text);
}

void CZTWaitingUI::OnMassMessageDlgFinal(CZTMassMessageDlg* dialog) {
  // Only the dialog held here is deleted. Clearing the member lets the next ShowMassMessageDialog
  // make a new one.
  if (dialog != m_massMessageDlg) return;
  m_massMessageDlg = nullptr;
  delete dialog;
}

void CZTWaitingUI::CancelDispatch(const std::wstring& dispatchSupportId, const std::wstring& supportId,
                                  const std::wstring& key, const std::wstring& connectPrefix) {
  // Removed first, so counts and positions the owner asks for inside the callback no longer
  // include this customer.
  RemoveWaiting(key);
  if (m_callback) m_callback->OnCancelDispatch(dispatchSupportId, supportId, key, connectPrefix);
}

void CZTWaitingUI::OnProblemDlgFinal(CZTProblemDlg* dialog) {
  if (dialog != m_problemDlg) return;
  m_problemDlg = nullptr;
  delete dialog;
}

void CZTWaitingUI::SetLabel(CControlUI* row, const wchar_t* name, const std::wstring& text, bool tip) {
  CControlUI* control = m_paintManager->FindSubControlByName(row, name);
  if (!control) return;
  control->SetText(text.c_str());
  if (tip) control->SetToolTip(text.c_str());
}

void CZTWaitingUI::UpdateWaitingRow(ZTWaitingItem* item) {
  if (!item || !item->listItem || !m_paintManager) return;
  CControlUI* row = item->listItem;

  // The marks add up: key "12345", overdue and queued by password, shows as "12345#+" with both
  // sentences in the tip. With neither mark the empty tip clears an earlier one.
  std::wstring id = item->waitKey;
  std::wstring tip;
  if (item->overdue) {
    id += L"#";
    tip = Text(L"overdue", L"该客户服务已过期");
  }
  if (item->applyservice_by_pwd) {
    id += L"+";
    tip = tip.empty() ? Text(L"by_pwd", L"该客户通过服务密码排队") : tip + L"，" + Text(L"by_pwd2", L"并且通过服务密码排队");
  }
  if (CControlUI* control = m_paintManager->FindSubControlByName(row, L"wait_id")) {
    control->SetText(id.c_str());
    control->SetToolTip(tip.c_str());
  }
  SetLabel(row, L"wait_support", item->supportName, true);
  SetLabel(row, L"wait_company", item->company_name, true);
  SetLabel(row, L"wait_computer", ShownComputer(*item), true);
  if (!item->target_unique_id.empty()) SetLabel(row, L"wait_tip", Text(L"wait_tip", L"派单"), false);
  SetLabel(row, L"wait_datetime", ShownQueueTime(item->queue_time), false);
  const UINT_PTR tag = reinterpret_cast<UINT_PTR>(item);
  if (CControlUI* connect = m_paintManager->FindSubControlByName(row, L"wait_connect")) connect->SetTag(tag);
  if (CControlUI* view = m_paintManager->FindSubControlByName(row, L"wait_view")) view->SetTag(tag);
}
