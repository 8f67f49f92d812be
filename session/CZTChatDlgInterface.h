// The party's chat window as its unit sees it, and what the window reports to its owner, the
// unit. The chat windows (a higher layer) implement CZTChatDlgInterface; the unit never holds
// their class. Everything is called on the main thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "session/ZTChatImage.h"
#include "windows.h"

class CZTChatDlgInterface {
 public:
  virtual ~CZTChatDlgInterface() = default;
  // A sent or received message with its pictures (placeholders until their files exist).
  virtual void ShowChatMessage(double time, const std::wstring& text, const std::wstring& fontText,
                               const std::vector<ZTChatImage>& pictures, const std::wstring& title) = 0;
  virtual void OnShakeReceived() = 0;
  virtual void OnPictureReceived(const std::wstring& fileName, const std::wstring& path,
                                 const std::wstring& position) = 0;
  virtual void AppendDisplayLine(const std::wstring& text) = 0;
  // kind 3 info, 4 success, 5 error; store hands the line to the owner's SaveRecord.
  virtual void ShowStatusMessage(const std::wstring& text, int kind, bool store) = 0;
  virtual void OnRemoteStarted() = 0;
  virtual void OnRemoteEnded() = 0;
  // The colleague took over the customer of this hand-over (a window without hand-overs ignores it).
  virtual void OnSwitchSupportOk() {}
  virtual void ShowChat() = 0;
  // Closes the window; its final message reaches the owner's OnChatDialogClosed.
  virtual void Close() = 0;
  virtual HWND GetHWND() const = 0;

  // The service buttons and figures of a support session's chat window (harmless defaults: a
  // chat window without services ignores them).
  // A service began (after a customer's refusal of its end: the end request is withdrawn).
  virtual void OnServiceStarted(bool /*endRefused*/) {}
  virtual void OnServiceClosed() {}
  virtual void OnRemoteNotifyClosed() {}
  // The list-item head picture shows remote control.
  virtual void SetHeadRemote(bool /*on*/) {}
  virtual void SetRemainServiceCharge(const std::wstring& /*text*/) {}
  virtual void AddServiceCharge(const std::wstring& /*sum*/) {}
  // The viewer asks for the chat window: shown, or activated in the chat frame.
  virtual void ShowFromViewer() {}
  // The remote picture is on the screen (the window shows its start-remote status text).
  virtual void OnRemoteShown() {}
};

class CZTChatDlgCallback {
 public:
  virtual ~CZTChatDlgCallback() = default;
  virtual void OnChatDialogCreated() = 0;
  virtual void SendChatMessage(double time, const std::wstring& text, const std::wstring& fontText,
                               const std::vector<ZTChatImage>& pictures) = 0;
  // A status line with its links.
  virtual void SaveRecordLine(int type, double time, const std::wstring& text,
                              const std::vector<ZTChatLink>& links) = 0;
  virtual void SaveRecord(int type, double time, const std::wstring& text, const std::wstring& fontText,
                          const std::vector<ZTChatImage>& pictures) = 0;
  virtual void SendShake() = 0;
  virtual void ChooseFiles() = 0;
  virtual void ChooseFolder() = 0;
  virtual void SendDroppedFiles(const std::vector<std::wstring>& paths) = 0;
  // action 0 accept, 1 continue, 2 save as, 3 refuse, 4 cancel sending, 5 cancel receiving.
  virtual void OnTransferButton(int transferId, int action) = 0;
  virtual void OpenExtensionPage(const std::wstring& title, const std::wstring& address, HWND owner, int width,
                                 int height) = 0;
  virtual void SendFile(const std::wstring& path) = 0;
  // The window has received its final message.
  virtual void OnChatDialogClosed() = 0;
};
