// What a support unit reports to the support hub about its session, and the connect-password
// dialog it opens while the customer's program asks for a password. Called on the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "transport/ZTOperateInfo.h"
#include "windows.h"

class CZTAppraiseDlgCallback;
class CZTChatDlgInterface;
class CZTClient;
class CZTSupportChatDlgCallback;
class CZTSaveUserInfoDlgCallback;
class CZTSaveUserInfoDlgInterface;
struct ZTAppraisal;
struct ZTConnectUserInfo;

class CZTSupportUnitCallback {
 public:
  virtual ~CZTSupportUnitCallback() = default;
  // A customer's program answered the agent's introduction.
  virtual void OnCreatingSession() = 0;
  // The connect area of the main window is ready for a new request.
  virtual void ResetConnectArea() = 0;
  // The customer's program is asking its user.
  virtual void OnWaitAccept(const std::string& peer) = 0;
  virtual void OnChatAccepted(const std::string& peer, const std::string& proxyId) = 0;
  virtual void OnConnectRefused() = 0;
  // The chat window of a customer is being opened.
  virtual void OnBeginService(const std::wstring& ownAccount, const std::string& peer) = 0;
  // When a unit whose stream delivered a packet goes: the chat lines since chatStartTime (a date
  // value; 0 for an incoming session) are to be uploaded.
  virtual void UploadChatRecord(const std::string& peer, const std::wstring& userCustomInfo, double chatStartTime) = 0;

  // The service session, the after-service window, the hand-over and the window requests. A hub
  // that does not take part in one of them keeps the default (nothing, empty, false or 0).
  virtual void RemoveSessionRow(const std::string& /*peer*/, uint16_t /*chatIndex*/) {}
  virtual void OnEndService(const std::wstring& /*ownAccount*/, const std::string& /*peer*/) {}
  virtual void CheckUserAllowed(const std::string& /*peer*/, const std::wstring& /*a*/, const std::wstring& /*b*/,
                                const std::wstring& /*c*/) {}
  virtual void UpdateContactInfo(const std::string& /*peer*/, const std::wstring& /*a*/, const std::wstring& /*b*/,
                                 const std::wstring& /*c*/, const std::wstring& /*d*/) {}
  virtual void UploadAppraiseRecord(const std::wstring& /*record*/) {}
  virtual void UploadProblemRecord(const std::wstring& /*userCustomInfo*/, const std::wstring& /*startTime*/,
                                   const std::wstring& /*endTime*/, const std::wstring& /*problem*/,
                                   const std::wstring& /*sessionId*/) {}
  // The customer's contact group id, empty when the customer is in none.
  virtual std::wstring GetCustomerGroup(const std::string& /*peer*/) { return {}; }
  virtual void OnCustomerSessionStarted(const std::string& /*peer*/) {}
  // The agent picks the colleague for a hand-over; the hub then connects to the colleague with
  // the record (ConnectTo).
  virtual void ShowSelectSupportDlg(const std::wstring& /*target*/, const ZTOperateInfo& /*record*/) {}
  // A colleague's hand-over request; false when it is a duplicate (not shown again).
  virtual bool AddContinueServiceRequest(const std::string& /*peer*/, const ZTOperateInfo& /*record*/,
                                         const std::wstring& /*dateTime*/) {
    return false;
  }
  virtual void PlayRecording(const std::wstring& /*path*/) {}
  virtual void OnSwitchAccepted() {}
  // Tells the source agent that the customer went over (with the record's support_socket_index).
  virtual void SendSwitchSupportOk(const ZTOperateInfo& /*record*/) {}
  // Connects to the customer of an accepted hand-over: a new unit that holds the record.
  virtual bool ConnectTo(const std::wstring& /*peer*/, const std::wstring& /*proxy*/, const ZTOperateInfo& /*record*/) {
    return false;
  }
  // The hand-over wait window, and its success text.
  virtual void ShowSwitchWaitDlg() {}
  virtual void ShowSwitchSucceeded(const std::wstring& /*text*/) {}
  // The main window's visitor chat list: a web visitor taken over, and its forwarded history.
  virtual void TakeOverWebVisitor(const std::wstring& /*visitor*/, const std::wstring& /*title*/) {}
  virtual void OnWebChatRecord(const std::map<std::wstring, std::wstring>& /*items*/) {}
  virtual int GetUnitCount() { return 0; }
  virtual void RaiseViewer(const std::string& /*peer*/) {}
  virtual void OnCompanyAdded(const std::wstring& /*id*/, const std::wstring& /*name*/) {}
};

class CZTInputPasswordDlgCallback {
 public:
  virtual ~CZTInputPasswordDlgCallback() = default;
  virtual void OnPasswordEntered(const std::wstring& sessionId, const std::wstring& password) = 0;
  virtual void OnPasswordCancelled() = 0;
  // Once, after the dialog's window is gone.
  virtual void OnInputPasswordDlgFinalMessage() = 0;
};

class CZTInputPasswordDlgInterface {
 public:
  virtual ~CZTInputPasswordDlgInterface() = default;
  // One logon session of the customer's computer that the agent may choose.
  virtual void AddSession(const std::wstring& clientName, const std::wstring& userName, int state,
                          const std::wstring& sessionName, const std::wstring& sessionId) = 0;
  virtual void Show() = 0;
  // Destroys the window; the final message follows later.
  virtual void Close() = 0;
  virtual bool HasWindow() const = 0;
};

class CZTSupportDialogs {
 public:
  virtual ~CZTSupportDialogs() = default;
  // Hidden, fitted to its content and centred over parent; null when it cannot be made.
  virtual CZTInputPasswordDlgInterface* CreateInputPasswordDialog(CZTInputPasswordDlgCallback* owner, HWND parent) = 0;
  // The after-service window, created, centred over parent and shown; null when it cannot be
  // made. flags: the three after-service permissions of the agent's profile.
  virtual CZTSaveUserInfoDlgInterface* CreateSaveUserInfoDialog(CZTSaveUserInfoDlgCallback* /*owner*/,
                                                                const CZTClient& /*ownProfile*/,
                                                                const CZTClient& /*peerProfile*/,
                                                                const ZTConnectUserInfo& /*info*/,
                                                                const bool (&/*flags*/)[3],
                                                                const std::wstring& /*pwkInfo*/,
                                                                const std::wstring& /*ticketId*/, HWND /*parent*/) {
    return nullptr;
  }
  // The chat window of a ticket (a unit without stream), made with its title: in the chat frame
  // when the windows are merged, else centred; not yet shown. Null when it cannot be made.
  virtual CZTChatDlgInterface* CreateTicketChatDialog(CZTSupportChatDlgCallback* /*owner*/,
                                                      const ZTConnectUserInfo& /*info*/,
                                                      const CZTClient& /*ownProfile*/,
                                                      const CZTClient& /*peerProfile*/,
                                                      const std::wstring& /*ticketId*/,
                                                      const std::wstring& /*title*/) {
    return nullptr;
  }
  // The appraisal window (it deletes itself), centred over parent and shown; false when it
  // cannot be made.
  virtual bool ShowAppraiseDialog(CZTAppraiseDlgCallback* /*owner*/, const ZTAppraisal& /*appraisal*/,
                                  HWND /*parent*/) {
    return false;
  }
};
