// The support session on one chat stream: the agent's side of a session with a customer's program
// or a colleague (an account beginning with "f"). It opens the session: the version exchange, the
// chat request and its answers (acceptance by the customer's user, refusal, the connect password,
// the customer-side extension files), then the party's chat window; and it carries the common
// unit protocol. A session with a customer reports its steps to the support hub.
//
// Phases follow from the members: connecting (no first packet), negotiating (no chat window),
// serving (chat window open), closing (delete requested). Deletion waits for the connect-password
// dialog, so the dialog never outlives its unit.
//
// Names of extension files that the customer asks for end up in paths: only plain file names of
// the "user_extension" folder are sent; others are refused with a log line.
//
// Threads: main thread only.
#pragma once

#include <string>

#include "session/CZTSupportUnitCallback.h"
#include "session/CZTUnit.h"
#include "session/ZTConnectUserInfo.h"

class CZTSupportUnit : public CZTUnit, public CZTInputPasswordDlgCallback {
 public:
  // The connect-password timer.
  static constexpr UINT_PTR kPasswordTimerId = 3;
  static constexpr UINT kPasswordTimerMs = 15000;

  CZTSupportUnit(bool outgoing, CZTContainer* hub, CZTUnitCallback* owner);
  ~CZTSupportUnit() override;

  // The support hub and its dialogs; either may be null (their calls are then skipped).
  void SetSupportCallback(CZTSupportUnitCallback* callback) { m_supportCallback = callback; }
  void SetSupportDialogs(CZTSupportDialogs* dialogs) { m_dialogs = dialogs; }
  void SetConnectUserInfo(const ZTConnectUserInfo& info);

  bool IsChatWindowOpen() override { return m_chatDialog != nullptr; }
  void SetChatHeadRemote(bool) override {}
  void OnWebChatRecord(const Items&) override {}
  void OnViewerCommand(const std::wstring& command, const std::wstring& data) override;
  void HandleProtocolMessage(const std::wstring& text, const std::wstring& header, const Items& items,
                             const std::string* data, bool& handled) override;
  void HandleSessionMessage(const std::wstring& text, const std::wstring& header, const Items& items,
                            const std::string* data, bool& handled) override;
  void HandleServiceMessage(const std::wstring&, const std::wstring&, const Items&, const std::string*,
                            bool&) override {}
  void OnChatImageSaved(const std::wstring& path, const std::wstring& position) override;
  void OnUnitTimer() override;
  void TryDelete(bool closeExtension) override;
  void OnFinalMessage() override;

  // CZTInputPasswordDlgCallback.
  void OnPasswordEntered(const std::wstring& sessionId, const std::wstring& password) override;
  void OnPasswordCancelled() override;
  void OnInputPasswordDlgFinalMessage() override;

  bool IsOutgoing() const { return m_outgoing; }
  bool IsColleague() const { return m_peer.IsFPrefixedAccount(); }
  const std::wstring& GetCustomerSessionId() const { return m_customerSessionId; }
  const std::wstring& GetPeerProgramVersion() const { return m_peerProgramVersion; }
  double GetChatStartTime() const { return m_chatStartTime; }
  CZTInputPasswordDlgInterface* GetPasswordDialog() const { return m_passwordDialog; }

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

  // The peer profile from the party's items; the connect request keeps its say on the chat window.
  void ReadPeer(const Items& items);
  std::wstring OwnProfileItems() const;
  // Sends the extension list when there is one; false when there is none to send.
  bool SendExtensionList();
  void OnChatAccepted();
  void OpenChatWindow(bool chatRequest);
  void ClosePasswordDialog();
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
};
