// The hand-over of a customer session from one agent to a colleague: the request between the two
// agents, the answer, the target agent's switch request to the customer and the customer's
// answers, and the chat history of a web visitor forwarded to the colleague.
//
// Three streams take part: the source agent's to the customer, the one between the agents (a unit
// whose party is the colleague, holding the operation record) and the target agent's new one to
// the customer (a unit that holds the record it was connected with). Messages of a hand-over are
// taken only on the stream they belong to: a customer cannot ask for or answer a hand-over, and
// an answer is taken only where a request went out.
#include <cstdio>

#include "foundation/CZTChatFont.h"
#include "foundation/CZTLanguage.h"
#include "foundation/string_helpers.h"
#include "foundation/time_helpers.h"
#include "session/CZTContainer.h"
#include "session/CZTSupportUnit.h"
#include "session/unit_items.h"
#include "session/ZTServerClock.h"
#include "transport/ZTKeyValueMessage.h"


using unit_items::Clean;
using unit_items::Item;
using unit_items::Sep;

// Answers and notices that belong to a customer's stream. The table does not check this; each
// handler itself turns away a colleague's unit.
const CZTSupportUnit::Command CZTSupportUnit::kHandOverSessionCommands[] = {
    {L"accept_switch_support", &CZTSupportUnit::OnAcceptSwitchSupport},
    {L"refuse_switch_support", &CZTSupportUnit::OnRefuseSwitchSupport},
    {L"switch_support_no_unit", &CZTSupportUnit::OnSwitchSupportNoUnit},
    {L"switch_support_notify", &CZTSupportUnit::OnSwitchSupportNotify},
    {nullptr, nullptr},
};

// The request and answer between two agents. Both handlers accept them only on a unit whose party
// is a colleague.
const CZTSupportUnit::Command CZTSupportUnit::kHandOverServiceCommands[] = {
    {L"ask_switch_support", &CZTSupportUnit::OnAskSwitchSupport},
    {L"reply_switch_support", &CZTSupportUnit::OnReplySwitchSupport},
    {nullptr, nullptr},
};

// Gives null when there is no chat window or when it is of another kind, so callers test the
// result before use.
CZTSupportChatDlgInterface* CZTSupportUnit::SupportChat() const {
  return dynamic_cast<CZTSupportChatDlgInterface*>(m_chatDialog);
}

void CZTSupportUnit::StatusText(const wchar_t* key, const wchar_t* defaultText) {
  if (m_chatDialog) m_chatDialog->ShowStatusMessage(Text(key, defaultText), 3, false);
}

// Runs on the customer's unit and only collects the record; no message leaves here. The selection
// dialog receives the record, and AskSwitchSupport later sends one from the colleague's unit.
void CZTSupportUnit::SwitchToColleague(const std::wstring& target) {
  if (IsColleague()) {
    Log(L"hand-over asked on a colleague's session: ignored");
    return;
  }
  ZTOperateInfo record;
  // Type 1 follows the path in ReplySwitchSupport that connects to the customer; type 3 is handled
  // there as a web visitor.
  record.operate_type = 1;
  record.session_id = m_customerSessionId;
  record.source_support_unique_id = m_ownProfile ? m_ownProfile->GetAccount() : std::wstring();
  record.user_unique_id = m_peer.GetAccount();
  record.proxy_unique_id = AnsiToWide(m_proxyId);
  // SendSwitchRequest returns this number to the customer as source_socket_index, beside the
  // source agent's id.
  record.socket_index = m_chatIndex;
  record.user_title = m_peer.GetDisplayName();
  record.service_id = m_peer.m_serviceId;
  record.ticket_id = m_connectUserInfo.ticketId;
  // SendWebChatHistory uses the time in its unit's record as the lower limit of the history it
  // forwards.
  record.time = LocalDateValueNow();
  Log(L"switch " + record.user_unique_id + L" to colleague " + target);
  if (m_supportCallback) m_supportCallback->ShowSelectSupportDlg(target, record);
}

// Needs both the record and a colleague as the party. ToItems appends the record to the text,
// behind the title and the time.
void CZTSupportUnit::AskSwitchSupport() {
  if (!m_operateInfo || !IsColleague()) {
    Log(L"ask switch support without a hand-over record to a colleague: not sent");
    return;
  }
  std::wstring text = L"header:ask_switch_support" + Sep() + L"user_title:" + Clean(m_operateInfo->user_title) +
                      Sep() + L"date_time:" + GetNowText();
  m_operateInfo->ToItems(text);
  SendText(text);
}

void CZTSupportUnit::OnAskSwitchSupport(const Items& items, const std::string*) {
  if (!m_supportCallback) return;
  // Only a colleague hands a customer over; a customer's program has no say in it.
  if (!IsColleague()) {
    Log(L"ask_switch_support from a customer: ignored");
    return;
  }
  // The record is built from what the colleague sent, and nothing is registered or shown unless it
  // can be read completely.
  ZTOperateInfo record;
  if (!record.FromItems(items)) {
    Log(L"ask_switch_support with an unreadable operation record: ignored");
    return;
  }
  // The callback keeps the list of requests and returns false for a known one, so a repeated
  // message does not bring up a second prompt.
  if (!m_supportCallback->AddContinueServiceRequest(m_peerId, record, Item(items, L"date_time"))) {
    Log(L"hand-over request of " + record.user_unique_id + L" already known: not shown again");
    return;
  }
  // The window is optional: without it the request is still registered by the call above.
  if (CZTSupportChatDlgInterface* chat = SupportChat())
    chat->OnAskContinueService(m_peer.GetAccount(), Item(items, L"user_title"), record, Item(items, L"date_time"));
}

// Sends the answer with the record repeated in it, as OnReplySwitchSupport matches the customer by
// that record. Only an acceptance goes on to take over the customer.
void CZTSupportUnit::ReplySwitchSupport(bool accept, const ZTOperateInfo& record) {
  if (!IsColleague()) {
    Log(L"hand-over answer on a customer's session: not sent");
    return;
  }
  std::wstring text = L"header:reply_switch_support" + Sep() + L"accept:" + (accept ? L"1" : L"0");
  record.ToItems(text);
  SendText(text);
  if (!accept) return;
  // A web visitor is taken over by id and title alone, so this path returns before any connection
  // to the customer is made.
  if (record.operate_type == 3) {
    if (m_supportCallback) m_supportCallback->TakeOverWebVisitor(record.user_unique_id, record.user_title);
    return;
  }
  if (!m_supportCallback) return;
  // The record travels with the new connection, as the customer's later answers are ignored on a
  // unit without one. The colleague has already been sent the acceptance when this fails.
  if (!m_supportCallback->ConnectForHandOver(record.user_unique_id, record.proxy_unique_id, record)) {
    Log(L"hand-over of " + record.user_unique_id + L": the customer could not be connected");
    return;
  }
  // Shown only once the connect call has succeeded, so a failed one leaves no waiting window
  // behind.
  m_supportCallback->ShowSwitchWaitDlg();
}

void CZTSupportUnit::OnReplySwitchSupport(const Items& items, const std::string*) {
  // An answer counts only on the unit that asked, and for the customer it asked about.
  if (!m_operateInfo || !IsColleague()) {
    Log(L"reply_switch_support without a hand-over request: ignored");
    return;
  }
  ZTOperateInfo record;
  // The answer must name the customer this unit asked about; an answer for someone else would
  // otherwise be shown as the result of this request.
  if (!record.FromItems(items) || record.user_unique_id != m_operateInfo->user_unique_id) {
    Log(L"reply_switch_support for another customer or with an unreadable record: ignored");
    return;
  }
  const bool accepted = Item(items, L"accept") == L"1";
  if (record.operate_type == 3) SendWebChatHistory(*m_operateInfo);
  if (CZTSupportChatDlgInterface* chat = SupportChat())
    chat->OnContinueServiceReply(accepted, m_peer.GetAccount(), m_peer.GetDisplayName(), record);
}

// Turns the stored rows into message lines and puts them in m_webChatQueue. SendNextWebChatLine
// then takes them off one at a time, so a long history does not go out in one burst.
void CZTSupportUnit::SendWebChatHistory(const ZTOperateInfo& record) {
  CZTChatRecord* database = m_hub ? m_hub->GetChatRecord() : nullptr;
  if (!database || !m_ownProfile) {
    Log(L"web chat history not sent: no chat records");
    return;
  }
  std::vector<ZTChatRecordRow> rows;
  std::wstring error;
  const double since = m_operateInfo ? m_operateInfo->time : 0;
  if (!database->QueryNewerThan(m_ownProfile->GetAccount(), record.user_unique_id, since, rows, error)) {
    Log(L"web chat history not sent: " + error);
    return;
  }
  const std::wstring visitor = Clean(record.user_unique_id);
  for (const ZTChatRecordRow& row : rows) {
    // Other row types are left out. Type 0 in particular is used below for the closing line.
    if (row.type != 1 && row.type != 2) continue;
    std::vector<ZTChatImage> pictures;
    CZTChatRecord::ParseAttachment(row.attachment, pictures);
    std::wstring pictureItems;
    for (size_t i = 0; i < pictures.size(); ++i) {
      const std::wstring n = std::to_wstring(i);
      // Each picture is offered before the line naming it is queued. Its items carry the index, so
      // the first picture gives image0, image_pos0 and image_type0.
      OfferPicture(true, Clean(pictures[i].m_fileName));
      pictureItems += L"image" + n + L":" + Clean(pictures[i].m_fileName) + Sep() + L"image_pos" + n + L":" +
                      std::to_wstring(pictures[i].m_position) + Sep() + L"image_type" + n + L":" +
                      std::to_wstring(pictures[i].m_kind) + Sep();
    }
    // The loop leaves a separator after the last picture. Dropping one character relies on Sep()
    // being a single character.
    if (!pictureItems.empty()) pictureItems.pop_back();
    std::wstring text = L"header:webchat_record";
    if (row.type == 1) {
      text += Sep() + L"remote_title:" + Clean(record.user_title) + Sep() + L"remote_unique_id:" +
              m_ownProfile->GetAccount();
    } else {
      text += Sep() + L"remote_title:" + Clean(m_ownProfile->GetDisplayName()) + Sep() + L"remote_unique_id:" +
              Clean(record.source_support_unique_id);
    }
    wchar_t time[64];
    // Written with six decimals, so a time of 45000.5 becomes "45000.500000".
    swprintf(time, 64, L"%f", row.time);
    text += Sep() + L"type:" + std::to_wstring(row.type) + Sep() + L"time:" + time + Sep() + L"text:" + Clean(row.text);
    if (!row.font.empty()) {
      CZTChatFont font;
      font.FromShortText(row.font);
      font.AppendItems(text);
    }
    if (!pictureItems.empty()) text += Sep() + pictureItems;
    text += Sep() + L"webchat_id:" + visitor;
    m_webChatQueue.push_back(std::move(text));
  }
  // Queued after the rows, and also when no row was found, so the colleague gets a closing line
  // for this visitor either way.
  m_webChatQueue.push_back(L"header:webchat_record" + Sep() + L"type:0" + Sep() + L"webchat_id:" + visitor);
  // One line now, then one each pace interval, so the colleague's program keeps up while this
  // agent's windows go on.
  if (!m_webChatPacing) SendNextWebChatLine();
}

// Sends the front line and keeps the timer in step with the queue. With three lines, the first
// call sends one and starts the timer, the second sends one, and the third sends the last and
// stops it.
void CZTSupportUnit::SendNextWebChatLine() {
  // A call that finds the queue empty sends nothing and only makes sure the timer is off.
  if (m_webChatQueue.empty()) {
    if (m_webChatPacing) Clock().StopTimer(m_windowHandle, kWebChatPaceTimerId);
    m_webChatPacing = false;
    return;
  }
  // Moved out before pop_front, which destroys the queue's own element.
  const std::wstring text = std::move(m_webChatQueue.front());
  m_webChatQueue.pop_front();
  if (!m_webChatQueue.empty() && !m_webChatPacing) {
    m_webChatPacing = Clock().StartTimer(m_windowHandle, kWebChatPaceTimerId, kWebChatPaceMs) != 0;
    if (!m_webChatPacing) Log(L"web chat history: no pace timer, " + std::to_wstring(m_webChatQueue.size()) +
                              L" lines left unsent");
  } else if (m_webChatQueue.empty() && m_webChatPacing) {
    // Stopped together with the last line, which spares one idle tick.
    Clock().StopTimer(m_windowHandle, kWebChatPaceTimerId);
    m_webChatPacing = false;
  }
  // Sent last, when the queue and the timer flag already agree with each other.
  SendText(text);
}

// Requires m_operateInfo to be set. OwnProfileItems is joined on directly, so it has to bring its
// own leading separator.
void CZTSupportUnit::SendSwitchRequest() {
  std::wstring text = L"header:switch_support?" + Sep() + L"source_support_unique_id:" +
                      Clean(m_operateInfo->source_support_unique_id) + Sep() + L"source_socket_index:" +
                      std::to_wstring(m_operateInfo->socket_index);
  SendText(text + OwnProfileItems());
}

// Runs on the target agent's unit once the customer agrees. The record shows that a switch was
// asked for; without it the answer is ignored.
void CZTSupportUnit::OnAcceptSwitchSupport(const Items& items, const std::string*) {
  if (!m_operateInfo || IsColleague()) {
    Log(L"accept_switch_support without a switch request: ignored");
    return;
  }
  if (IgnoredWhileServing(L"accept_switch_support")) return;
  // The peer's data is taken from the answer before the chat window opens, so the window starts
  // with it.
  ReadPeer(items);
  if (m_supportCallback)
    m_supportCallback->ShowSwitchSucceeded(
        CZTLanguage::GetInstance().GetText(L"SupportContainer", L"switch_ok", L"转接成功！"));
  OpenChatWindow(false);
  StatusText(L"start_change_service", L"开始转接服务");
  if (m_unitCallback && m_supportCallback) {
    // Passes on the record this unit was connected with, which names the source agent and the
    // customer.
    m_supportCallback->SendSwitchSupportOk(*m_operateInfo);
    m_supportCallback->OnSwitchAccepted();
  }
}

void CZTSupportUnit::OnRefuseSwitchSupport(const Items& items, const std::string*) {
  if (!m_operateInfo || IsColleague()) {
    Log(L"refuse_switch_support without a switch request: ignored");
    return;
  }
  // The tip comes before TryDelete, as the unit's session ends there.
  Tip(Item(items, L"user_title") + Text(L"not_agree_change_service", L" 不同意转接服务"));
  TryDelete(false);
}

// Ends like a refusal but with its own text, for a customer whose old session has gone and cannot
// be handed over.
void CZTSupportUnit::OnSwitchSupportNoUnit(const Items& items, const std::string*) {
  if (!m_operateInfo || IsColleague()) {
    Log(L"switch_support_no_unit without a switch request: ignored");
    return;
  }
  Tip(Item(items, L"user_title") + Text(L"cannot_through_connect", L" 断开或者服务已结束，不能转接"));
  TryDelete(false);
}

void CZTSupportUnit::OnSwitchSupportNotify(const Items& items, const std::string*) {
  if (IsColleague()) {
    Log(L"switch_support_notify from a colleague: ignored");
    return;
  }
  CZTSupportChatDlgInterface* chat = SupportChat();
  // Disabled for either answer, before the result is looked at.
  if (chat) chat->DisableSwitchButton();
  // Only "1" counts as agreement. With any other value the status line reports a refusal and no
  // closing timer starts, so this session stays open.
  if (Item(items, L"accept") == L"1") {
    StatusText(L"already_through_connect",
               L"当前服务已转接给新客服，（本窗口将于5秒后自动关闭，现在您已经不可以再与客户对话）");
    if (chat) chat->StartHandOverCloseTimer();
    return;
  }
  StatusText(L"not_agree_through_connect", L" 不同意转接服务");
}

void CZTSupportUnit::CloseAfterHandOver() { TryDelete(false); }

void CZTSupportUnit::OnWebChatRecord(const Items& items) {
  if (m_supportCallback) m_supportCallback->OnWebChatRecord(items);
}
