// What a support unit reports to the support hub about its session, and the connect-password
// dialog it opens while the customer's program asks for a password. Called on the main thread.
#pragma once

#include <string>

#include "windows.h"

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
};
