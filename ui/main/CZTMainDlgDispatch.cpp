// The main window's part of the dispatch window: the roads that open it (an order of the order
// lists, an agent of the agent list, a visitor's left message, a new task), what it hands over
// (a remote order, a committed task) and what it asks for (companies, page tokens).
#include <json/json.h>

#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "session/CZTClient.h"
#include "transport/CZTUdpContainer.h"
#include "transport/ZTWaitUserInfo.h"
#include "ui/main/CZTChatListUI.h"
#include "ui/main/CZTMainDlg.h"
#include "ui/main/ZTSupportInfo.h"
#include "ui/shell/ui_helpers.h"
#include "foundation/string_helpers.h"

// Opens, replaces and ends the one dispatch window held in m_dispatch, and serves what it asks
// for. Each road in creates the object with NewDispatchDlg, sets it up for its purpose and then
// calls ShowDispatchDlg, which makes the real window on first showing; a window already open is
// just shown again. To switch to another order the old window is closed first, and
// OnDispatchDlgClosed frees it and opens the next from m_orderId and m_orderType. Company lookups
// run through m_dispatchLookup, which must be cleared before its window is deleted.
CZTDispatchDlg* CZTMainDlg::NewDispatchDlg() {
  m_dispatch = new CZTDispatchDlg(this, m_profile);
  // The chosen company's contacts come from the contacts controller. A company chosen again
  // replaces the earlier one: its late answers would fill in another company's ids.
  m_dispatch->SetCompanyLookup([this](CZTDispatchDlg* window, const std::wstring& companyId) {
    if (!m_userList) return;
    // The order counts: the running lookup is cancelled while the receiver still belongs to it,
    // then the receiver gets its window, and the new lookup starts last.
    m_userList->CancelLookups(&m_dispatchLookup);
    m_dispatchLookup.SetWindow(window);
    m_userList->LookupCompanies(&m_dispatchLookup, {companyId}, 0, 0);
  });
  return m_dispatch;
}

void CZTMainDlg::ForgetDispatchLookups() {
  // Cancel first and clear the window after, so that no answer is left waiting for a window about
  // to be freed.
  if (m_userList) m_userList->CancelLookups(&m_dispatchLookup);
  m_dispatchLookup.SetWindow(nullptr);
}

void CZTMainDlg::ShowDispatchDlg() {
  if (!m_dispatch) return;
  // The object exists before its window does, so the first call creates the window and later calls
  // just centre and show it. If creation fails, the object is deleted here, since no window is
  // there to report its end through OnDispatchDlgClosed.
  if (!IsWindow(m_dispatch->GetHWND())) {
    if (!m_dispatch->CreateWithStyle(m_hWnd, L"CZTDispatchDlg")) {
      WriteLog(L"the dispatch window could not be made", L"ui");
      delete m_dispatch;
      m_dispatch = nullptr;
      return;
    }
  }
  m_dispatch->CenterWindow();
  m_dispatch->ShowWindow(true);
}

void CZTMainDlg::OpenDispatch(const std::wstring& orderId, const std::wstring& orderType, bool replace) {
  // Replacing applies only to an open window and a different order ID. With order A open, asking
  // for B stores B, sets the flag and closes A; the end of A then opens B.
  if (replace && m_dispatch && orderId != m_orderId) {
    m_orderId = orderId;
    m_orderType = orderType;
    // The window's end opens it again for the new order (OnDispatchDlgClosed).
    m_reopenDispatch = true;
    // Order and flag are set before this call, because OnDispatchDlgClosed relies on them.
    m_dispatch->Close(1);
    return;
  }
  m_orderId = orderId;
  m_orderType = orderType;
  if (!m_dispatch) NewDispatchDlg()->SetForOrder(m_orderId, m_orderType);
  ShowDispatchDlg();
}

void CZTMainDlg::DispatchToAgent(ZTSupportInfo* agent) {
  if (!agent) return;
  // An open window keeps its contents: the agent is filled in only when the window is new.
  if (!m_dispatch) NewDispatchDlg()->SetForAgent(agent);
  ShowDispatchDlg();
}

void CZTMainDlg::OpenNewTask() {
  if (!m_dispatch) NewDispatchDlg()->SetForNewTask();
  ShowDispatchDlg();
}

void CZTMainDlg::DispatchLeftMessage() {
  if (!m_supportList) return;
  std::vector<ZTSupportInfo*> visitAgents, remoteAgents;
  m_supportList->GetVisitAgents(visitAgents);
  m_supportList->GetOnlineRemoteAgents(remoteAgents);
  // One kind of agent is enough to go on; the message appears when neither a visiting agent nor an
  // online remote one exists.
  if (visitAgents.empty() && remoteAgents.empty()) {
    ShowMessageBox(Text(L"no_bill", L"当前没有客服具有上门或远程权限，请到后台授权后再派单"), m_hWnd, nullptr, 0);
    return;
  }
  if (!m_dispatch) NewDispatchDlg()->SetForLeftMessage(remoteAgents, visitAgents);
  ShowDispatchDlg();
}

void CZTMainDlg::OnDispatchOrder(ZTOrderInfo order, bool leftMessage) {
  if (!m_profile) return;
  const std::wstring companyRecord = order.Get(ZTOrderInfo::kCustomerCompanyId);
  // The customer's ID is bound to the company only when the order names a company record.
  if (!companyRecord.empty()) BindingUser(m_profile->company_id, companyRecord, order.Get(ZTOrderInfo::kCustomerUniqueId), 0);
  // The order's fields are copied into a waiting record, so that the dispatched customer can join
  // the queue like a waiting one.
  ZTWaitUserInfo record;
  record.target_unique_id = order.Get(ZTOrderInfo::kCustomerUniqueId);
  record.proxy_unique_id = order.Get(ZTOrderInfo::kProxyUniqueId);
  record.company_id = order.Get(ZTOrderInfo::kVendorId);
  record.support_id = order.Get(ZTOrderInfo::kTargetSupportId);
  record.support_name = order.Get(ZTOrderInfo::kTargetSupportName);
  record.queue_time = order.Get(ZTOrderInfo::kDispatchTime);
  record.company_record_id = companyRecord;
  record.company_name = order.Get(ZTOrderInfo::kCompanyName);
  record.computer_name = order.Get(ZTOrderInfo::kComputerName);
  record.contact_person = order.Get(ZTOrderInfo::kContactPerson);
  record.contact_phone = order.Get(ZTOrderInfo::kContactPhone);
  record.problem_id = order.Get(ZTOrderInfo::kProblemId);
  record.problem_type = order.Get(ZTOrderInfo::kProblemType);
  record.second_id = order.Get(ZTOrderInfo::kSecondProblemId);
  record.second_type = order.Get(ZTOrderInfo::kSecondProblemType);
  record.problem = order.Get(ZTOrderInfo::kProblem);
  record.dispatch_support_id = order.Get(ZTOrderInfo::kDispatchSupportId);
  if (m_udp) m_udp->SendWaitService(order);
  int position = 0, maximum = 0;
  std::wstring tip;
  // The position, maximum and tip must be passed to receive the queue's answer, but nothing here
  // reads them.
  QueueDispatchedCustomer(WideToAnsi(record.target_unique_id), WideToAnsi(record.proxy_unique_id), record, position,
                          maximum, tip);
  // An order that came from a left message also answers that message, taking the one current in
  // the chat list at this moment.
  if (leftMessage && m_chatList) ReMsgByEmail(m_chatList->GetCurrentMessageId(), L"", 1);
}

void CZTMainDlg::SearchCompanies(const std::wstring& companyName) {
  // Context 0 marks a search that no chat window asked for; OnSearchCompanyName stops after the
  // dispatch window when it sees it.
  if (!m_profile) return;
  SearchCompanyName(m_profile->company_id, companyName, m_profile->login_name, m_profile->IsCrmMode(), 0);
}

void CZTMainDlg::AddCompany(const std::wstring& companyName, bool isPrivate, int context) {
  if (!m_profile) return;
  AddUserCompanyName(m_profile->company_id, companyName, isPrivate, m_profile->login_name, m_profile->IsCrmMode(), context);
}

void CZTMainDlg::RequestServiceEndTime(const std::wstring& companyId) {
  if (m_profile) GetUserServiceEndTime(m_profile->company_id, companyId);
}

void CZTMainDlg::RequestServiceInfo(const std::wstring& companyId) {
  if (m_profile) GetUserServiceInfo(m_profile->company_id, companyId);
}

void CZTMainDlg::OnDispatchDlgClosed(CZTDispatchDlg* window) {
  WriteLog(L"dispatch window closed", L"ui");
  // Cleared before the delete, so that m_dispatch does not point at freed memory and a new window
  // can take its place. Another window's end leaves it alone.
  if (window == m_dispatch) m_dispatch = nullptr;
  if (window == m_dispatchLookup.GetWindow()) ForgetDispatchLookups();
  delete window;
  if (!m_reopenDispatch) return;
  // Cleared before reopening, or closing the new window would open it yet again.
  m_reopenDispatch = false;
  NewDispatchDlg()->SetForOrder(m_orderId, m_orderType);
  ShowDispatchDlg();
}

void CZTMainDlg::RequestPageToken() { GetRand(kDispatchPageToken, 0); }

void CZTMainDlg::OnTaskCommitted(const std::wstring& json) {
  if (m_bills) m_bills->ApplyOrderChange(json, Json::Value(), false);
}

void CZTMainDlg::OnSearchCompanyName(const ZTWebResult& result) {
  if (m_dispatch) m_dispatch->OnSearchCompaniesResult(result.ok, result.items);
  if (result.context == 0) return;
  // A context other than 0 leads back to the chat window that asked. Without such a window the
  // reply goes no further.
  HWND window = TakeChatRequester(result.context);
  if (m_chatList && window) m_chatList->OnCompanySearchResult(result.ok, result.items, window);
}

void CZTMainDlg::OnAddUserCompanyName(const ZTWebResult& result) {
  if (m_dispatch) m_dispatch->OnAddCompanyResult(result.ok, result.items);
  if (result.context == 0) return;
  // As with the search, a nonzero context finds the chat window that wanted the company added.
  HWND window = TakeChatRequester(result.context);
  if (m_chatList && window) m_chatList->OnAddCompanyResult(result.ok, result.items, window);
}
