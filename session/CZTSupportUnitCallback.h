// What a support unit reports to the support hub about its session, and the dialogs it opens
// (the connect-password dialog while the customer's program asks for a password, the remote
// notice while a remote view is set up). Called on the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "session/CZTSessionDlgCallbacks.h"
#include "windows.h"

class CZTAppraiseDlgCallback;
class CZTChatDlgInterface;
class CZTClient;
class CZTSaveUserInfoDlgCallback;
class CZTSaveUserInfoDlgInterface;
class CZTSupportChatDlgCallback;
struct ZTAppraisal;
struct ZTConnectUserInfo;
struct ZTOperateInfo;

// The hub's side of a session, in the order of its operations. Every operation has a harmless
// default (nothing done, false, empty), so a recorder in a test names only what it watches; the
// hub implements all of them.
class CZTSupportUnitCallback {
 public:
  virtual ~CZTSupportUnitCallback() = default;
  // A row of the main window's session list, for integrations that tag sessions.
  virtual void AddSessionRow(const std::string& /*peer*/, const std::wstring& /*customId*/, uint16_t /*chatIndex*/) {}
  virtual void RemoveSessionRow(const std::string& /*peer*/, uint16_t /*chatIndex*/) {}
  // The company and computer names the contact lists know of the customer (both empty when none).
  virtual void FindUserNames(const std::string& /*peer*/, std::wstring& company, std::wstring& computer) {
    company.clear();
    computer.clear();
  }
  // A customer's program answered the agent's introduction.
  virtual void OnCreatingSession() {}
  // The connect area of the main window is ready for a new request.
  virtual void ResetConnectArea() {}
  // The agent chose a child account of a proxy customer: the hub connects to it anew.
  virtual void ConnectToProxyChild(const std::string& /*childId*/, const std::string& /*proxyPeer*/) {}
  // The customer's program is asking its user.
  virtual void OnWaitAccept(const std::string& /*peer*/) {}
  virtual void OnChatAccepted(const std::string& /*peer*/, const std::string& /*proxyId*/) {}
  virtual void OnConnectRefused() {}
  // The chat window of a customer is being opened, and has closed.
  virtual void OnBeginService(const std::wstring& /*ownAccount*/, const std::string& /*peer*/) {}
  virtual void OnEndService(const std::wstring& /*ownAccount*/, const std::string& /*peer*/) {}
  virtual bool CheckUserAllowed(const std::string& /*peer*/, const std::wstring& /*a*/, const std::wstring& /*b*/,
                                const std::wstring& /*c*/) {
    return false;
  }
  virtual void UpdateContactInfo(const std::string& /*peer*/, const std::wstring& /*company*/,
                                 const std::wstring& /*computer*/, const std::wstring& /*contact*/,
                                 const std::wstring& /*phone*/) {}
  virtual void UploadAppraiseRecord(const std::wstring& /*score*/, const std::wstring& /*comment*/,
                                    const std::wstring& /*sessionId*/) {}
  virtual void UploadProblemRecord(const std::wstring& /*userCustomInfo*/, const std::wstring& /*startTime*/,
                                   const std::wstring& /*endTime*/, const std::wstring& /*problem*/,
                                   const std::wstring& /*sessionId*/) {}
  // The customer's contact group id (empty when the customer is in no contact group).
  virtual std::wstring GetCustomerGroup(const std::string& /*peer*/) { return std::wstring(); }
  virtual void GetCustomerField(const std::string& /*peer*/, std::wstring& /*value*/) {}
  virtual void OnCustomerSessionStarted(const std::string& /*peer*/) {}
  // Hand-over to a colleague and its requests.
  virtual void ShowSelectSupportDlg(const std::wstring& /*target*/, const ZTOperateInfo& /*record*/) {}
  virtual bool AddContinueServiceRequest(const std::string& /*peer*/, const ZTOperateInfo& /*record*/,
                                         const std::wstring& /*dateTime*/) {
    return false;
  }
  virtual void ForwardOperateToOwner(const std::wstring& /*target*/, uint16_t /*socketIndex*/) {}
  virtual void PlayRecording(const std::wstring& /*path*/) {}
  virtual void OnSwitchAccepted() {}
  virtual void SendSwitchSupportOk(const ZTOperateInfo& /*record*/) {}
  virtual HWND GetMainWindow() { return nullptr; }
  // Sessions running at once.
  virtual int GetUnitCount() { return 0; }
  virtual void RaiseViewer(const std::string& /*peer*/) {}
  // When a unit whose stream delivered a packet goes: the chat lines since chatStartTime (a date
  // value; 0 for an incoming session) are to be uploaded.
  virtual void UploadChatRecord(const std::string& /*peer*/, const std::wstring& /*userCustomInfo*/,
                                double /*chatStartTime*/) {}
  virtual void OnCompanyAdded(const std::wstring& /*id*/, const std::wstring& /*name*/) {}

  // The hub's hand-over operations: it connects to the customer of an accepted hand-over with the
  // record (its ConnectTo; the new unit holds the record) and shows its wait window and the
  // success text.
  virtual bool ConnectForHandOver(const std::wstring& /*peer*/, const std::wstring& /*proxy*/,
                                  const ZTOperateInfo& /*record*/) {
    return false;
  }
  virtual void ShowSwitchWaitDlg() {}
  virtual void ShowSwitchSucceeded(const std::wstring& /*text*/) {}
  // The main window's visitor chat list: a web visitor taken over, and its forwarded history.
  virtual void TakeOverWebVisitor(const std::wstring& /*visitor*/, const std::wstring& /*title*/) {}
  virtual void OnWebChatRecord(const std::map<std::wstring, std::wstring>& /*items*/) {}
};

// The owner of the connect-password dialog as the session sees it (the dialog's own callback
// in the user interface forwards to it).
class CZTInputPasswordDlgOwner {
 public:
  virtual ~CZTInputPasswordDlgOwner() = default;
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

// The notice a session shows while a remote view is set up.
class CZTRemoteNotifyDlgOwner {
 public:
  virtual ~CZTRemoteNotifyDlgOwner() = default;
  // The agent closed the notice.
  virtual void OnRemoteNotifyClose() = 0;
  // The window is gone; the owner forgets it.
  virtual void OnRemoteNotifyFinal() = 0;
};

class CZTRemoteNotifyDlgInterface {
 public:
  virtual ~CZTRemoteNotifyDlgInterface() = default;
  virtual void ShowMessage(const std::wstring& text) = 0;
  // Moved off the screen, so the session can show it again.
  virtual void HideAway() = 0;
  virtual bool IsVisible() const = 0;
  // Destroys the window; its final message (OnRemoteNotifyFinal) comes before Close returns.
  virtual void Close() = 0;
};

class CZTSupportDialogs {
 public:
  virtual ~CZTSupportDialogs() = default;
  // Hidden, fitted to its content and centred over parent; null when it cannot be made.
  virtual CZTInputPasswordDlgInterface* CreateInputPasswordDialog(CZTInputPasswordDlgOwner* owner, HWND parent) = 0;
  // With the description, centred over parent and moved away at once; null when it cannot be made.
  virtual CZTRemoteNotifyDlgInterface* CreateRemoteNotifyDialog(const std::wstring& /*description*/,
                                                                CZTRemoteNotifyDlgOwner* /*owner*/, HWND /*parent*/) {
    return nullptr;
  }
  // The after-service window, created, centred over parent and shown; null when it cannot be
  // made. flags: the three after-service permissions of the agent's profile (problem types
  // required, page mode, binding forbidden). The window edits info, the unit's record, in place.
  virtual CZTSaveUserInfoDlgInterface* CreateSaveUserInfoDialog(CZTSaveUserInfoDlgCallback* /*owner*/,
                                                                const CZTClient& /*ownProfile*/,
                                                                const CZTClient& /*peerProfile*/,
                                                                ZTConnectUserInfo& /*info*/,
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
  // The chooser of a proxy customer's account (not self-deleting), listing the main client and
  // the children that childMessage (the customer's "connected" message) names; created over
  // parent, centred and shown. Null when it cannot be made.
  virtual CZTSelectProxyChildDlgInterface* CreateSelectProxyChildDialog(CZTSelectProxyChildDlgCallback* /*owner*/,
                                                                        const std::wstring& /*mainId*/,
                                                                        const std::wstring& /*childMessage*/,
                                                                        HWND /*parent*/) {
    return nullptr;
  }
  // The appraisal window (it deletes itself), centred over parent and shown; false when it
  // cannot be made.
  virtual bool ShowAppraiseDialog(CZTAppraiseDlgCallback* /*owner*/, const ZTAppraisal& /*appraisal*/,
                                  HWND /*parent*/) {
    return false;
  }
};
