// The chat window of one session with a customer's program or a colleague agent: the
// conversation ("ZTShowRichEdit"), the input ("ZTInputRichEdit"), the font bar, the tool bar
// (emotions, shake, chat record, files, screenshot), the side pages of "switch" and the status
// lines. It never talks to the network: everything that leaves the window goes to its owner, the
// session unit, through CZTChatDlgCallback; the unit tells it what arrived through
// CZTChatDlgInterface. It lives free or in the chat frame (CZTWindowImplChildrenChat).
//
// The pictures of an answer taken from the web are fetched on a worker thread that holds only
// its own copies (addresses and files) and posts its end to the window's handle; the window
// takes the result only for the answer it still waits for. The screenshot tool runs as its own
// process; a thread waits for it and posts its end the same way.
//
// Main thread only (but the two workers named above).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/CZTChatFont.h"
#include "session/CZTChatDlgInterface.h"
#include "ui/chat/CZTWindowImplChildrenChat.h"
#include "ui/chat/ZTChatContent.h"
#include "ui/shell/CZTMenuDlgCallback.h"
#include "ui/shell/CZTVersionDlg.h"
#include "ui/webchat/CColorPicker.h"
#include "ui/webchat/CZTEmotionDlg.h"
#include "ui/webchat/CZTRichEditUICallback.h"
#include "ui/webchat/ZTTransferNotice.h"

class CZTChatRecord;
class CZTChatRecordUI;
class CZTClient;
class CZTInputRichEditUI;
class CZTShowRichEditUI;
class CZTMessageBoxDlg;

namespace DuiLib {
class CTabLayoutUI;
}

class CZTChatDlg : public CZTWindowImplChildrenChat,
                   public virtual CZTChatDlgInterface,
                   public CZTRichEditUICallback,
                   public CColorPickerCallback,
                   public CZTVersionDlgCallback,
                   public CZTMenuDlgCallback,
                   public CZTEmotionDlgCallback {
 public:
  // The pictures of the waiting answer are fetched (wParam: the answer's number).
  static constexpr UINT kPicturesDownloadedMessage = 2048;
  // The screenshot tool put its picture on the clipboard.
  static constexpr UINT kScreenshotMessage = 2388;
  // The screenshot tool's process ended (posted by the thread that waits for it).
  static constexpr UINT kScreenshotEndedMessage = 2389;
  static constexpr UINT kShakeTimer = 256;
  static constexpr UINT kShakeBlockMs = 20000;
  static constexpr DWORD kSoundPauseMs = 3000;
  // Side pages of "switch".
  static constexpr int kTransferPage = 2;
  static constexpr int kRecordPage = 6;
  static constexpr int kSidePanelWidth = 300;
  // A message longer than this is not sent (a chat stream frame carries at most 16 MiB).
  static constexpr size_t kMaxMessageChars = 100000;
  // The menus this window opens.
  static constexpr int kFileMenu = 0;
  static constexpr int kInputMenu = 3;
  static constexpr int kDisplayMenu = 4;
  static constexpr int kScreenshotMenu = 5;
  // Colours of the header lines.
  static constexpr COLORREF kOwnColor = RGB(16, 172, 133);
  static constexpr COLORREF kPeerColor = RGB(5, 161, 219);
  static constexpr COLORREF kSenderColor = RGB(0, 0, 0);
  // Limits of the web pictures of an answer.
  static constexpr DWORD kPictureTimeoutMs = 30000;
  static constexpr size_t kMaxPictureBytes = 10u * 1024 * 1024;

  CZTChatDlg();
  explicit CZTChatDlg(CZTChatDlgCallback* callback);
  ~CZTChatDlg() override;

  // Before the window is created. The record store and the profiles are the owner's and outlive
  // the window; the store is handed to the chat record page unchanged (null: an empty page).
  void Init(CZTChatRecord* recordStore, CZTClient* selfProfile, CZTClient* peerProfile, const std::wstring& peerName,
            CZTChatDlgCallback* callback);

  // Sending.
  void Send();
  void SendText(const std::wstring& text);
  void AppendText(const std::wstring& text);
  void ApplyFont();
  void ShowSidePanel(int width, int page);
  // An answer as JSON text: "text" and the "image" tags (base64 UTF-8 each). Pictures are fetched
  // first; the message goes once they are all in.
  void SendRichAnswer(const std::wstring& json);

  // What the in-chat transfer list asks of the window.
  void OnTransferStarted();
  void HideTransferPanel();
  void ShowStatusMessageWithLinks(const std::wstring& text, std::vector<ZTTransferNotice>& links, int kind);
  // The items of the transfer page (null when the layout has none).
  DuiLib::CContainerUI* GetTransferList() const;
  // A file or folder (name ending with "\") the agent sends, and whether it went completely.
  void OnFileSendStarted(bool isFile, const std::wstring& name) { AddSessionItem(isFile, name); }
  void OnFileSendEnded(const std::wstring& name, bool sent) { SetSessionItemState(name, sent ? 1 : 0); }

  // CZTChatDlgInterface: what the unit tells the window.
  void ShowChatMessage(double time, const std::wstring& text, const std::wstring& fontText,
                       const std::vector<ZTChatImage>& pictures, const std::wstring& senderName) override;
  void OnShakeReceived() override;
  void OnPictureReceived(const std::wstring& fileName, const std::wstring& path,
                         const std::wstring& position) override;
  void AppendDisplayLine(const std::wstring& text) override { AppendText(text); }
  void ShowStatusMessage(const std::wstring& text, int kind, bool record) override;
  void OnRemoteStarted() override {}
  void OnRemoteEnded() override {}
  void ShowChat() override { CZTWindowImplChildrenChat::ShowChat(); }
  void SetHeadRemote(bool on) override { CZTWindowImplChildrenChat::SetHeadRemote(on); }
  void ShowFromViewer() override { CZTWindowImplChildrenChat::ShowChat(); }
  void Close() override;
  HWND GetHWND() const override { return m_hWnd; }
  using CZTWindowImplBase::GetHWND;  // the extension library's, beside the unit's

  // Hooks of the derived support window (empty here).
  virtual void AddSessionItem(bool /*sending*/, const std::wstring& /*name*/) {}
  virtual void SetSessionItemState(const std::wstring& /*name*/, int /*state*/) {}
  virtual double GetSessionStartTime() { return 1.0; }
  virtual void OnMessageBoxEvent(int /*event*/) {}
  virtual void OnMessageBoxResult(int /*id*/, bool /*ok*/) {}
  virtual void OnMessageBoxClosed(int /*id*/, CZTMessageBoxDlg* /*box*/) {}
  virtual void OnChatActivity() {}
  virtual void RestoreSidePanel(bool /*transfersEnded*/) {}
  virtual DuiLib::CControlUI* CreateSmartQueryHost() { return nullptr; }
  virtual DuiLib::CControlUI* CreateCrmHost() { return nullptr; }
  virtual void OnSmartSearchSelection() {}
  virtual void BeforeSend() {}
  virtual void HideSmartQuery() {}

  // CZTWindowImplChildrenChat.
  std::wstring GetHeadImage() override { return L"talk.png"; }
  void FocusInput() override;
  void ClearChatBackground() override;
  void PasteToInput() override;

  // The popups' reports.
  void OnColorPicked(COLORREF color) override;
  void OnEmotionChosen(const std::wstring& picturePath) override;
  void OpenPictureViewer(int width, int height, const RECT& screenRect, const std::wstring& path,
                         bool animated) override;
  void OnVersionDlgClosed(CZTVersionDlg* dialog) override;
  void OnMenuItemClick(int menuId, int itemId) override;
  bool OnSkinChanged(const std::wstring& imagePath) override;
  void OpenWebDialog(const wchar_t* title, const wchar_t* url, HWND parent, int width, int height) override;

  // For the owner and the tests.
  CZTShowRichEditUI* GetDisplay() const { return m_pcShow; }
  CZTInputRichEditUI* GetInput() const { return m_pcInput; }
  CZTChatRecordUI* GetRecordPage() const { return m_pcRecord; }
  const CZTChatFont& GetFont() const { return m_font; }
  bool IsAnswerPending() const { return m_pendingSend != nullptr; }
  size_t PlaceholderCount() const { return m_pictureSlots.size(); }
  // The screenshot tool's command line for this window and Windows major version.
  std::wstring ScreenshotCommandLine(DWORD majorVersion) const;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTChatDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"chatdlg.xml"; }
  void OnFinalMessage(HWND hWnd) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

  // The agent's own message: stored, then sent (with the font the first time after a change).
  void DeliverOwnMessage(double time, const std::wstring& text, const std::vector<ZTChatImage>& pictures);
  void OnFileButtonClick(DuiLib::TNotifyUI& msg);
  void TakeScreenshot();

  CZTChatDlgCallback* m_callback = nullptr;
  CZTChatRecord* m_recordStore = nullptr;
  CZTClient* m_selfProfile = nullptr;
  CZTClient* m_peerProfile = nullptr;
  CZTInputRichEditUI* m_pcInput = nullptr;
  CZTShowRichEditUI* m_pcShow = nullptr;
  CZTChatRecordUI* m_pcRecord = nullptr;  // the layout owns it once inserted
  DuiLib::CTabLayoutUI* m_pcSwitch = nullptr;
  DuiLib::CTabLayoutUI* m_pcSwitchTools = nullptr;
  DuiLib::CControlUI* m_pcTransferList = nullptr;

 private:
  void ToggleFontBar();
  void OpenEmotionPicker(DuiLib::CControlUI* button);
  void OpenColorPicker(DuiLib::CControlUI* button);
  void OnShakeClick();
  void OnRecordClick();
  void PopupMenu(int menuId, DuiLib::CControlUI* anchor, int x, int y, int width,
                 const std::vector<struct ZTMenuItemInfo>& items);
  void OnScreenshotClick(DuiLib::TNotifyUI& msg);
  void ShowRightMenu(bool display, POINT point);
  void OnPicturesDownloaded(WPARAM answer);
  void OnScreenshotEnded();
  // The header line of the agent's own messages.
  void AppendOwnHeader(double time);
  // Replaces the one character at pos with the picture file; a file that shows nothing keeps a
  // character there, so later positions stay right.
  void PutPicture(long pos, const std::wstring& path);
  // The message sound (at most once in kSoundPauseMs) and the flash of a new line.
  void NotifyNewLine(bool scroll);
  bool IsMerged() const;
  std::wstring Text(const wchar_t* key, const wchar_t* fallback) const;

  std::unique_ptr<ZTChatContent> m_pendingSend;
  unsigned m_pendingAnswer = 0;  // the number of the answer m_pendingSend holds
  unsigned m_nextAnswer = 1;
  CZTVersionDlg* m_versionDlg = nullptr;
  std::map<std::pair<std::wstring, int>, long> m_pictureSlots;
  CZTChatFont m_font;
  bool m_fontSent = false;
  bool m_shakeAllowed = true;
  std::wstring m_peerName;
  DWORD m_lastSoundTick = 0;
  // The frame was hidden for the screenshot tool.
  bool m_frameHiddenForScreenshot = false;
};
