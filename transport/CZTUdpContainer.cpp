/*
 * Exchanges small key-value commands with other agents and with customers as datagrams, and turns
 * what arrives into calls on the owner's callback. PushReceived queues datagrams under a lock and
 * posts one OnDataReady. ProcessReceived then takes the queue on the owner's thread and passes
 * each datagram through HandleDatagram to a row of the command table. A reliable message carries a
 * sequence number and stays in m_pending until the matching reply arrives or OnTimer has sent it
 * often enough. OnTimer is also the clock for the checks, the time-outs of silent peers and the
 * memory of handled numbers. Once Uninit has run, nothing more is queued, handled or sent through
 * Send.
 */
#include "transport/CZTUdpContainer.h"

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"
#include "platform/base/utf.h"
#include "transport/CZTSocketContainer.h"

namespace {

// A resent copy is recognised by the sequence numbers of the last messages of each peer.
constexpr size_t kSeenSequencesPerPeer = 64;
// Counted in OnTimer calls since the peer's last numbered request. With the last one at tick 100
// the entry is kept through tick 130 and goes at tick 131.
constexpr uint64_t kSeenForgetTicks = 30;
// Bounds m_seen. A new peer beyond it is still served, but its numbers are not recorded, so
// IsDuplicate reports each of its copies as new.
constexpr size_t kMaxTrackedPeers = 4096;
// Bad datagrams are logged, but a flood of them must not flood the log.
constexpr uint64_t kDroppedLogsInFull = 20;
// After the first 20 drops only multiples are logged: 1000, 2000 and so on.
constexpr uint64_t kDroppedLogEvery = 1000;
constexpr size_t kAccountIdLength = 9;
// The "seq:" item a reliable message gets: a separator, 4 characters and up to 10 digits.
constexpr size_t kSeqItemRoomBytes = 2 * 15;

void UdpLog(const std::wstring& text) { WriteLog(text, L"udp"); }

// Ids come from callers and peers: keep them printable in the log.
std::wstring IdText(const std::string& id) {
  // One character out for each byte in, so the length stays readable; a line break in an id
  // becomes '?' and cannot split the log line.
  std::wstring out;
  for (unsigned char c : id) out += (c >= 0x20 && c < 0x7f) ? static_cast<wchar_t>(c) : L'?';
  return out;
}

// The explicit ranges keep the test independent of the locale. An empty id fails on its length,
// which is why callers test an empty proxy (no proxy) separately.
bool IsAccountId(const std::string& id) {
  if (id.size() != kAccountIdLength) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

// Agents' accounts are "f" and eight digits.
bool IsAgentId(const std::string& id) {
  // The length is tested first, which makes id[0] and begin() + 1 valid. An id that passes here
  // also passes IsAccountId.
  return id.size() == kAccountIdLength && id[0] == 'f' &&
         std::all_of(id.begin() + 1, id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An id item of a message as a narrow id; empty when it is none.
std::string IdFromItem(const std::wstring& text) {
  std::string id;
  for (wchar_t c : text) {
    // Tested before the cast to char: cut to its low byte, U+0130 would become 0x30, the digit
    // '0', and a foreign text could turn into somebody's id.
    if (c > 0x7f) return std::string();
    id += static_cast<char>(c);
  }
  return IsAccountId(id) ? id : std::string();
}

std::wstring WideId(const std::string& id) { return std::wstring(id.begin(), id.end()); }

int NumberOr(const ZTKeyValueMessage& message, const wchar_t* key, int fallback) {
  long long value = 0;
  // The INT_MIN to INT_MAX range makes the cast lossless. A missing item, or one GetNumber
  // refuses, gives the fallback.
  return message.GetNumber(key, INT_MIN, INT_MAX, value) ? static_cast<int>(value) : fallback;
}

// The spellings peers use for the customer's ids of the bill messages.
std::wstring CustomerItem(const ZTKeyValueMessage& message) {
  // The senders in this class differ too: SendDealBill writes user_uniqueid and
  // SendCancelRemoteBill writes user_uniqueId, so the reader has to accept both.
  return message.GetAny({L"user_uniqueid", L"user_uniqueId", L"user_unique_id"});
}
std::wstring CustomerProxyItem(const ZTKeyValueMessage& message) {
  return message.GetAny({L"user_proxy_uniqueid", L"user_proxy_uniqueId", L"user_proxy_unique_id"});
}

// Only the exact text "1" makes a reply; with another value the message is handled as a request.
bool IsReply(const ZTKeyValueMessage& message) { return message.Get(L"reply") == L"1"; }

}  // namespace

// One received command: who may send it, whether we send it reliably ourselves (then its replies
// are the acknowledgements we wait for), whether it is answered even without a sequence number,
// the items of that answer, and what a request and a reply lead to.
struct CZTUdpContainer::Command {
  using Handler = void (*)(CZTUdpContainer& self, const std::string& peer, const std::string& proxy,
                           const ZTKeyValueMessage& message);
  using AnswerItems = void (*)(CZTUdpContainer& self, const ZTKeyValueMessage& request, ZTKeyValueMessage& answer);

  // The rows of kCommands are filled by position, so a field added or moved here has to be matched
  // in each row.
  const wchar_t* name;
  // Applies to requests and is judged by the form of the peer's id (IsAgentId), not by the peer
  // tables. HandleReply does not look at it.
  bool agentsOnly;
  // Has to agree with how the Send functions send the command. When set, HandleReply ignores a
  // reply that matches no entry in m_pending, so a command sent without a number would never get
  // its reply through.
  bool sentReliably;
  // The checks of SendChecks carry no number, for example, and still have to be answered.
  bool alwaysAnswered;
  // Null gives a bare answer with only "reply" and, if there was one, "seq". It runs before the
  // duplicate test, so for a resent copy it runs again and must not have effects that may happen
  // only once.
  AnswerItems answerItems;
  // Null means that a request is at most answered and otherwise ignored.
  Handler request;
  // Null means that a reply does no more than clear its entry in m_pending.
  Handler reply;
};

namespace {

using Self = CZTUdpContainer;
using Msg = ZTKeyValueMessage;
using Id = std::string;

}  // namespace

// Finds the row for a command by exact, case-sensitive name; nullptr when there is none. Requests
// and replies share the table. It is static, so a returned pointer stays valid, and it sits inside
// a member function so that its lambdas may use the private members.
const CZTUdpContainer::Command* CZTUdpContainer::FindCommand(const std::wstring& name) {
  static const Command kCommands[] = {
      {L"check", false, false, true,
       [](Self& self, const Msg&, Msg& answer) { self.AddStateItem(answer); },
       [](Self& self, const Id& peer, const Id&, const Msg& m) { self.OnCheck(peer, m); },
       [](Self& self, const Id& peer, const Id&, const Msg& m) { self.OnCheck(peer, m); }},
      {L"support_online", false, true, false, nullptr,
       [](Self& self, const Id& peer, const Id& proxy, const Msg& m) {
         // The agent is added before ReportState so that KindOf then finds it and its state is
         // stored. It is added as removable, so RemoveMarkedPeers takes it away again. If the
         // table is full it stays unknown, but ReportState still announces it as an agent by the
         // form of its id.
         if (self.KindOf(peer) == PeerKind::kUnknown && IsAgentId(peer)) self.AddSupportPeer(peer, proxy, false, true);
         self.ReportState(peer, self.KindOf(peer), NumberOr(m, L"state", 1), m);
       },
       nullptr},
      {L"user_online", false, false, false, nullptr,
       [](Self& self, const Id& peer, const Id&, const Msg& m) {
         // Unlike support_online, this adds nobody: an unknown customer is reported to the
         // callback but not kept. A missing state counts as 1.
         self.ReportState(peer, self.KindOf(peer), NumberOr(m, L"state", 1), m);
       },
       nullptr},
      {L"support_offline", false, false, false, nullptr,
       [](Self& self, const Id& peer, const Id&, const Msg&) { self.ReportOffline(peer); }, nullptr},
      {L"user_offline", false, false, false, nullptr,
       [](Self& self, const Id& peer, const Id&, const Msg&) { self.ReportOffline(peer); }, nullptr},
      {L"wait_info", false, false, false, nullptr,
       [](Self& self, const Id& peer, const Id& proxy, const Msg&) {
         int count = 0, maximum = 0;
         std::wstring tip;
         self.m_callback->OnWaitInfo(peer, count, maximum, tip);
         // The answer travels as a command of its own, waitinfo_from_support, and not as a reply
         // to wait_info. The "1" lets the receiver see that it asked for it.
         self.SendWaitInfo(peer, proxy, count, maximum, tip, L"1");
       },
       [](Self& self, const Id& peer, const Id&, const Msg& m) { self.m_callback->OnWaitInfoReply(peer, m); }},
      {L"wait_service", false, true, false, nullptr,
       [](Self& self, const Id& peer, const Id& proxy, const Msg& m) { self.OnJoinQueue(peer, proxy, m); },
       [](Self& self, const Id& peer, const Id&, const Msg& m) { self.m_callback->OnWaitServiceReply(peer, m); }},
      {L"user_join_queue", false, false, false, nullptr,
       [](Self& self, const Id& peer, const Id& proxy, const Msg& m) { self.OnJoinQueue(peer, proxy, m); },
       nullptr},
      {L"waitinfo_from_support", false, false, false, nullptr,
       [](Self& self, const Id& peer, const Id&, const Msg& m) {
         // The mark that SendWaitInfo sets when it answers wait_info, so the message takes the
         // same path as a reply to wait_info. With another value it is news about a place in the
         // queue.
         if (m.Get(L"version_low") == L"1") {
           self.m_callback->OnWaitInfoReply(peer, m);
           return;
         }
         self.m_callback->OnWaitInfoFromSupport(peer, NumberOr(m, L"wait_user_count", 0),
                                                m.Get(L"set_wait_count") == L"1", m.Get(L"max_wait_user_tip"),
                                                NumberOr(m, L"max_wait_user_count", 0));
       },
       nullptr},
      {L"begin_service", true, true, false, nullptr,
       [](Self& self, const Id& peer, const Id&, const Msg& m) {
         self.m_callback->OnBeginService(peer, m.Get(L"user_unique_id"));
       },
       nullptr},
      {L"end_service", true, true, false, nullptr,
       [](Self& self, const Id& peer, const Id&, const Msg& m) {
         self.m_callback->OnEndService(peer, m.Get(L"user_unique_id"));
       },
       nullptr},
      {L"ask_operate", true, true, false, nullptr,
       [](Self& self, const Id& peer, const Id&, const Msg& m) {
         ZTOperateInfo record;
         // Bad numbers cost a log line, not the request: the record is handed on as FromItems left
         // it.
         if (!record.FromItems(m.GetItems())) {
           self.LogDropped(L"ask_operate from " + IdText(peer) + L" has bad numbers");
         }
         self.m_callback->OnAskOperate(peer, m.Get(L"title"), record, m.Get(L"datetime"), NumberOr(m, L"flag", 0));
       },
       nullptr},
      {L"reply_operate", true, true, false, nullptr,
       [](Self& self, const Id& peer, const Id&, const Msg& m) {
         ZTOperateInfo record;
         if (!record.FromItems(m.GetItems())) {
           self.LogDropped(L"reply_operate from " + IdText(peer) + L" has bad numbers");
         }
         // Anything but "1" in "accept" counts as a refusal.
         self.m_callback->OnReplyOperate(peer, m.Get(L"accept") == L"1", m.Get(L"title"), record, m.Get(L"datetime"));
       },
       nullptr},
      {L"apply_visit", false, false, false, nullptr,
       [](Self& self, const Id& peer, const Id&, const Msg& m) { self.m_callback->OnApplyVisit(peer, m); },
       [](Self& self, const Id& peer, const Id&, const Msg& m) { self.m_callback->OnApplyVisitReply(peer, m); }},
      {L"unwait_service", false, false, false, nullptr,
       [](Self& self, const Id& peer, const Id&, const Msg& m) { self.OnQuitQueue(peer, m); }, nullptr},
      {L"user_quit_queue", false, false, false, nullptr,
       [](Self& self, const Id& peer, const Id&, const Msg& m) { self.OnQuitQueue(peer, m); }, nullptr},
      {L"urge_service", false, false, false, nullptr,
       [](Self& self, const Id& peer, const Id&, const Msg& m) { self.m_callback->OnUrgeService(peer, m); },
       nullptr},
      {L"appraise_service", false, false, false, nullptr,
       [](Self& self, const Id& peer, const Id&, const Msg& m) { self.OnAppraise(peer, m); }, nullptr},
      {L"user_appraise_service", false, false, false, nullptr,
       [](Self& self, const Id& peer, const Id&, const Msg& m) { self.OnAppraise(peer, m); }, nullptr},
      {L"notify_client", false, true, true,
       [](Self&, const Msg& request, Msg& answer) {
         // The receipt names the notification by these two items. HandleReply hands on only the
         // reply itself, so without them OnNotifyReceipt could not tell which notification was
         // received.
         answer.Add(L"title", request.Get(L"title")).Add(L"datetime", request.Get(L"datetime"));
       },
       [](Self& self, const Id& peer, const Id&, const Msg& m) {
         self.m_callback->OnNotifyClient(peer, m.Get(L"sender_name"), m.Get(L"title"), m.Get(L"content"),
                                         m.Get(L"datetime"));
       },
       [](Self& self, const Id& peer, const Id&, const Msg& m) {
         self.m_callback->OnNotifyReceipt(peer, m.Get(L"title"), m.Get(L"datetime"));
       }},
      {L"switch_support_ok", true, true, false, nullptr,
       [](Self& self, const Id& peer, const Id&, const Msg& m) {
         long long index = 0;
         // The range fits uint16_t, so the cast below loses nothing. A numbered request has been
         // answered by now, so the sender does not send it again even though it is dropped here.
         if (!m.GetNumber(L"support_socket_index", 0, UINT16_MAX, index)) {
           self.LogDropped(L"switch_support_ok from " + IdText(peer) + L" without a socket index dropped");
           return;
         }
         self.m_callback->OnSwitchSupportOk(peer, static_cast<uint16_t>(index));
       },
       nullptr},
      {L"answer_question", false, true, false, nullptr,
       [](Self& self, const Id& peer, const Id&, const Msg& m) {
         self.m_callback->OnAnswerQuestion(peer, m.Get(L"question"));
       },
       nullptr},
      {L"commit_question", false, false, false, nullptr,
       [](Self& self, const Id& peer, const Id&, const Msg& m) { self.m_callback->OnCommitQuestion(peer, m); },
       nullptr},
      {L"message", false, true, false, nullptr,
       [](Self& self, const Id& peer, const Id&, const Msg& m) {
         self.m_callback->OnMessage(peer, m.Get(L"support_name"), m.Get(L"content"));
       },
       nullptr},
      {L"order", true, true, false, nullptr,
       [](Self& self, const Id& peer, const Id&, const Msg& m) {
         self.m_callback->OnOrderAnswered(peer, m.Get(L"id"), m.Get(L"action"), m.Get(L"reason"));
       },
       nullptr},
      {L"deal_bill", true, true, false, nullptr,
       [](Self& self, const Id& peer, const Id&, const Msg& m) {
         self.m_callback->OnDealBill(peer, CustomerItem(m), CustomerProxyItem(m));
       },
       nullptr},
      {L"cacel_remote_bill", true, true, false, nullptr,
       [](Self& self, const Id& peer, const Id&, const Msg& m) {
         // The command is spelled "cacel" on the wire. This row and SendCancelRemoteBill have to
         // agree to the letter, or the message ends as an unknown command.
         self.m_callback->OnCancelRemoteBill(peer, CustomerItem(m), CustomerProxyItem(m));
       },
       nullptr},
      {L"deal_user_apply", false, false, false, nullptr,
       [](Self& self, const Id& peer, const Id&, const Msg& m) { self.m_callback->OnDealUserApply(peer, m); },
       nullptr},
      {L"task_count", false, false, true,
       [](Self& self, const Msg&, Msg& answer) { answer.AddNumber(L"count", self.m_callback->GetTaskCount()); },
       nullptr,
       [](Self& self, const Id& peer, const Id&, const Msg& m) {
         // The command is not marked as sent reliably, so this runs for each reply that comes in,
         // repeated ones included.
         self.m_callback->OnTaskCountReply(peer, NumberOr(m, L"count", 0));
       }},
  };
  for (const Command& command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

CZTUdpContainer::CZTUdpContainer(const std::string& ownAccount, CZTUdpContainerCallback* callback)
    : m_ownAccount(ownAccount), m_callback(callback) {
  // A restarted agent must not reuse the numbers its peers still remember as handled.
  std::random_device random;
  // The lowest bit is set so that the first number is never 0: a random 16 becomes 17, a random 0
  // becomes 1.
  m_nextSeq = static_cast<uint32_t>(random()) | 1u;
}

CZTUdpContainer::~CZTUdpContainer() = default;

// Ends all work without a word to the peers: Send returns at once when m_stopped is set, so
// SendSupportOffline has to be called before this. Waiting reliable messages are discarded without
// OnReliableDropped. The two flags serve two sides: m_stopped is read on the owner's thread,
// m_queueStopped under the lock by PushReceived.
void CZTUdpContainer::Uninit() {
  DCHECK_CALLED_ON_VALID_THREAD(m_threadChecker);
  m_stopped = true;
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_queueStopped = true;
    m_queue.clear();
    m_queuedPerPeer.clear();
  }
  m_pending.clear();
  m_seen.clear();
  ClearPeers();
}

// ---- peer tables

void CZTUdpContainer::AddSupportPeer(const std::string& agent, const std::string& proxy, bool noTimeout,
                                     bool removable) {
  DCHECK_CALLED_ON_VALID_THREAD(m_threadChecker);
  // An agent already in the table is left as it is; a different proxy or flag in a second call has
  // no effect.
  if (agent == m_ownAccount || m_supportPeers.count(agent)) return;
  if (!IsAccountId(agent) || (!proxy.empty() && !IsAccountId(proxy))) {
    UdpLog(L"agent peer " + IdText(agent) + L" not added: not an account id");
    return;
  }
  if (m_supportPeers.size() >= kMaxPeersPerTable) {
    LogDropped(L"agent peer " + IdText(agent) + L" not added: the table is full");
    return;
  }
  Peer peer;
  peer.proxy = proxy;
  peer.noTimeout = noTimeout;
  peer.removable = removable;
  // Silence is counted from now, so a new peer gets the full time-out and not one measured from
  // tick 0.
  peer.lastHeardTick = m_tick;
  // Two agents share a group, by the table size before the insertion: the first two get group 0,
  // the next two group 1. The fifth sees a size of 4, gets group 2, and the group count becomes 3.
  peer.checkGroup = static_cast<int>(m_supportPeers.size() / 2);
  // The count must stay above each group number in use, because SendChecks walks the groups from 0
  // up to it and would never reach a higher one.
  m_checkGroupCount = std::max(m_checkGroupCount, peer.checkGroup + 1);
  m_supportPeers.emplace(agent, peer);
}

void CZTUdpContainer::AddUserPeer(const std::string& customer, const std::string& proxy) {
  DCHECK_CALLED_ON_VALID_THREAD(m_threadChecker);
  if (customer == m_ownAccount) return;
  if (!IsAccountId(customer) || (!proxy.empty() && !IsAccountId(proxy))) {
    UdpLog(L"customer peer " + IdText(customer) + L" not added: not an account id");
    return;
  }
  auto it = m_userPeers.find(customer);
  if (it == m_userPeers.end()) {
    // The limit stops only new customers; one already in the table is still refreshed when it is
    // full.
    if (m_userPeers.size() >= kMaxPeersPerTable) {
      LogDropped(L"customer peer " + IdText(customer) + L" not added: the table is full");
      return;
    }
    it = m_userPeers.emplace(customer, Peer()).first;
  }
  // A customer is added when it asks to queue: it was heard just now.
  it->second.proxy = proxy;
  // Set directly and without a callback: the caller already knows that the customer is there. A
  // noTimeout mark set earlier stays.
  it->second.online = true;
  it->second.lastHeardTick = m_tick;
}

void CZTUdpContainer::RemoveUserPeer(const std::string& customer) {
  DCHECK_CALLED_ON_VALID_THREAD(m_threadChecker);
  // An empty id stands for all customers, so a caller that means one customer has to make sure
  // that it has an id.
  if (customer.empty()) {
    m_userPeers.clear();
    return;
  }
  m_userPeers.erase(customer);
}

void CZTUdpContainer::RemoveMarkedPeers() {
  DCHECK_CALLED_ON_VALID_THREAD(m_threadChecker);
  for (auto it = m_supportPeers.begin(); it != m_supportPeers.end();) {
    // erase returns the entry after the removed one, so the walk goes on with a valid iterator.
    // The remaining agents keep their group numbers; AssignCheckGroups closes the gaps.
    it = it->second.removable ? m_supportPeers.erase(it) : std::next(it);
  }
}

// Numbers the groups afresh in table order, two agents each. Five agents get 0, 0, 1, 1, 2, and
// position ends at 5, which gives (5 + 1) / 2 = 3 groups. With no agents the count is 0 and
// SendChecks skips them.
void CZTUdpContainer::AssignCheckGroups() {
  DCHECK_CALLED_ON_VALID_THREAD(m_threadChecker);
  int position = 0;
  for (auto& entry : m_supportPeers) entry.second.checkGroup = position++ / 2;
  m_checkGroupCount = (position + 1) / 2;
  m_nextCheckGroup = 0;
}

// Marks the peer in both tables, as an id may be in each, and ignores an unknown id. Nothing sets
// the mark back; it goes when the entry is removed.
void CZTUdpContainer::SetPeerNoTimeout(const std::string& peer) {
  DCHECK_CALLED_ON_VALID_THREAD(m_threadChecker);
  auto support = m_supportPeers.find(peer);
  if (support != m_supportPeers.end()) support->second.noTimeout = true;
  auto user = m_userPeers.find(peer);
  if (user != m_userPeers.end()) user->second.noTimeout = true;
}

void CZTUdpContainer::ClearPeers() {
  DCHECK_CALLED_ON_VALID_THREAD(m_threadChecker);
  m_supportPeers.clear();
  m_userPeers.clear();
  // Starts the groups from 0 again, so the next agent added does not inherit a count from the old
  // table, which would stretch SupportTimeoutTicks.
  m_checkGroupCount = 0;
  m_nextCheckGroup = 0;
}

// An id in both tables counts as an agent. ProxyOf looks in the same order, so kind and route come
// from the same entry.
CZTUdpContainer::PeerKind CZTUdpContainer::KindOf(const std::string& peer) const {
  if (m_supportPeers.count(peer)) return PeerKind::kSupport;
  if (m_userPeers.count(peer)) return PeerKind::kUser;
  return PeerKind::kUnknown;
}

std::string CZTUdpContainer::ProxyOf(const std::string& peer) const {
  // An unknown peer gives an empty proxy, the same as a known one without a proxy.
  auto support = m_supportPeers.find(peer);
  if (support != m_supportPeers.end()) return support->second.proxy;
  auto user = m_userPeers.find(peer);
  return user != m_userPeers.end() ? user->second.proxy : std::string();
}

// ---- receiving

void CZTUdpContainer::PushReceived(const std::string& peer, const std::string& proxy, const unsigned char* data,
                                   int length) {
  if (!data || length <= 0 || static_cast<unsigned int>(length) > kMaxTunnelDatagramBytes) {
    LogDropped(L"datagram of " + std::to_wstring(length) + L" bytes from " + IdText(peer) + L" dropped");
    return;
  }
  if (!IsAccountId(peer) || (!proxy.empty() && !IsAccountId(proxy))) {
    LogDropped(L"datagram from the bad id " + IdText(peer) + L" dropped");
    return;
  }
  bool notify = false;
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (m_queueStopped) return;
    // Creates a count of 0 for a peer that has nothing queued. Counts are cleared together with
    // the queue in ProcessReceived, so 0 means that the entry was made just now.
    size_t& fromPeer = m_queuedPerPeer[peer];
    // Two limits: one for the whole queue, and one for each peer so that a single busy peer cannot
    // take all the room.
    if (m_queue.size() >= kMaxQueuedDatagrams || fromPeer >= kMaxQueuedPerPeer) {
      // Takes back the entry created above; otherwise refused datagrams from ever new ids would
      // let the map grow while the queue is full. fromPeer refers to the erased entry from here on
      // and must not be used.
      if (fromPeer == 0) m_queuedPerPeer.erase(peer);
      ++m_droppedQueued;
      if (m_droppedQueued <= kDroppedLogsInFull || m_droppedQueued % kDroppedLogEvery == 0) {
        UdpLog(L"receive queue full: datagram from " + IdText(peer) + L" dropped (" + std::to_wstring(m_droppedQueued) +
               L" so far)");
      }
      return;
    }
    ++fromPeer;
    m_queue.push_back(Datagram{peer, proxy, std::string(reinterpret_cast<const char*>(data), length)});
    // One notification covers a whole batch: three datagrams that come before ProcessReceived runs
    // give a single OnDataReady.
    notify = !m_readyPosted;
    m_readyPosted = true;
  }
  // Called after the lock is released, so the callback may call back into the queue functions;
  // m_queueLock is not recursive.
  if (notify) m_callback->OnDataReady();
}

size_t CZTUdpContainer::QueuedDatagramCount() {
  // Datagrams of a batch that ProcessReceived has already taken are not counted.
  std::lock_guard<std::mutex> guard(m_queueLock);
  return m_queue.size();
}

void CZTUdpContainer::ProcessReceived() {
  DCHECK_CALLED_ON_VALID_THREAD(m_threadChecker);
  std::deque<Datagram> batch;
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    // Taking the whole queue at once lets the handlers run without the lock, while PushReceived
    // fills the next batch.
    batch.swap(m_queue);
    m_queuedPerPeer.clear();
    // Cleared under the same lock as the swap: a datagram that comes after it posts a new
    // notification. Cleared later, that datagram could lie in the queue with nobody told.
    m_readyPosted = false;
  }
  for (const Datagram& datagram : batch) {
    // A callback run for an earlier datagram may have called Uninit; the rest of the batch is then
    // discarded.
    if (m_stopped) return;
    HandleDatagram(datagram);
  }
}

void CZTUdpContainer::HandleDatagram(const Datagram& datagram) {
  const std::string& peer = datagram.peer;
  const std::string& proxy = datagram.proxy;
  ZTKeyValueMessage message;
  std::wstring error;
  // The commands consist of items only, so a message with a data tail is refused even if it
  // parses.
  if (!message.Parse(reinterpret_cast<const unsigned char*>(datagram.bytes.data()), datagram.bytes.size(), &error) ||
      message.HasData()) {
    LogDropped(L"bad datagram of " + std::to_wstring(datagram.bytes.size()) + L" bytes from " + IdText(peer) +
               L" dropped: " + (error.empty() ? L"a data tail" : error));
    return;
  }
  WriteDebugLog(L"<== " + IdText(peer) + L" " + message.ToLogText(), L"udp");
  // Comes before the command is looked up, so even an unknown command shows that its sender is
  // alive.
  NoteHeard(peer, proxy, message);
  if (IsReply(message)) {
    HandleReply(peer, proxy, message);
    return;
  }
  const Command* command = FindCommand(message.GetCommand());
  // An unknown command gets no answer even when it has a number.
  if (!command) {
    LogDropped(L"unknown command \"" + message.GetCommand().substr(0, 64) + L"\" from " + IdText(peer) + L" dropped");
    return;
  }
  if (command->agentsOnly && !IsAgentId(peer)) {
    LogDropped(message.GetCommand() + L" from " + IdText(peer) + L", who is no agent, dropped");
    return;
  }
  long long seq = 0;
  const bool hasSeq = message.Has(L"seq");
  // Without a usable number no answer could be matched by the sender, so none is sent.
  if (hasSeq && !message.GetNumber(L"seq", 0, UINT32_MAX, seq)) {
    LogDropped(message.GetCommand() + L" from " + IdText(peer) + L" with a bad sequence number dropped");
    return;
  }
  // The answer goes out before the handler runs: it confirms that the message arrived, not that it
  // was carried out. It repeats the command's name and number, which the other side needs to find
  // its entry.
  if (hasSeq || command->alwaysAnswered) {
    ZTKeyValueMessage answer(message.GetCommand());
    answer.Add(L"reply", L"1");
    if (hasSeq) answer.AddNumber(L"seq", seq);
    if (command->answerItems) command->answerItems(*this, message, answer);
    // Goes back through the proxy the datagram came by, which can differ from the one in the peer
    // table.
    Transmit(peer, proxy, answer.GetText());
  }
  // A resent copy is answered again (the first answer may have been lost) but handled once.
  if (hasSeq && IsDuplicate(peer, static_cast<uint32_t>(seq))) return;
  // A request without a number has not been through the duplicate test, so each copy of it gets
  // here.
  if (command->request) command->request(*this, peer, proxy, message);
}

void CZTUdpContainer::HandleReply(const std::string& peer, const std::string& proxy, const ZTKeyValueMessage& message) {
  const Command* command = FindCommand(message.GetCommand());
  if (!command) {
    LogDropped(L"reply to the unknown command \"" + message.GetCommand().substr(0, 64) + L"\" from " + IdText(peer) +
               L" dropped");
    return;
  }
  long long seq = 0;
  bool matched = false;
  // A reply with no number, or a bad one, stays unmatched. It can still reach the handler of a
  // command that is not marked as sent reliably.
  if (message.GetNumber(L"seq", 0, UINT32_MAX, seq)) {
    auto it = m_pending.find(static_cast<uint32_t>(seq));
    // The number alone is not enough: peer and command have to fit too, so a reply from somebody
    // else leaves the message waiting.
    if (it != m_pending.end() && it->second.peer == peer && it->second.command == message.GetCommand()) {
      // Copied because erase destroys the entry. Erasing before the callbacks also lets them send
      // new reliable messages without meeting the finished one.
      const PendingSend sent = it->second;
      m_pending.erase(it);
      matched = true;
      // The order row has no reply handler, so this is where the owner learns that a new order
      // reached the agent.
      if (sent.newOrder) m_callback->OnNewOrder(peer, sent.orderId);
    }
  }
  // The answer to our own reliable message counts once; later copies were resent answers.
  if (command->sentReliably && !matched) return;
  if (command->reply) command->reply(*this, peer, proxy, message);
}

// Restarts the silence count of the sender in both tables and, if it was offline, reports it
// online with state 1. So an ordinary message is enough to bring back a peer that had timed out.
void CZTUdpContainer::NoteHeard(const std::string& peer, const std::string& /*proxy*/,
                                const ZTKeyValueMessage& message) {
  const std::wstring& name = message.GetCommand();
  const bool reply = IsReply(message);
  // These report the peer's state (or its going) themselves.
  const bool reportsItself =
      (!reply && (name == L"support_online" || name == L"user_online" || name == L"support_offline" ||
                  name == L"user_offline" || name == L"check")) ||
      (reply && name == L"check");
  auto support = m_supportPeers.find(peer);
  if (support != m_supportPeers.end()) support->second.lastHeardTick = m_tick;
  auto user = m_userPeers.find(peer);
  if (user != m_userPeers.end()) user->second.lastHeardTick = m_tick;
  // Returns only after the times are refreshed. Going on would report support_online twice, and
  // would announce a peer as online just before its own support_offline.
  if (reportsItself) return;
  // The agent table decides first, as in KindOf: for an id in both tables the customer entry is
  // not looked at.
  if (support != m_supportPeers.end() && !support->second.online) {
    ReportState(peer, PeerKind::kSupport, 1, message);
  } else if (support == m_supportPeers.end() && user != m_userPeers.end() && !user->second.online) {
    ReportState(peer, PeerKind::kUser, 1, message);
  }
}

void CZTUdpContainer::ReportState(const std::string& peer, PeerKind kind, int state, const ZTKeyValueMessage& message) {
  std::map<std::string, Peer>* table = kind == PeerKind::kSupport ? &m_supportPeers
                                       : kind == PeerKind::kUser  ? &m_userPeers
                                                                  : nullptr;
  // An unknown peer has no table: nothing is stored, and only the callback below is told.
  if (table) {
    auto it = table->find(peer);
    if (it != table->end()) {
      // Stored before the callback runs, so the owner finds the new state if it asks from inside
      // it.
      it->second.online = true;
      it->second.state = state;
      it->second.lastHeardTick = m_tick;
    }
  }
  // A known peer is reported by the table it is in; only an unknown one is judged by the form of
  // its id.
  if (kind == PeerKind::kSupport || (kind == PeerKind::kUnknown && IsAgentId(peer))) {
    m_callback->OnPeerOnline(peer, state, message.Get(L"mobile") == L"1", message.Get(L"location"),
                             message.Get(L"address"));
  } else {
    m_callback->OnPeerState(peer, state);
  }
}

void CZTUdpContainer::ReportOffline(const std::string& peer) {
  const PeerKind kind = KindOf(peer);
  auto mark = [&](std::map<std::string, Peer>& table) {
    auto it = table.find(peer);
    // The entry stays, only marked offline, so its proxy is kept and the next message heard can
    // bring the peer back.
    if (it != table.end()) it->second.online = false;
  };
  mark(m_supportPeers);
  mark(m_userPeers);
  if (kind == PeerKind::kSupport || (kind == PeerKind::kUnknown && IsAgentId(peer))) {
    m_callback->OnSupportOffline(peer);
  } else {
    m_callback->OnUserOffline(peer);
  }
}

void CZTUdpContainer::OnCheck(const std::string& peer, const ZTKeyValueMessage& message) {
  const PeerKind kind = KindOf(peer);
  // A check from a stranger has been answered by HandleDatagram, but it leads to no report.
  if (kind == PeerKind::kUnknown) return;
  // KindOf has just found the id in this table, so at() cannot throw.
  const Peer& entry = kind == PeerKind::kSupport ? m_supportPeers.at(peer) : m_userPeers.at(peer);
  long long state = 0;
  if (message.GetNumber(L"state", INT_MIN, INT_MAX, state)) {
    // Every check with a state is an online report, also when nothing changed: the hub sends the
    // peer's unconfirmed notifications again at each one.
    ReportState(peer, kind, static_cast<int>(state), message);
  } else if (!entry.online) {
    // A check without a state comes from a peer that has not announced itself yet (see
    // AddStateItem). It counts as state 1, and only when it changes offline to online.
    ReportState(peer, kind, 1, message);
  }
}

void CZTUdpContainer::OnJoinQueue(const std::string& peer, const std::string& proxy, const ZTKeyValueMessage& message) {
  ZTWaitUserInfo record;
  record.FromItems(message.GetItems());
  std::string customer = peer;
  std::string customerProxy = proxy;
  const bool dispatched = !record.target_unique_id.empty();
  if (dispatched) {
    // Only an agent may queue somebody else: the order of a customer it dispatched.
    customer = IdFromItem(record.target_unique_id);
    // IdFromItem gives an empty text for a bad id as well, so the raw item is looked at again
    // below to tell "no proxy" from "bad proxy".
    customerProxy = record.proxy_unique_id.empty() ? std::string() : IdFromItem(record.proxy_unique_id);
    if (!IsAgentId(peer) || customer.empty() || (customerProxy.empty() && !record.proxy_unique_id.empty())) {
      LogDropped(message.GetCommand() + L" from " + IdText(peer) + L" for the customer \"" +
                 record.target_unique_id.substr(0, 32) + L"\" dropped");
      return;
    }
  }
  // If the callback leaves these alone, the customer is told place -1 and maximum 0.
  int position = -1, maximum = 0;
  std::wstring tip;
  m_callback->OnUserJoinQueue(customer, customerProxy, record, position, maximum, tip);
  // A dispatched customer learns its place as one that queued itself would.
  SendWaitInfo(customer, customerProxy, position, maximum, tip, L"0");
}

void CZTUdpContainer::OnQuitQueue(const std::string& peer, const ZTKeyValueMessage& message) {
  std::string customer = peer;
  const std::wstring target = message.Get(L"target_unique_id");
  // The same rule as in OnJoinQueue: without a target the sender leaves the queue itself, with one
  // the sender must be an agent and the target a valid id.
  if (!target.empty()) {
    customer = IdFromItem(target);
    if (!IsAgentId(peer) || customer.empty()) {
      LogDropped(message.GetCommand() + L" from " + IdText(peer) + L" for another customer dropped");
      return;
    }
  }
  m_callback->OnUserQuitQueue(customer, message.Get(L"support_id"), message.Get(L"company_id"));
}

void CZTUdpContainer::OnAppraise(const std::string& peer, const ZTKeyValueMessage& message) {
  long long index = 0;
  // A missing index is allowed and gives 0; one that is present but outside 0 to 65535 drops the
  // whole message.
  if (message.Has(L"socket_index") && !message.GetNumber(L"socket_index", 0, UINT16_MAX, index)) {
    LogDropped(message.GetCommand() + L" from " + IdText(peer) + L" with a bad socket index dropped");
    return;
  }
  m_callback->OnAppraiseService(peer, static_cast<uint16_t>(index), message);
}

// Goes straight to Transmit and so without a number: it is sent once, and a lost one is not
// repeated. versionLow decides which callback the receiver uses: "1" for the answer to wait_info,
// "0" after somebody was queued.
void CZTUdpContainer::SendWaitInfo(const std::string& peer, const std::string& proxy, int count, int maximum,
                                   const std::wstring& tip, const wchar_t* versionLow) {
  ZTKeyValueMessage answer(L"waitinfo_from_support");
  answer.AddNumber(L"wait_user_count", count)
      .Add(L"set_wait_count", CZTConfig::GetInstance().GetSetMaxWaitUser() ? L"1" : L"0")
      .AddNumber(L"max_wait_user_count", maximum)
      .Add(L"max_wait_user_tip", tip)
      .Add(L"version_low", versionLow);
  Transmit(peer, proxy, answer.GetText());
}

// Remembers the number as a side effect, so it may be asked only once for each received message; a
// second call would return true.
bool CZTUdpContainer::IsDuplicate(const std::string& peer, uint32_t seq) {
  auto it = m_seen.find(peer);
  if (it == m_seen.end()) {
    // With the table full a new peer counts as not seen: its message may be handled twice, but it
    // is not lost.
    if (m_seen.size() >= kMaxTrackedPeers) return false;
    it = m_seen.emplace(peer, SeenSequences()).first;
  }
  SeenSequences& seen = it->second;
  // Refreshed by repeated copies too, so a peer's numbers are not forgotten while it is still
  // resending.
  seen.lastTick = m_tick;
  if (seen.seqs.count(seq)) return true;
  seen.seqs.insert(seq);
  seen.order.push_back(seq);
  // order holds the same numbers as seqs, oldest first, and the two must change together. After
  // the numbers 1 to 65, number 1 is forgotten and would count as new again.
  if (seen.order.size() > kSeenSequencesPerPeer) {
    seen.seqs.erase(seen.order.front());
    seen.order.pop_front();
  }
  return false;
}

// ---- the tick

void CZTUdpContainer::OnTimer() {
  DCHECK_CALLED_ON_VALID_THREAD(m_threadChecker);
  if (m_stopped) return;
  // Time-outs, resends and forgetting are counted in these ticks, so the real times follow from
  // how often the owner calls OnTimer.
  ++m_tick;
  ResendPending();
  SendChecks();
  CheckTimeouts();
  ForgetOldSequences();
}

void CZTUdpContainer::ResendPending() {
  std::vector<PendingSend> givenUp;
  for (auto it = m_pending.begin(); it != m_pending.end();) {
    PendingSend& sent = it->second;
    // sends includes the first transmission made by Send. The message is given up one tick after
    // its last copy, which leaves that tick for the answer.
    if (sent.sends >= kMaxSends) {
      givenUp.push_back(sent);
      it = m_pending.erase(it);
      continue;
    }
    ++sent.sends;
    // The text is the stored one with the same number, which is how the receiver recognises the
    // copy.
    Transmit(sent.peer, sent.proxy, sent.text);
    ++it;
  }
  // The callbacks wait until the walk is over: one of them may send a reliable message, which
  // would change m_pending under the loop.
  for (const PendingSend& sent : givenUp) {
    UdpLog(L"no answer to " + sent.command + L" from " + IdText(sent.peer) + L" after " + std::to_wstring(kMaxSends) +
           L" sends, given up");
    if (sent.newOrder) m_callback->OnReliableDropped(sent.peer, sent.orderId);
  }
}

void CZTUdpContainer::SendChecks() {
  ZTKeyValueMessage check(L"check");
  AddStateItem(check);
  const std::wstring text = check.GetText();
  // Also keeps the modulo below from dividing by 0 when there are no agents.
  if (m_checkGroupCount > 0) {
    // One group per tick spreads the traffic: with five agents in three groups the ticks go 0, 1,
    // 2, 0, and each agent is checked on every third.
    const int group = m_nextCheckGroup % m_checkGroupCount;
    m_nextCheckGroup = (group + 1) % m_checkGroupCount;
    for (const auto& [id, peer] : m_supportPeers) {
      // Offline agents are checked too, so one that has come back is noticed by its answer.
      if (peer.checkGroup == group) Transmit(id, peer.proxy, text);
    }
  }
  for (const auto& [id, peer] : m_userPeers) {
    // Customers are checked on each tick, but only while online; one that went offline has to
    // speak first.
    if (peer.online) Transmit(id, peer.proxy, text);
  }
}

// An agent hears a check only once in m_checkGroupCount ticks, so a fixed limit would time out
// quiet agents when there are many. With 10 groups the limit is at least 10 times
// kTimeoutCheckRounds.
int CZTUdpContainer::SupportTimeoutTicks() const {
  return std::max(kReceiveTimeoutTicks, kTimeoutCheckRounds * std::max(1, m_checkGroupCount));
}

void CZTUdpContainer::CheckTimeouts() {
  // Marks the silent peers and returns their ids. The callbacks run only after both tables have
  // been walked, because they may add or remove peers.
  auto silent = [&](std::map<std::string, Peer>& table, uint64_t limit) {
    std::vector<std::string> ids;
    for (auto& [id, peer] : table) {
      // lastHeardTick is copied from m_tick and never lies ahead of it, so the unsigned difference
      // cannot wrap. A peer silent for exactly the limit is still kept.
      if (!peer.online || peer.noTimeout || m_tick - peer.lastHeardTick <= limit) continue;
      // Makes the time-out a single report: the peer is skipped from the next tick on until it is
      // heard again.
      peer.online = false;
      ids.push_back(id);
    }
    return ids;
  };
  const std::vector<std::string> agents = silent(m_supportPeers, static_cast<uint64_t>(SupportTimeoutTicks()));
  const std::vector<std::string> customers = silent(m_userPeers, kReceiveTimeoutTicks);
  for (const std::string& id : agents) {
    UdpLog(L"agent " + IdText(id) + L" timed out");
    // Agents have a callback of their own for silence, apart from OnSupportOffline for one that
    // said it was leaving. Customers share OnUserOffline for both.
    m_callback->OnSupportTimedOut(id);
  }
  for (const std::string& id : customers) {
    UdpLog(L"customer " + IdText(id) + L" timed out");
    m_callback->OnUserOffline(id);
  }
}

void CZTUdpContainer::ForgetOldSequences() {
  for (auto it = m_seen.begin(); it != m_seen.end();) {
    // Also makes room under kMaxTrackedPeers for new peers.
    it = m_tick - it->second.lastTick > kSeenForgetTicks ? m_seen.erase(it) : std::next(it);
  }
}

// ---- sending

void CZTUdpContainer::AddStateItem(ZTKeyValueMessage& message) const {
  // Until SendSupportOnline has run, checks and their answers carry no state, and OnCheck on the
  // other side treats them accordingly.
  if (!m_announced) return;
  message.AddNumber(L"state", m_ownState).AddNumber(L"mobile", m_ownMobile);
}

bool CZTUdpContainer::Transmit(const std::string& peer, const std::string& proxy, const std::wstring& text) {
  WriteDebugLog(L"==> " + IdText(peer) + L" " + ZTKeyValueMessage::LogTextOf(text), L"udp");
  // A failed send is only logged here. For a reliable message the entry in m_pending stays, so the
  // next tick tries again.
  if (m_callback->SendDatagram(peer, proxy, text) > 0) return true;
  LogDropped(L"datagram to " + IdText(peer) + L" not sent");
  return false;
}

// Takes its own copy of the message because a reliable one gets its number added here. A caller
// that sends to many peers can therefore pass the same message each time, and each peer gets a
// number of its own.
void CZTUdpContainer::Send(const std::string& peer, const std::string& proxy, ZTKeyValueMessage message,
                           bool reliable) {
  if (m_stopped || peer == m_ownAccount) return;
  if (!IsAccountId(peer) || (!proxy.empty() && !IsAccountId(proxy))) {
    UdpLog(message.GetCommand() + L" to the bad id " + IdText(peer) + L" not sent");
    return;
  }
  // The length is counted in UTF-16 units of two bytes, whatever the width of wchar_t. Ten
  // characters outside the surrogate range make 20 bytes.
  const size_t textBytes = utf::Utf16FromWide(message.GetText(), utf::Surrogates::kKeep).size() * 2;
  if (textBytes + kSeqItemRoomBytes > kMaxTunnelDatagramBytes) {
    UdpLog(message.GetCommand() + L" to " + IdText(peer) + L" is longer than a datagram, not sent");
    // The owner waits to hear what became of a new order, so it is told here, from inside the
    // call. Other messages leave only the log line.
    if (reliable && message.GetCommand() == L"order" && message.Get(L"action") == L"new") {
      m_callback->OnReliableDropped(peer, message.Get(L"id"));
    }
    return;
  }
  if (reliable && m_pending.size() >= kMaxPendingReliable) {
    LogDropped(message.GetCommand() + L" to " + IdText(peer) + L" sent once: too many messages wait for answers");
    // The message then goes out without a number: it is not resent, and nothing waits for its
    // answer.
    reliable = false;
  }
  if (reliable) {
    const uint32_t seq = m_nextSeq++;
    message.AddNumber(L"seq", seq);
    PendingSend sent;
    sent.peer = peer;
    sent.proxy = proxy;
    sent.command = message.GetCommand();
    sent.newOrder = sent.command == L"order" && message.Get(L"action") == L"new";
    // The answer brings back only the command and its number, so the order's id has to be kept
    // here for OnNewOrder and OnReliableDropped.
    if (sent.newOrder) sent.orderId = message.Get(L"id");
    // Taken after the number was added; resent without it, a copy could not be recognised.
    sent.text = message.GetText();
    // Counts the Transmit at the end of this function.
    sent.sends = 1;
    m_pending[seq] = sent;
  }
  Transmit(peer, proxy, message.GetText());
}

void CZTUdpContainer::SendToPeer(const std::string& peer, ZTKeyValueMessage message, bool reliable) {
  DCHECK_CALLED_ON_VALID_THREAD(m_threadChecker);
  // A peer in neither table is still sent to, directly and without a proxy.
  Send(peer, ProxyOf(peer), std::move(message), reliable);
}

void CZTUdpContainer::SendToSupportPeers(const ZTKeyValueMessage& message, bool reliable) {
  DCHECK_CALLED_ON_VALID_THREAD(m_threadChecker);
  // Agents marked offline are included. SendDatagram and possibly OnReliableDropped run inside
  // this loop, so they must not remove entries from the table.
  for (const auto& [id, peer] : m_supportPeers) Send(id, peer.proxy, message, reliable);
}

void CZTUdpContainer::SendToUserPeers(const ZTKeyValueMessage& message, bool reliable) {
  DCHECK_CALLED_ON_VALID_THREAD(m_threadChecker);
  for (const auto& [id, peer] : m_userPeers) Send(id, peer.proxy, message, reliable);
}

// Sent once and without a number, because nobody stays to wait for answers. It has to come before
// Uninit, after which Send does nothing.
void CZTUdpContainer::SendSupportOffline() {
  const ZTKeyValueMessage message(L"support_offline");
  SendToSupportPeers(message, false);
  SendToUserPeers(message, false);
}

void CZTUdpContainer::SendSupportOnline(int state, int mobile) {
  // Set before AddStateItem, which would otherwise add nothing. From here on the checks carry the
  // state as well, which is how customers learn it; the message itself goes to agents only.
  m_announced = true;
  m_ownState = state;
  m_ownMobile = mobile;
  ZTKeyValueMessage message(L"support_online");
  AddStateItem(message);
  SendToSupportPeers(message, true);
}

void CZTUdpContainer::SendBeginService(const std::wstring& customer) {
  // Goes to all agents in the table, not to the customer. A customer's start and end are separate
  // messages, each with its own number for each agent.
  SendToSupportPeers(ZTKeyValueMessage(L"begin_service").Add(L"user_unique_id", customer), true);
}

void CZTUdpContainer::SendEndService(const std::wstring& customer) {
  SendToSupportPeers(ZTKeyValueMessage(L"end_service").Add(L"user_unique_id", customer), true);
}

void CZTUdpContainer::SendAskOperate(const std::string& peer, const std::wstring& senderTitle,
                                     const ZTOperateInfo& record, const std::wstring& datetime, int flag) {
  std::wstring items;
  record.ToItems(items);
  ZTKeyValueMessage message(L"ask_operate");
  // The record's items are joined in as ready item text, between the title and the items that
  // belong to the request itself.
  message.Add(L"title", senderTitle).AppendItems(items).Add(L"datetime", datetime).AddNumber(L"flag", flag);
  SendToPeer(peer, message, true);
}

// The decision is a command of its own. The protocol's reply to ask_operate only says that the
// question arrived, and it has long been sent when somebody decides.
void CZTUdpContainer::SendReplyOperate(bool accept, const std::string& peer, const std::wstring& senderTitle,
                                       const ZTOperateInfo& record, const std::wstring& datetime) {
  std::wstring items;
  record.ToItems(items);
  ZTKeyValueMessage message(L"reply_operate");
  message.Add(L"accept", accept ? L"1" : L"0").Add(L"title", senderTitle).AppendItems(items).Add(L"datetime", datetime);
  SendToPeer(peer, message, true);
}

void CZTUdpContainer::SendOrderReply(const std::wstring& id, const std::string& peer, const std::wstring& action) {
  // The action "new" has a meaning in Send: it makes the message a new order, with OnNewOrder or
  // OnReliableDropped as its outcome. Other actions are resent too, but their outcome is not
  // reported.
  SendToPeer(peer, ZTKeyValueMessage(L"order").Add(L"id", id).Add(L"action", action), true);
}

void CZTUdpContainer::SendNotifyClient(const std::string& peer, const std::wstring& senderName,
                                       const std::wstring& title, const std::wstring& content,
                                       const std::wstring& datetime) {
  ZTKeyValueMessage message(L"notify_client");
  // title and datetime come back in the receipt and are what the owner can match it by, so they
  // should tell notifications apart.
  message.Add(L"sender_name", senderName).Add(L"title", title).Add(L"content", content).Add(L"datetime", datetime);
  SendToPeer(peer, message, true);
}

void CZTUdpContainer::SendSwitchSupportOk(const std::string& ownAccount, uint16_t supportSocketIndex,
                                          const std::string& sourceAgent) {
  ZTKeyValueMessage message(L"switch_support_ok");
  // The receiver drops the message when support_socket_index is missing, so this item has to stay.
  message.Add(L"support_id", WideId(ownAccount)).AddNumber(L"support_socket_index", supportSocketIndex);
  SendToPeer(sourceAgent, message, true);
}

void CZTUdpContainer::SendAnswerQuestion(const std::string& peer, const std::wstring& question) {
  SendToPeer(peer, ZTKeyValueMessage(L"answer_question").Add(L"question", question), true);
}

void CZTUdpContainer::SendCancelRemoteBill(const std::string& agent, const std::wstring& customer,
                                           const std::wstring& proxy) {
  ZTKeyValueMessage message(L"cacel_remote_bill");
  // These spellings have to be among those that CustomerItem and CustomerProxyItem accept.
  message.Add(L"user_uniqueId", customer).Add(L"user_proxy_uniqueId", proxy);
  SendToPeer(agent, message, true);
}

void CZTUdpContainer::SendDealBill(const std::wstring& customer, const std::wstring& proxy, const std::string& agent) {
  ZTKeyValueMessage message(L"deal_bill");
  // Names this agent in the message text as well, besides the sender's id that comes with the
  // datagram.
  message.Add(L"user_uniqueid", customer).Add(L"user_proxy_uniqueId", proxy).Add(L"support_id", WideId(m_ownAccount));
  SendToPeer(agent, message, true);
}

void CZTUdpContainer::SendPeerMessage(const std::wstring& supportName, const std::wstring& text) {
  SendToUserPeers(ZTKeyValueMessage(L"message").Add(L"support_name", supportName).Add(L"content", text), true);
}

void CZTUdpContainer::SendPeerMessage(const std::wstring& supportName, const std::wstring& text,
                                      const std::vector<std::string>& customers) {
  DCHECK_CALLED_ON_VALID_THREAD(m_threadChecker);
  const ZTKeyValueMessage message =
      ZTKeyValueMessage(L"message").Add(L"support_name", supportName).Add(L"content", text);
  std::set<std::string> done;
  for (const std::string& customer : customers) {
    auto peer = m_userPeers.find(customer);
    // Customers not in the table are skipped, and a repeated id is sent to once: for the list A,
    // A, X with X unknown, one message goes out, to A.
    if (peer == m_userPeers.end() || !done.insert(customer).second) continue;
    Send(peer->first, peer->second.proxy, message, true);
  }
}

// Offers the order to all agents in the table; each copy has its own number and is resent until
// that agent answers or the sends are used up.
void CZTUdpContainer::SendWaitService(ZTOrderInfo order) {
  std::wstring items;
  order.ToItems(items);
  ZTKeyValueMessage message(L"wait_service");
  message.AppendItems(items);
  SendToSupportPeers(message, true);
}

void CZTUdpContainer::LogDropped(const std::wstring& what) {
  // One count for all kinds of drops, so a flood of one kind also thins out the lines of the
  // others. The full receive queue has its own count in PushReceived.
  const uint64_t n = ++m_droppedLogs;
  if (n <= kDroppedLogsInFull || n % kDroppedLogEvery == 0) UdpLog(what + L" (" + std::to_wstring(n) + L" so far)");
}
