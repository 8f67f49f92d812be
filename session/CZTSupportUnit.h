// The support session on one chat stream: the agent's side of a session with a customer's program
// or a colleague (an account beginning with "f"). It opens the session: the version exchange, the
// chat request and its answers (acceptance by the customer's user, refusal, the connect password,
// the customer-side extension files), then the party's chat window; and it carries the common
// unit protocol. A session with a customer reports its steps to the support hub.
//
// Phases follow from the members: connecting (no first packet), negotiating (no chat window),
// serving (chat window open), remote (remote-view stream open), closing (delete requested).
// Deletion waits for the connect-password dialog, so the dialog never outlives its unit.
//
// During the service the agent asks for free and paid services, charges and deposits; the
// customer's program answers, and a remote request of the customer's user is put to the agent.
// Either side may end the service.
//
// Names of extension files that the customer asks for end up in paths: only plain file names of
// the "user_extension" folder are sent; others are refused with a log line. Money is the agent's:
// the price of a charge and the sum of a deposit are those the agent asked for, never figures
// from the customer's answer (a differing figure is logged).
//
// Threads: main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "session/CZTNotifyDatabase.h"
#include "session/CZTSupportUnitCallback.h"
#include "session/CZTUnit.h"
#include "session/ZTConnectUserInfo.h"
#include "transport/ZTOperateInfo.h"
#include "webapi/CZTInteractToCRM.h"
#include "webapi/CZTInteractToWebByConnection.h"

// A charge the agent asks the customer to pay (from the chat window's charge list).
struct ZTChargeItem {
  std::wstring name;
  std::wstring price;
  std::wstring remainServiceCharge;
};

class CZTSupportUnit : public CZTUnit,
                       public CZTInteractToWebByConnection,
                       public CZTInputPasswordDlgOwner,
                       public CZTInteractToCRMCallback,
                       public CZTRemoteNotifyDlgOwner {
 public:
  // The connect-password timer.
  static constexpr UINT_PTR kPasswordTimerId = 3;
  static constexpr UINT kPasswordTimerMs = 15000;
  // The one-shot timer after which the customer's record is fetched (GetClientInfo).
  static constexpr UINT_PTR kClientInfoTimerId = 2000;
  static constexpr UINT kClientInfoTimerMs = 2500;
  // Caller ids of the unit's message boxes.
  static constexpr int kRemoteRequestBox = 0;
  static constexpr int kDeleteBox = 1;
  static constexpr int kCloseChatBox = 2;

  // supportOwner: the support hub (may be null; its calls are then skipped).
  CZTSupportUnit(bool outgoing, CZTContainer* hub, CZTUnitCallback* owner,
                 CZTSupportUnitCallback* supportOwner = nullptr);
  ~CZTSupportUnit() override;

  // The support hub and its dialogs; either may be null (their calls are then skipped).
  void SetSupportCallback(CZTSupportUnitCallback* callback) { m_supportCallback = callback; }
  void SetSupportDialogs(CZTSupportDialogs* dialogs) { m_dialogs = dialogs; }
  void SetConnectUserInfo(const ZTConnectUserInfo& info);
  // The hand-over record of an outgoing hand-over connection.
  void SetOperateInfo(const ZTOperateInfo& record);
  void SetTicketId(const std::wstring& ticketId) { m_connectUserInfo.ticketId = ticketId; }

  bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  bool IsChatWindowOpen() override { return m_chatDialog != nullptr; }
  void SetChatHeadRemote(bool on) override;
  void OnWebChatRecord(const Items&) override {}
  void SendClipboardText(const std::wstring& text) override;
  void OnViewerCommand(const std::wstring& command, const std::wstring& data) override;
  void OnVncSocketOpened() override;
  void OnVncSocketClosed() override;
  void OnMessageBoxResult(int callerId, bool ok) override;
  void HandleProtocolMessage(const std::wstring& text, const std::wstring& header, const Items& items,
                             const std::string* data, bool& handled) override;
  void HandleSessionMessage(const std::wstring& text, const std::wstring& header, const Items& items,
                            const std::string* data, bool& handled) override;
  void HandleServiceMessage(const std::wstring& text, const std::wstring& header, const Items& items,
                            const std::string* data, bool& handled) override;
  void OnChatImageSaved(const std::wstring& path, const std::wstring& position) override;
  void OnUnitTimer() override;
  void TryDelete(bool closeExtension) override;
  void OnFinalMessage() override;

  // The agent's requests from the chat window: a free or paid service, a charge, a deposit, the
  // end of the service, and remote control started or stopped.
  void RequestService(const ZTServiceChargeInfo& item);
  void AskPay(const ZTChargeItem& item);
  void SendPayDeposit(const std::wstring& money, const std::wstring& quantity, const std::wstring& sum);
  void SendEndService();
  bool StartRemote();
  void StopRemote();
  // The one-shot timer that fetches the customer's record (set when the service session was made).
  void StartClientInfoTimer();

  // CZTRemoteNotifyDlgOwner.
  void OnRemoteNotifyClose() override;
  void OnRemoteNotifyFinal() override;

  // CZTInteractToCRMCallback.
  void OnCrmResult(int result, int kind, int context, const std::string& text, const std::wstring& tag) override;

  // CZTInputPasswordDlgOwner.
  void OnPasswordEntered(const std::wstring& sessionId, const std::wstring& password) override;
  void OnPasswordCancelled() override;
  void OnInputPasswordDlgFinalMessage() override;

  bool IsOutgoing() const { return m_outgoing; }
  bool IsColleague() const { return m_peer.IsFPrefixedAccount(); }
  const std::wstring& GetCustomerSessionId() const { return m_customerSessionId; }
  const std::wstring& GetPeerProgramVersion() const { return m_peerProgramVersion; }
  double GetChatStartTime() const { return m_chatStartTime; }
  CZTInputPasswordDlgInterface* GetPasswordDialog() const { return m_passwordDialog; }
  CZTRemoteNotifyDlgInterface* GetRemoteNotifyDialog() const { return m_remoteNotify; }
  const ZTOperateInfo* GetOperateInfo() const { return m_operateInfo.get(); }
  const ZTConnectUserInfo& GetConnectUserInfo() const { return m_connectUserInfo; }
  CZTInteractToCRM* GetCrmClient() const { return m_crmClient.get(); }

  // Version order of dotted program versions ("5.0.10.0" > "5.0.2.0"): below 0, 0 or above 0.
  static int CompareProgramVersions(const std::wstring& a, const std::wstring& b);

 private:
  using Handler = void (CZTSupportUnit::*)(const Items& items, const std::string* data);
  struct Command {
    const wchar_t* name;
    Handler handler;
  };
  static const Command kProtocolCommands[];
  static const Command kSessionCommands[];
  static const Command kServiceCommands[];
  static bool Dispatch(CZTSupportUnit* unit, const Command* table, const std::wstring& header, const Items& items,
                       const std::string* data);

  void OnConnect(const Items& items, const std::string* data);
  void OnReconnection(const Items& items, const std::string* data);
  void OnConnected(const Items& items, const std::string* data);
  void OnReplyExtInfo(const Items& items, const std::string* data);
  void OnChatRequest(const Items& items, const std::string* data);
  void OnReceiveChat(const Items& items, const std::string* data);
  void OnConnectPasswordAsked(const Items& items, const std::string* data);
  void OnNoConnectPassword(const Items& items, const std::string* data);
  void OnRightConnectPassword(const Items& items, const std::string* data);
  void OnWrongConnectPassword(const Items& items, const std::string* data);
  void OnAcceptChat(const Items& items, const std::string* data);
  void OnRefuseChat(const Items& items, const std::string* data);
  void OnRefuseMultisession(const Items& items, const std::string* data);
  void OnRemoteRequest(const Items& items, const std::string* data);
  void OnAcceptFreeService(const Items& items, const std::string* data);
  void OnRefuseFreeService(const Items& items, const std::string* data);
  void OnPayServiceOk(const Items& items, const std::string* data);
  void OnPayServiceFail(const Items& items, const std::string* data);
  void OnReplyPayOk(const Items& items, const std::string* data);
  void OnReplyPayRefuse(const Items& items, const std::string* data);
  void OnPayDepositOk(const Items& items, const std::string* data);
  void OnPayDepositFail(const Items& items, const std::string* data);
  void OnRefuseEndService(const Items& items, const std::string* data);
  void OnEndServiceAnswer(const Items& items, const std::string* data);
  void OnEndServiceByCustomer(const Items& items, const std::string* data);
  void EndService(const wchar_t* header, const wchar_t* key, const wchar_t* defaultText);

  // The peer profile from the party's items; the connect request keeps its say on the chat window.
  void ReadPeer(const Items& items);
  std::wstring OwnProfileItems() const;
  // Sends the extension list when there is one; false when there is none to send.
  bool SendExtensionList();
  void OnChatAccepted();
  void OpenChatWindow(bool chatRequest);
  void ClosePasswordDialog();
  void CloseRemoteNotify();
  void CreateCrmClient();
  // The chat lines between the agent and the party since the chat started; false when none.
  bool ReadSessionLines(std::wstring& lines);
  // A notice over the chat window (none when there is none).
  void Notice(const std::wstring& text);
  void ShowStatus(const std::wstring& text);
  bool PeerProgramBelow5020() const;
  // Opens the remote-view stream for a service the customer accepted or paid.
  void OpenRemoteForService(const Items& items);
  bool IsSdkMode() const;
  // An answer the agent is waiting for (what is cleared); otherwise logged as out of order.
  bool Answers(bool waiting, const wchar_t* header);
  // Answers to the chat request that come after the session opened are not acted on again.
  bool IgnoredWhileServing(const wchar_t* command);
  void Tip(const std::wstring& text);
  static std::wstring Text(const wchar_t* key, const wchar_t* defaultText);

  bool m_outgoing;
  CZTSupportUnitCallback* m_supportCallback = nullptr;
  CZTSupportDialogs* m_dialogs = nullptr;
  CZTInputPasswordDlgInterface* m_passwordDialog = nullptr;
  std::wstring m_customerSessionId;
  std::wstring m_userCustomInfo;
  std::wstring m_pwkInfo;
  int m_notifiedCount = 0;
  int m_notifiedExpected = 0;
  double m_chatStartTime = 0;
  ZTConnectUserInfo m_connectUserInfo;
  bool m_hasConnectUserInfo = false;
  std::wstring m_peerProgramVersion;
  bool m_extensionListSent = false;
  std::unique_ptr<ZTOperateInfo> m_operateInfo;
  std::unique_ptr<CZTInteractToCRM> m_crmClient;
  CZTRemoteNotifyDlgInterface* m_remoteNotify = nullptr;
  UINT_PTR m_clientInfoTimer = 0;
  // The charge and the deposit asked for and not yet answered: what the answers are held to.
  std::unique_ptr<ZTChargeItem> m_pendingCharge;
  std::wstring m_pendingDepositSum;
  bool m_depositPending = false;
  // The service request and the end request that answers may come for.
  enum class ServiceAsked { kNone, kFree, kPaid };
  ServiceAsked m_serviceAsked = ServiceAsked::kNone;
  bool m_endServiceAsked = false;
  // The session opened (accepted, its chat window opened when there are windows).
  bool m_sessionOpen = false;
};
