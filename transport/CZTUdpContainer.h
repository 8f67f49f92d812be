// The peer text protocol with colleague agents and customer programs over the tunnel's datagram
// sockets: two peer tables (agents, customers), every send the hub and the main window make, the
// routing of each received message to its callback, and on each tick of the owner's 2000 ms timer
// the resend of reliable messages, the keep-alive checks and the receive time-outs.
//
// Wire rules (one ZTKeyValueMessage per datagram):
// - A reliable message carries "seq:<n>". The receiver answers it with the same header, "reply:1"
//   and the same "seq:" (plus the answer's own items); it handles a resent copy only once. The
//   sender sends again on each tick and gives up after the third send.
// - "check" is the keep-alive. It carries the agent's announced "state" (see SendSupportOnline)
//   and is answered with "reply:1" and the answerer's state. Each tick checks one check group of
//   agents (two agents a group, AssignCheckGroups) and every customer that still counts online.
// - A peer that sent nothing for kReceiveTimeoutTicks ticks (and for at least three rounds of the
//   check groups) is timed out, unless it is exempt (SetPeerNoTimeout, a mobile agent).
//
// Threads: PushReceived may be called on any thread (the tunnel library's receive thread); it
// queues the datagram and calls OnDataReady, once until the queue has been taken. Every other
// operation, and every other callback, runs on the owner's main thread: ProcessReceived (after
// OnDataReady's message), OnTimer and the sends. Callbacks may call back into the container.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/base/thread_checker.h"
#include "transport/ZTKeyValueMessage.h"
#include "transport/ZTOperateInfo.h"
#include "transport/ZTOrderInfo.h"
#include "transport/ZTWaitUserInfo.h"
#include "windows.h"

// Peer ids are the 9-character account ids: "f" and eight digits for agents, nine digits for
// customers. Messages whose values only the peers' programs give meaning to come whole.
class CZTUdpContainerCallback {
 public:
  virtual ~CZTUdpContainerCallback() = default;

  // A datagram was queued (any thread): the owner posts itself a message that calls
  // ProcessReceived.
  virtual void OnDataReady() = 0;
  // Sends one datagram: the text's UTF-16LE code units, directly or through the proxy (empty:
  // direct). Returns the bytes handed to the tunnel, 0 when nothing was sent.
  virtual int SendDatagram(const std::string& peer, const std::string& proxy, const std::wstring& text) = 0;

  // An agent peer is online or announced its state (support_online, user_online, a check with a
  // changed state), or was heard from while it counted offline (state 1).
  virtual void OnPeerOnline(const std::string& peer, int state, bool mobile, const std::wstring& location,
                            const std::wstring& address) = 0;
  virtual void OnSupportOffline(const std::string& peer) = 0;   // support_offline/user_offline from an agent
  virtual void OnSupportTimedOut(const std::string& peer) = 0;  // an agent peer fell silent
  // The events of OnPeerOnline from a customer peer.
  virtual void OnPeerState(const std::string& peer, int state) = 0;
  // support_offline/user_offline from a customer, or a customer peer fell silent.
  virtual void OnUserOffline(const std::string& peer) = 0;
  // The answer to wait_info: a "wait_info" reply, or "waitinfo_from_support" with version_low 1.
  virtual void OnWaitInfoReply(const std::string& peer, const ZTKeyValueMessage& message) = 0;
  virtual void OnWaitServiceReply(const std::string& peer, const ZTKeyValueMessage& message) = 0;
  // Any other "waitinfo_from_support".
  virtual void OnWaitInfoFromSupport(const std::string& peer, int waitUserCount, bool setWaitCount,
                                     const std::wstring& maxWaitUserTip, int maxWaitUserCount) = 0;
  virtual void OnBeginService(const std::string& peer, const std::wstring& customer) = 0;
  virtual void OnEndService(const std::string& peer, const std::wstring& customer) = 0;
  virtual void OnAskOperate(const std::string& peer, const std::wstring& title, const ZTOperateInfo& record,
                            const std::wstring& datetime, int flag) = 0;
  virtual void OnReplyOperate(const std::string& peer, bool accept, const std::wstring& title,
                              const ZTOperateInfo& record, const std::wstring& datetime) = 0;
  virtual void OnApplyVisit(const std::string& peer, const ZTKeyValueMessage& message) = 0;
  // wait_info: the owner fills the answer (count, maximum, tip) sent back as waitinfo_from_support.
  virtual void OnWaitInfo(const std::string& peer, int& count, int& maximum, std::wstring& tip) = 0;
  // wait_service, user_join_queue: customer is the queued customer (the sender, or the target id
  // of an order an agent dispatched). The owner fills position (-1 on entry: not queued),
  // maximum and tip for the answer to a customer's own request.
  virtual void OnUserJoinQueue(const std::string& customer, const std::string& proxy, const ZTWaitUserInfo& record,
                               int& position, int& maximum, std::wstring& tip) = 0;
  // unwait_service, user_quit_queue.
  virtual void OnUserQuitQueue(const std::string& customer, const std::wstring& supportId,
                               const std::wstring& companyId) = 0;
  virtual void OnUrgeService(const std::string& peer, const ZTKeyValueMessage& message) = 0;
  // appraise_service, user_appraise_service; the values are the message's other items.
  virtual void OnAppraiseService(const std::string& peer, uint16_t socketIndex, const ZTKeyValueMessage& message) = 0;
  virtual void OnNotifyClient(const std::string& peer, const std::wstring& senderName, const std::wstring& title,
                              const std::wstring& content, const std::wstring& datetime) = 0;
  // The receiver of a notify_client confirmed it.
  virtual void OnNotifyReceipt(const std::string& peer, const std::wstring& title, const std::wstring& datetime) = 0;
  virtual void OnSwitchSupportOk(const std::string& peer, uint16_t socketIndex) = 0;
  virtual void OnAnswerQuestion(const std::string& peer, const std::wstring& question) = 0;
  virtual void OnCommitQuestion(const std::string& peer, const ZTKeyValueMessage& message) = 0;
  virtual void OnApplyVisitReply(const std::string& peer, const ZTKeyValueMessage& message) = 0;
  virtual void OnMessage(const std::string& peer, const std::wstring& supportName, const std::wstring& content) = 0;
  // An "order" message.
  virtual void OnOrderAnswered(const std::string& peer, const std::wstring& id, const std::wstring& action,
                               const std::wstring& reason) = 0;
  virtual void OnDealBill(const std::string& peer, const std::wstring& customer, const std::wstring& proxy) = 0;
  virtual void OnCancelRemoteBill(const std::string& peer, const std::wstring& customer, const std::wstring& proxy) = 0;
  virtual void OnDealUserApply(const std::string& peer, const ZTKeyValueMessage& message) = 0;
  // The peer acknowledged an "order" with the action "new".
  virtual void OnNewOrder(const std::string& peer, const std::wstring& id) = 0;
  // An "order" with the action "new" was given up after its third send.
  virtual void OnReliableDropped(const std::string& peer, const std::wstring& id) = 0;
  // task_count: the number the answer carries.
  virtual int GetTaskCount() = 0;
  virtual void OnTaskCountReply(const std::string& peer, int count) = 0;
};

class CZTUdpContainer {
 public:
  static constexpr int kTickMs = 2000;             // the owner's timer period
  static constexpr int kMaxSends = 3;              // a reliable message is given up after its third send
  static constexpr int kReceiveTimeoutTicks = 15;  // 30 s of silence
  static constexpr int kTimeoutCheckRounds = 3;    // and at least three rounds of the check groups
  // Bounds against a peer that floods us: queued datagrams in all and from one peer, entries of
  // each peer table, messages awaiting their acknowledgement.
  static constexpr size_t kMaxQueuedDatagrams = 512;
  static constexpr size_t kMaxQueuedPerPeer = 128;
  static constexpr size_t kMaxPeersPerTable = 4096;
  static constexpr size_t kMaxPendingReliable = 4096;

  // ownAccount is the agent's own account id: never a peer of its own tables.
  CZTUdpContainer(const std::string& ownAccount, CZTUdpContainerCallback* callback);
  ~CZTUdpContainer();
  CZTUdpContainer(const CZTUdpContainer&) = delete;
  CZTUdpContainer& operator=(const CZTUdpContainer&) = delete;

  // Stops the protocol: queued datagrams and unacknowledged messages are dropped, later datagrams,
  // sends and ticks are ignored.
  void Uninit();

  // Peer tables.
  void AddSupportPeer(const std::string& agent, const std::string& proxy, bool noTimeout, bool removable);
  void AddUserPeer(const std::string& customer, const std::string& proxy);
  // Every customer peer when customer is empty.
  void RemoveUserPeer(const std::string& customer);
  void RemoveMarkedPeers();
  // Numbers the agent peers in pairs (0, 0, 1, 1, ...) as keep-alive check groups.
  void AssignCheckGroups();
  void SetPeerNoTimeout(const std::string& peer);
  void ClearPeers();
  bool HasSupportPeer(const std::string& agent) const { return m_supportPeers.count(agent) != 0; }
  bool HasUserPeer(const std::string& customer) const { return m_userPeers.count(customer) != 0; }

  // Receiving.
  void PushReceived(const std::string& peer, const std::string& proxy, const unsigned char* data, int length);
  void ProcessReceived();
  size_t QueuedDatagramCount();

  // The keep-alive tick: resends, checks, time-outs.
  void OnTimer();

  // Sends. Messages to one peer go through the proxy its table entry names.
  void SendSupportOffline();
  // Announces the agent to every agent peer (reliable); the state is repeated in every check.
  void SendSupportOnline(int state, int mobile);
  void SendBeginService(const std::wstring& customer);
  void SendEndService(const std::wstring& customer);
  void SendAskOperate(const std::string& peer, const std::wstring& senderTitle, const ZTOperateInfo& record,
                      const std::wstring& datetime, int flag);
  void SendReplyOperate(bool accept, const std::string& peer, const std::wstring& senderTitle,
                        const ZTOperateInfo& record, const std::wstring& datetime);
  // An "order" message with its id and action ("new" for a new order).
  void SendOrderReply(const std::wstring& id, const std::string& peer, const std::wstring& action);
  void SendNotifyClient(const std::string& peer, const std::wstring& senderName, const std::wstring& title,
                        const std::wstring& content, const std::wstring& datetime);
  // Tells the source agent of a hand-over (the record's source_support_unique_id) that the
  // hand-over through its stream supportSocketIndex has succeeded.
  void SendSwitchSupportOk(const std::string& ownAccount, uint16_t supportSocketIndex, const std::string& sourceAgent);
  void SendAnswerQuestion(const std::string& peer, const std::wstring& question);
  void SendCancelRemoteBill(const std::string& agent, const std::wstring& customer, const std::wstring& proxy);
  void SendDealBill(const std::wstring& customer, const std::wstring& proxy, const std::string& agent);
  // To every customer peer.
  void SendPeerMessage(const std::wstring& supportName, const std::wstring& text);
  // The same message to those of the customers that are in the customer table, each once.
  void SendPeerMessage(const std::wstring& supportName, const std::wstring& text,
                       const std::vector<std::string>& customers);
  // To every agent peer.
  void SendWaitService(ZTOrderInfo order);

 private:
  struct Peer {
    std::string proxy;
    bool noTimeout = false;
    bool removable = false;
    bool online = false;
    int state = 0;
    uint64_t lastHeardTick = 0;
    int checkGroup = 0;
  };
  struct Datagram {
    std::string peer;
    std::string proxy;
    std::string bytes;
  };
  struct PendingSend {
    std::string peer;
    std::string proxy;
    std::wstring command;
    std::wstring orderId;  // for "order" messages with the action "new"
    bool newOrder = false;
    std::wstring text;
    int sends = 0;
  };
  struct SeenSequences {
    std::deque<uint32_t> order;
    std::set<uint32_t> seqs;
    uint64_t lastTick = 0;
  };
  struct Command;
  enum class PeerKind { kSupport, kUser, kUnknown };

  static const Command* FindCommand(const std::wstring& name);

  void HandleDatagram(const Datagram& datagram);
  void HandleReply(const std::string& peer, const std::string& proxy, const ZTKeyValueMessage& message);
  void Dispatch(const Command& command, const std::string& peer, const std::string& proxy,
                const ZTKeyValueMessage& message);
  // The liveness of a peer heard from: a peer of the tables that counted offline is reported
  // online (state 1), unless the message reports its state, or its going, itself.
  void NoteHeard(const std::string& peer, const std::string& proxy, const ZTKeyValueMessage& message);
  void ReportState(const std::string& peer, PeerKind kind, int state, const ZTKeyValueMessage& message);
  void ReportOffline(const std::string& peer);
  void OnCheck(const std::string& peer, const ZTKeyValueMessage& message);
  void OnJoinQueue(const std::string& peer, const std::string& proxy, const ZTKeyValueMessage& message);
  void OnQuitQueue(const std::string& peer, const ZTKeyValueMessage& message);
  void OnAppraise(const std::string& peer, const ZTKeyValueMessage& message);
  void SendWaitInfo(const std::string& peer, const std::string& proxy, int count, int maximum, const std::wstring& tip,
                    const wchar_t* versionLow);
  PeerKind KindOf(const std::string& peer) const;
  bool IsDuplicate(const std::string& peer, uint32_t seq);

  // Sends one message; with reliable it gets a sequence number and waits for its answer.
  void Send(const std::string& peer, const std::string& proxy, ZTKeyValueMessage message, bool reliable);
  void SendToPeer(const std::string& peer, ZTKeyValueMessage message, bool reliable);
  void SendToSupportPeers(const ZTKeyValueMessage& message, bool reliable);
  void SendToUserPeers(const ZTKeyValueMessage& message, bool reliable);
  void Answer(const std::string& peer, const std::string& proxy, const ZTKeyValueMessage& request,
              ZTKeyValueMessage answer);
  bool Transmit(const std::string& peer, const std::string& proxy, const std::wstring& text);
  std::string ProxyOf(const std::string& peer) const;
  void AddStateItem(ZTKeyValueMessage& message) const;

  void ResendPending();
  void SendChecks();
  void CheckTimeouts();
  void ForgetOldSequences();
  int SupportTimeoutTicks() const;
  void LogDropped(const std::wstring& what);

  std::string m_ownAccount;
  CZTUdpContainerCallback* m_callback;
  ThreadChecker m_threadChecker;  // the owner's (main) thread
  bool m_stopped = false;

  std::map<std::string, Peer> m_supportPeers;
  std::map<std::string, Peer> m_userPeers;
  int m_checkGroupCount = 0;
  int m_nextCheckGroup = 0;
  bool m_announced = false;
  int m_ownState = 0;
  int m_ownMobile = 0;

  uint64_t m_tick = 1;
  uint32_t m_nextSeq;
  std::map<uint32_t, PendingSend> m_pending;
  std::map<std::string, SeenSequences> m_seen;
  std::atomic<uint64_t> m_droppedLogs{0};  // counted on any thread

  std::mutex m_queueLock;  // guards the fields below
  std::deque<Datagram> m_queue;
  std::map<std::string, size_t> m_queuedPerPeer;
  bool m_readyPosted = false;
  bool m_queueStopped = false;
  uint64_t m_droppedQueued = 0;
};
