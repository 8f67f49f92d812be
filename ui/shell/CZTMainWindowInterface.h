// The agent's main window as the UI controller sees it, in both directions: what the window asks
// of the controller (CZTMainDlgCallback), what the controller asks of the window
// (CZTMainWindowInterface), and the factory through which the controller makes it after the
// sign-in (CZTMainWindowFactory). The window itself lives in a folder of its own; the program's
// entry hands its factory in, and without one the controller makes a plain frame.
//
// Main thread only, both ways.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "windows.h"

class CZTSupportContainer;
struct ZTConnectUserInfo;
struct ZTSupportInfo;
struct ZTOperateInfo;

class CZTMainDlgCallback {
 public:
  virtual ~CZTMainDlgCallback() = default;

  // The agent chose to exit (the close prompt, the menu).
  virtual void OnExit() = 0;
  virtual void ActivateChat(const std::wstring& peer, uint16_t index) = 0;
  // False for a null rectangle; otherwise true, and the rectangle is the tray button's on screen
  // (empty when it cannot be found).
  virtual bool GetTrayIconRect(RECT* rect) = 0;
  virtual void StartTrayMessageIcon() = 0;
  virtual void StopTrayMessageIcon() = 0;
  // Checks the ID (9 digits; an agent: "f" and 8 digits) and the proxy ID (empty, or 9 digits),
  // telling the agent what is wrong, and connects; index receives the chat stream's index.
  // False when a check failed, a session with the ID is open (it comes to the front) or the
  // connection could not be started.
  virtual bool ConnectById(const std::wstring& id, const std::wstring& proxy, bool agent, uint16_t* index,
                           ZTConnectUserInfo* record, bool flag) = 0;
  virtual void CancelConnect(const std::wstring& id, const std::wstring& proxy, uint16_t index) = 0;
  // The main menu at (x, y) on screen, with the notices entry.
  virtual void OnShowMenu(HWND window, int x, int y) = 0;
  virtual void SaveAndSendNotification(const std::wstring& peer, const std::wstring& title,
                                       const std::wstring& content, const std::wstring& datetime) = 0;
  virtual void SendAnswerQuestion(const std::wstring& peer, const std::wstring& question) = 0;
  virtual void SendOrderReply(const std::wstring& id, const std::wstring& peer, const std::wstring& action) = 0;
  // The agent read the new messages: the tray's notice ends.
  virtual void OnMessagesViewed() = 0;
  virtual void FlashTray(bool stop) = 0;
  // The window had its final message; the controller deletes it.
  virtual void OnMainDlgFinalMessage() = 0;
  virtual void ShowSelectSupportDlg(HWND owner, const ZTOperateInfo& record, const std::wstring& customer) = 0;
  virtual int CountVisibleChatWindows() = 0;
  // A connect by ID failed at the window's end (the peer is offline or gave up).
  virtual void OnConnectFailed(const std::wstring& id, uint16_t index) = 0;
  // The chat frame's window, which takes the screenshot hot key; null while there is no frame.
  virtual HWND GetChatFrameWindow() = 0;
};

class CZTMainWindowInterface {
 public:
  virtual ~CZTMainWindowInterface() = default;

  // The agents of the own company, in the agent list's order (the colleague selection reads
  // them); null while the window keeps none.
  virtual const std::vector<ZTSupportInfo*>* GetOwnAgents() { return nullptr; }

  // Builds the window (no parent, no title), hidden; false when it could not be made.
  virtual bool Build() = 0;
  // Null before Build and after the window is gone.
  virtual HWND Handle() const = 0;
  virtual void Center() = 0;
  virtual void SetVisible(bool visible) = 0;
  // exit true: the window closes for good and its final message follows
  // (CZTMainDlgCallback::OnMainDlgFinalMessage); false: it is only hidden.
  virtual void CloseWindow(bool exit) = 0;

  // The tunnel: 1 online, 0 offline or the login failed, -1 kicked out.
  virtual void OnOnlineStateChanged(int state) = 0;
  // The exit is under way: the window says so ("正在退出，请耐心等待...").
  virtual void ShowExitWait() = 0;

  // The question tip of the tray: false when there is no question to show.
  virtual bool ShowQATip() = 0;
  virtual void CloseQATip() = 0;
  virtual void CloseQATipIfMouseOutside() = 0;
  virtual void BringToFront() = 0;
  virtual void EnableAskOption() = 0;
  virtual void SetMessageCount(int count) = 0;
  virtual void HideMessageCounts() = 0;
  virtual bool IsCustomerWaiting(const std::wstring& customer) = 0;
  virtual void RequestNotices() = 0;

  // A connect by ID: the customer is asked to accept, the connection stands, or it failed.
  virtual void SetAcceptPending() = 0;
  virtual void OnConnectSucceeded(const std::wstring& id, const std::wstring& proxy) = 0;
  virtual void OnConnectFailed() = 0;
  // The agent cancelled in the progress window: an empty ID cancels the connect running now.
  virtual void CancelConnectById(const std::wstring& id) = 0;
  // The connects a start link asks for: a second start's customer id, and a launcher's "remote"
  // link with its connect token and session. False when no connect started (the agent is
  // offline, or for the remote link another connect runs).
  virtual bool ConnectFromUserUniqueId(const std::wstring& id, const std::wstring& customInfo) = 0;
  virtual bool ConnectFromStartLink(const std::wstring& id, const std::wstring& connectToken, int flag,
                                    const std::wstring& customInfo, const std::wstring& sessionId) = 0;
  // A connect by ID runs now: a remote link waits for its end.
  virtual bool IsConnectRunning() = 0;
  // The web clients stop at the exit: the contact list's work stops too.
  virtual void ForwardToUserList() = 0;
};

class CZTMainWindowFactory {
 public:
  virtual ~CZTMainWindowFactory() = default;
  // The main window of the signed-in agent, not yet built; null when it cannot be made.
  // accountIndex is the login dialog's slot of the account ("Account_<n>" of config.ini).
  virtual std::unique_ptr<CZTMainWindowInterface> CreateMainWindow(CZTSupportContainer& hub, int accountIndex,
                                                                   CZTMainDlgCallback* owner) = 0;
};
