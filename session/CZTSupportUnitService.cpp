// The service part of a support session: remote control asked for by the customer's user or
// started by the agent, free and paid services, charges and deposits, the end of the service,
// and the embedded viewer's commands for its session.
#include <cstdlib>
#include <cwchar>

#include "foundation/CZTLanguage.h"
#include "foundation/string_helpers.h"
#include "session/CZTContainer.h"
#include "session/CZTSupportUnit.h"
#include "transport/CZTJingleSocketByVnc.h"
#include "transport/ZTKeyValueMessage.h"

namespace {

// Customer messages arrive as header and items, reach a handler through the command table, and end
// in window updates, a remote view or an outgoing text. An agent's request first records what was
// asked (service kind, charge, deposit or end of service) and then sends its text. The reply
// handlers pass that record to Answers, which drops replies nobody asked for. Accepted services
// set the service id and open the remote view, while both ways of ending a service meet in
// EndService. Outgoing texts with fields are built as name:value pairs joined by Sep(), their free
// text passed through Clean.
const std::wstring& Sep() { return GetItemSeparator(); }

// A missing key and an empty value look the same to the caller, so handlers that need a certain
// value compare with it instead of testing for presence.
std::wstring Item(const CZTUnit::Items& items, const std::wstring& key) {
  auto it = items.find(key);
  return it == items.end() ? std::wstring() : it->second;
}

// Fields are joined with Sep(), so a separator left inside a value would be read as the start of
// another field.
std::wstring Clean(const std::wstring& text) { return ZTKeyValueMessage::WithoutSeparator(text); }

// Two money figures as the agent and the customer wrote them: the same amount, whatever the
// notation ("10", "10.00").
bool SameAmount(const std::wstring& a, const std::wstring& b) {
  // Equal texts match even when they are no numbers, two empty ones included.
  if (a == b) return true;
  wchar_t* endA = nullptr;
  wchar_t* endB = nullptr;
  const double x = std::wcstod(a.c_str(), &endA);
  const double y = std::wcstod(b.c_str(), &endB);
  // Both texts must be numbers to their last character: "10x" stops at x and does not match. An
  // empty text needs its own test, because wcstod reads it as 0 with nothing left over and it
  // would equal "0.00".
  if (a.empty() || b.empty() || *endA != L'\0' || *endB != L'\0') return false;
  const double difference = x > y ? x - y : y - x;
  // Half of the second decimal absorbs the rounding of doubles: "10" and "10.00" differ by 0 and
  // match, "10.00" and "10.01" differ by about 0.01 and do not.
  return difference < 0.005;
}

}  // namespace

// Pairs the header of a customer's message with its handler. The null pair marks the end, so new
// commands belong above it.
const CZTSupportUnit::Command CZTSupportUnit::kServiceCommands[] = {
    {L"remote?", &CZTSupportUnit::OnRemoteRequest},
    {L"accept_free_service", &CZTSupportUnit::OnAcceptFreeService},
    {L"refuse_free_service", &CZTSupportUnit::OnRefuseFreeService},
    {L"pay_service_ok", &CZTSupportUnit::OnPayServiceOk},
    {L"pay_service_fail", &CZTSupportUnit::OnPayServiceFail},
    {L"reply_pay_ok", &CZTSupportUnit::OnReplyPayOk},
    {L"reply_pay_refuse", &CZTSupportUnit::OnReplyPayRefuse},
    {L"pay_deposit_ok", &CZTSupportUnit::OnPayDepositOk},
    {L"pay_deposit_fail", &CZTSupportUnit::OnPayDepositFail},
    {L"refuse_end_service", &CZTSupportUnit::OnRefuseEndService},
    {L"accept_end_service", &CZTSupportUnit::OnEndServiceAnswer},
    {L"end_service", &CZTSupportUnit::OnEndServiceByCustomer},
    {nullptr, nullptr},
};

// Logs before looking for the hub, so the text is kept even when no message box can be shown.
void CZTSupportUnit::Notice(const std::wstring& text) {
  Log(L"notice: " + text);
  if (!m_hub || !m_hub->GetSessionWindows()) return;
  m_hub->GetSessionWindows()->CreateMessageBox(true, text, L"", 0, 0, -1, nullptr, GetChatDialogWindow());
}

// Without a chat window the text is dropped and, unlike in Notice, not logged.
void CZTSupportUnit::ShowStatus(const std::wstring& text) {
  if (m_chatDialog) m_chatDialog->ShowStatusMessage(text, 3, false);
}

// Tests only whether a reply is expected. It does not clear the caller's record, so each handler
// has to do that itself once the reply is taken; header serves the log alone.
bool CZTSupportUnit::Answers(bool waiting, const wchar_t* header) {
  if (waiting && m_sessionOpen) return true;
  Log(std::wstring(header) + L" answers nothing the agent asked: ignored");
  return false;
}

bool CZTSupportUnit::PeerProgramBelow5020() const {
  return !m_peerProgramVersion.empty() && CompareProgramVersions(m_peerProgramVersion, L"5.0.2.0") < 0;
}

// Remote control ---------------------------------------------------------------------------

void CZTSupportUnit::OnRemoteRequest(const Items&, const std::string*) {
  if (!m_sessionOpen) {
    // Before the session opened the agent has nothing to agree to.
    Log(L"remote? before the session opened: ignored");
    return;
  }
  Log(L"remote control asked for by " + m_peer.GetDisplayName());
  // The agent's answer comes back through OnMessageBoxResult under kRemoteRequestBox.
  ShowMessageBox(kRemoteRequestBox, m_peer.GetDisplayName() + Text(L"ask_remote", L" 请求远程，是否同意?"), 1);
}

void CZTSupportUnit::OnMessageBoxResult(int callerId, bool ok) {
  switch (callerId) {
    case kRemoteRequestBox:
      // Only this box acts on a "no", because the customer's program is waiting for an answer; the
      // other boxes simply leave things as they are.
      if (!ok) {
        SendText(L"header:refuse_remote");
        return;
      }
      if (!StartRemote()) Log(L"the remote view asked for could not be opened");
      return;
    case kDeleteBox:
      if (ok) TryDelete(false);
      return;
    case kCloseChatBox:
      if (ok && m_chatDialog) m_chatDialog->Close();
      return;
    default:
      return;
  }
}

bool CZTSupportUnit::StartRemote() { return OpenVncSocket(); }

void CZTSupportUnit::StopRemote() { CloseVncSocket(L"Chat Dlg Stop Remote"); }

// Closing the notice gives up the remote view just as StopRemote does; only the logged reason
// differs in its text.
void CZTSupportUnit::OnRemoteNotifyClose() { CloseVncSocket(L"Remote Notify Dlg Close"); }

void CZTSupportUnit::OnVncSocketOpened() {
  CZTUnit::OnVncSocketOpened();
  if (m_remoteNotify)
    m_remoteNotify->ShowMessage(Text(L"session_connected", L"连接已建立，正初始化会话，请稍候..."));
}

void CZTSupportUnit::OnVncSocketClosed() {
  CZTUnit::OnVncSocketClosed();
  if (m_remoteNotify) m_remoteNotify->HideAway();
  // A session without chat ends with its remote view.
  if (!m_peer.showchat) SendText(L"header:disconnect");
}

// Three commands are handled on the agent's side. Any other name goes to the customer as a
// "command" message, with a param field only when there is data.
void CZTSupportUnit::OnViewerCommand(const std::wstring& command, const std::wstring& data) {
  if (command == L"chat_window") {
    if (m_chatDialog && !IsSdkMode()) m_chatDialog->ShowFromViewer();
    return;
  }
  if (command == L"transfer_file") {
    // Paths each end with a line feed; what follows the last one is no whole path.
    std::vector<std::wstring> paths;
    size_t from = 0;
    for (size_t end = data.find(L'\n'); end != std::wstring::npos; end = data.find(L'\n', from)) {
      // For "a.txt", line feed, "b.txt", line feed, "c", the loop cuts at 5 and 11 and leaves from
      // at 12, so "c" is dropped. Two line feeds in a row give end equal to from, and the empty
      // path is skipped.
      if (end > from) paths.push_back(data.substr(from, end - from));
      from = end + 1;
    }
    if (!paths.empty()) SendDroppedFiles(paths);
    return;
  }
  if (command == L"remote_show") {
    Log(L"Recv remote_show, shuold hide remote notify window");
    if (m_chatDialog) m_chatDialog->OnRemoteShown();
    if (m_remoteNotify) {
      m_remoteNotify->HideAway();
      Log(L"remote notify window hided by remote_show");
    }
    return;
  }
  std::wstring text = L"header:command" + Sep() + L"name:" + Clean(command);
  if (!data.empty()) text += Sep() + L"param:" + Clean(data);
  SendText(text);
}

// Services -----------------------------------------------------------------------------------

void CZTSupportUnit::RequestService(const ZTServiceChargeInfo& item) {
  // Either figure alone makes the service a paid one: price 0 with count 1 is paid, price 0 with
  // count 0 is free.
  if (item.price > 0 || item.count > 0) {
    if (PeerProgramBelow5020())
      ShowStatus(Text(L"ClipBoardTip", L"对方客户端版本低于5.0.2.0,可能导致远程剪切板功能不可用,建议提示对方升级"));
    // One field holds the kind asked for last, so a new request replaces the earlier one: after a
    // paid request, a late accept_free_service is ignored.
    m_serviceAsked = ServiceAsked::kPaid;
    // The price travels as priceText, while the choice above uses the numeric price; the two have
    // to agree in the item.
    SendText(L"header:pay_service?" + Sep() + L"id:" + Clean(item.id) + Sep() + L"price:" + Clean(item.priceText) +
             Sep() + L"count:" + std::to_wstring(item.count) + Sep() + L"name:" + Clean(item.name) + Sep() +
             L"bDeuctFeeSuccess:" + (item.deductSuccess ? L"1" : L"0") + Sep() + L"remain_service_charge:" +
             Clean(item.remainServiceCharge) + Sep() + L"error_type:" + std::to_wstring(item.errorType));
    return;
  }
  m_serviceAsked = ServiceAsked::kFree;
  SendText(L"header:free_service?" + Sep() + L"id:" + Clean(item.id) + Sep() + L"name:" + Clean(item.name) + Sep() +
           L"type:" + Clean(item.type));
  if (m_remoteNotify) m_remoteNotify->ShowMessage(Text(L"session_wait_accept", L"正在等待用户接受，请稍候..."));
}

// The service id is set before the view opens, so it is in place from the start. Failure is not
// reported to the caller, which is why OnPayServiceOk, needing the result, opens the view itself.
void CZTSupportUnit::OpenRemoteForService(const Items& items) {
  m_peer.m_serviceId = Item(items, L"id");
  if (OpenVncSocket() && m_remoteNotify)
    m_remoteNotify->ShowMessage(Text(L"wait_remote_opem", L"正在建立连接，请稍后..."));
}

void CZTSupportUnit::OnAcceptFreeService(const Items& items, const std::string*) {
  if (!Answers(m_serviceAsked == ServiceAsked::kFree, L"accept_free_service")) return;
  // Cleared before anything is opened, so a repeated accept finds nothing waiting and cannot start
  // a second view.
  m_serviceAsked = ServiceAsked::kNone;
  if (m_chatDialog && PeerProgramBelow5020())
    ShowStatus(Text(L"ClipBoardTip", L"对方客户端版本低于5.0.2.0,可能导致远程剪切板功能不可用,建议提示对方升级"));
  // With both windows present, the visible notice decides whether the view still opens. If either
  // is missing, the code below opens the view without touching the windows.
  if (m_remoteNotify && m_chatDialog) {
    if (!m_remoteNotify->IsVisible()) {
      // The agent closed the notice meanwhile: only the buttons follow.
      m_chatDialog->OnRemoteNotifyClosed();
      return;
    }
    m_chatDialog->OnServiceStarted(false);
    m_chatDialog->SetHeadRemote(true);
    OpenRemoteForService(items);
    return;
  }
  m_peer.m_serviceId = Item(items, L"id");
  if (!OpenVncSocket()) Log(L"the remote view of the accepted service could not be opened");
}

void CZTSupportUnit::OnRefuseFreeService(const Items& items, const std::string*) {
  if (!Answers(m_serviceAsked == ServiceAsked::kFree, L"refuse_free_service")) return;
  // Clearing the record makes a later accept of the refused service count as unasked; the agent
  // has to send a new request.
  m_serviceAsked = ServiceAsked::kNone;
  if (m_chatDialog) m_chatDialog->OnServiceClosed();
  Notice(m_peer.GetDisplayName() + Text(L"refuse_remote1", L" 拒绝了您的 ") + Item(items, L"name") +
         Text(L"refuse_remote2", L" 远程服务请求"));
}

void CZTSupportUnit::OnPayServiceOk(const Items& items, const std::string*) {
  if (!Answers(m_serviceAsked == ServiceAsked::kPaid, L"pay_service_ok")) return;
  m_serviceAsked = ServiceAsked::kNone;
  if (m_chatDialog) {
    m_chatDialog->OnServiceStarted(false);
    ShowStatus(Text(L"pay_ok", L"服务费收取成功！请您继续服务。"));
    // Only an explicit "0" updates the remaining charge shown. A reply without online_pay yields
    // an empty text and leaves the figure alone.
    if (Item(items, L"online_pay") == L"0") m_chatDialog->SetRemainServiceCharge(Item(items, L"remain_service_charge"));
  }
  m_peer.m_serviceId = Item(items, L"id");
  if (OpenVncSocket()) {
    if (m_remoteNotify) m_remoteNotify->ShowMessage(Text(L"wait_remote_opem", L"正在建立连接，请稍后..."));
    return;
  }
  // The customer paid: a remote view that cannot start must not go unnoticed.
  Log(L"the remote view of the paid service could not be opened");
  Notice(Text(L"pay_remote_fail", L"服务费已收取，但远程连接未能建立，请稍后重新发起远程"));
}

void CZTSupportUnit::OnPayServiceFail(const Items& items, const std::string*) {
  if (!Answers(m_serviceAsked == ServiceAsked::kPaid, L"pay_service_fail")) return;
  // The paid request is over at this point, so trying again goes through RequestService, which
  // sets the record anew.
  m_serviceAsked = ServiceAsked::kNone;
  Notice(m_peer.GetDisplayName() + Text(L"pay_fail1", L" 支付 ") + Item(items, L"name") +
         Text(L"pay_fail2", L" 失败，请重发支付请求或进行免费服务"));
}

// Charges and deposits -------------------------------------------------------------------------

void CZTSupportUnit::AskPay(const ZTChargeItem& item) {
  // Keeps a copy of the whole item, because the price deducted later is taken from here and not
  // from the reply. Only one charge is open at a time; a second call replaces the first.
  m_pendingCharge = std::make_unique<ZTChargeItem>(item);
  SendText(L"header:ask_pay?" + Sep() + L"name:" + Clean(item.name) + Sep() + L"price:" + Clean(item.price) + Sep() +
           L"remain_service_charge:" + Clean(item.remainServiceCharge));
}

void CZTSupportUnit::OnReplyPayOk(const Items& items, const std::string*) {
  if (!Answers(m_pendingCharge != nullptr, L"reply_pay_ok")) return;
  // Moving the charge out leaves m_pendingCharge null, so a second reply_pay_ok fails in Answers
  // and the fee is not deducted twice.
  const std::unique_ptr<ZTChargeItem> charge = std::move(m_pendingCharge);
  const std::wstring theirs = Item(items, L"price");
  // A differing price is logged but changes nothing: if 10.00 was asked and the reply says 1,
  // 10.00 is still deducted.
  if (!SameAmount(theirs, charge->price))
    Log(L"reply_pay_ok names the price \"" + theirs + L"\", the charge asked for " + charge->price + L": " +
        charge->price + L" is deducted");
  // The agent's login name and company id come from this profile, so nothing can be deducted
  // without it.
  if (!m_ownProfile) return;
  DeductFee(m_ownProfile->login_name, m_peer.chat_id, m_ownProfile->company_id, AnsiToWide(m_peerId), charge->price);
}

void CZTSupportUnit::OnReplyPayRefuse(const Items&, const std::string*) {
  if (!Answers(m_pendingCharge != nullptr, L"reply_pay_refuse")) return;
  m_pendingCharge.reset();
  Notice(L"客户拒绝了本次付费请求");
}

// Only the sum is remembered; money and quantity are passed on without being checked against it.
// The separate flag says whether a deposit is open, since the sum is a text that may be empty.
void CZTSupportUnit::SendPayDeposit(const std::wstring& money, const std::wstring& quantity, const std::wstring& sum) {
  m_pendingDepositSum = sum;
  m_depositPending = true;
  SendText(L"header:pay_deposit?" + Sep() + L"money:" + Clean(money) + Sep() + L"quan:" + Clean(quantity) + Sep() +
           L"sum:" + Clean(sum));
}

void CZTSupportUnit::OnPayDepositOk(const Items& items, const std::string*) {
  if (!Answers(m_depositPending, L"pay_deposit_ok")) return;
  m_depositPending = false;
  const std::wstring theirs = Item(items, L"sum_deposit");
  if (!SameAmount(theirs, m_pendingDepositSum))
    Log(L"pay_deposit_ok names the sum \"" + theirs + L"\", the deposit asked for " + m_pendingDepositSum + L": " +
        m_pendingDepositSum + L" is added");
  // Adds the sum the agent asked for, whatever the reply names, so the customer's message cannot
  // change the figure.
  if (m_chatDialog) m_chatDialog->AddServiceCharge(m_pendingDepositSum);
  Notice(L"客户充值成功，您可以继续扣费");
}

void CZTSupportUnit::OnPayDepositFail(const Items&, const std::string*) {
  if (!Answers(m_depositPending, L"pay_deposit_fail")) return;
  // The old sum may stay behind: it is read only while the flag is set, and SendPayDeposit
  // overwrites it first.
  m_depositPending = false;
  Notice(L"客户充值失败，请重新发送支付请求");
}

// End of service -------------------------------------------------------------------------------

void CZTSupportUnit::SendEndService() {
  // Without this mark both possible answers, refuse_end_service and accept_end_service, would be
  // ignored.
  m_endServiceAsked = true;
  SendText(L"header:end_service?");
}

void CZTSupportUnit::OnRefuseEndService(const Items&, const std::string*) {
  if (!Answers(m_endServiceAsked, L"refuse_end_service")) return;
  m_endServiceAsked = false;
  // The service goes on, so the chat window is told it is running; true sets this apart from the
  // calls at a new start, which pass false.
  if (m_chatDialog) m_chatDialog->OnServiceStarted(true);
  Notice(m_peer.GetDisplayName() + Text(L"not_agree_finish_remote", L" 不同意结束远程服务"));
}

void CZTSupportUnit::OnEndServiceAnswer(const Items&, const std::string*) {
  if (!Answers(m_endServiceAsked, L"accept_end_service")) return;
  EndService(L"accept_end_service", L"agree_finish_service1", L" 同意结束远程服务");
}

// The customer may end the service unasked, so this does not go through Answers as the reply to
// the agent's question does.
void CZTSupportUnit::OnEndServiceByCustomer(const Items&, const std::string*) {
  EndService(L"end_service", L"agree_finish_service2", L" 结束了远程服务");
}

// The header only completes the closing reason, as in "Stop by msg - end_service"; key and
// defaultText choose the sentence after the customer's name.
void CZTSupportUnit::EndService(const wchar_t* header, const wchar_t* key, const wchar_t* defaultText) {
  if (m_vncSocket) CloseVncSocket(std::wstring(L"Stop by msg - ") + header);
  Notice(m_peer.GetDisplayName() + Text(key, defaultText));
  // Stays last: the notice above still reads the unit's members, and this call may end the unit.
  // New steps that use the unit belong before it.
  TryDelete(false);
}
