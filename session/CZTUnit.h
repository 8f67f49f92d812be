// The unit as every remote party needs it: its streams, the protocol commands every unit
// understands (chat messages with pictures, histories forwarded by a colleague, shakes, pictures
// on request, clipboard text, disconnect, the remote-view stream's close), and the party's chat
// window, message boxes and in-chat transfers. A received message goes through a chain of
// handlers: the common commands, then the session's, then the service's; what none takes goes
// to the transfer container.
//
// Names of pictures and of their owners come from the peer and end up in paths: only plain file
// names (no folder, drive or "..") are used; others are refused with a log line.
//
// Threads: main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "session/CZTChatDlgInterface.h"
#include "session/CZTSessionWindows.h"
#include "session/CZTTransferContainerCallback.h"
#include "session/CZTUnitBase.h"
#include "session/ZTChatImage.h"

class CZTUnit : public CZTUnitBase, public virtual CZTChatDlgCallback {
 public:
  // Bounds of the pictures one message may carry.
  static constexpr int kMaxPicturesPerMessage = 256;
  static constexpr DWORD kVncReopenPauseMs = 3000;
  static constexpr DWORD kStreamTimeoutMs = 60000;

  CZTUnit(CZTContainer* hub, CZTUnitCallback* owner);
  ~CZTUnit() override;

  // Stream operations.
  bool ConnectTo(CZTJingleSocket* stream, bool autoConnect);
  bool AcceptChatSocket(CZTJingleSocket* stream);
  bool OpenVncSocket();
  bool AcceptVncSocket(CZTJingleSocketByVnc* stream);

  // CZTChatDlgCallback: what the party's chat window reports.
  void OnChatDialogCreated() override {}
  void SendChatMessage(double time, const std::wstring& text, const std::wstring& fontText,
                       const std::vector<ZTChatImage>& pictures) override;
  void SaveRecordLine(int type, double time, const std::wstring& text,
                      const std::vector<std::pair<int, int>>& links) override;
  // Stores one chat line (type 1 sent, 2 received).
  void SaveRecord(int type, double time, const std::wstring& text, const std::wstring& fontText,
                  const std::vector<ZTChatImage>& pictures) override;
  void SendShake() override;
  void ChooseFiles() override;
  void ChooseFolder() override;
  void SendDroppedFiles(const std::vector<std::wstring>& paths) override;
  void OnTransferButton(int transferId, int action) override;
  void OpenExtensionPage(const std::wstring& title, const std::wstring& address, HWND owner, int width,
                         int height) override;
  void SendFile(const std::wstring& path) override;
  void OnChatDialogClosed() override;

  void TryDelete(bool closeExtension) override;
  void OnVncSocketOpened() override;
  void OnVncSocketClosed() override;
  void OnFinalMessage() override;
  void OnProtocolMessage(const std::wstring& text, const std::wstring& header, const Items& items,
                         const std::string* data) override;

  virtual bool IsChatWindowOpen() = 0;
  virtual void SetChatHeadRemote(bool on) = 0;
  virtual void OnWebChatRecord(const Items& items) = 0;
  virtual void SendClipboardText(const std::wstring&) {}
  virtual void HandleProtocolMessage(const std::wstring& text, const std::wstring& header, const Items& items,
                                     const std::string* data, bool& handled);
  virtual void HandleSessionMessage(const std::wstring& text, const std::wstring& header, const Items& items,
                                    const std::string* data, bool& handled) = 0;
  virtual void HandleServiceMessage(const std::wstring& text, const std::wstring& header, const Items& items,
                                    const std::string* data, bool& handled) = 0;
  virtual void OnChatImageSaved(const std::wstring& path, const std::wstring& position) = 0;

  CZTChatDlgInterface* GetChatDialog() const { return m_chatDialog; }
  HWND GetChatDialogWindow() const { return m_chatDialog ? m_chatDialog->GetHWND() : nullptr; }
  bool IsPeerFPrefixed() const { return m_peer.IsFPrefixedAccount(); }

  // A name from the peer that may become part of a path: not empty, no folder separator, no
  // drive, no "..".
  static bool IsPlainFileName(const std::wstring& name);
  // The pictures of a message: items image<i>, image_pos<i>, image_type<i> until image<i> is empty.
  static std::vector<ZTChatImage> ReadPictures(const Items& items, const std::wstring& peerAccount);

 protected:
  // The adoption both stream operations share.
  void AdoptChat(CZTJingleSocket* stream);
  CZTTransferContainerInterface* EnsureTransferContainer();

  CZTUnitCallback* m_unitCallback;
  CZTChatDlgInterface* m_chatDialog = nullptr;
  std::unique_ptr<CZTTransferContainerInterface> m_transferContainer;
  std::map<int, CZTMessageBoxInterface*> m_messageBoxes;
  int m_modalState = 0;

 private:
  using Handler = void (CZTUnit::*)(const std::wstring& header, const Items& items, const std::string* data);
  struct Command {
    const wchar_t* name;
    Handler handler;
  };
  static const Command kCommands[];

  void OnVncSocketCloseCommand(const std::wstring& header, const Items& items, const std::string* data);
  void OnDisconnectCommand(const std::wstring& header, const Items& items, const std::string* data);
  void OnChatMessageCommand(const std::wstring& header, const Items& items, const std::string* data);
  void OnWebChatRecordCommand(const std::wstring& header, const Items& items, const std::string* data);
  void OnShakeCommand(const std::wstring& header, const Items& items, const std::string* data);
  void OnAskImageCommand(const std::wstring& header, const Items& items, const std::string* data);
  void OnReplyImageCommand(const std::wstring& header, const Items& items, const std::string* data);
  void OnClipboardTextCommand(const std::wstring& header, const Items& items, const std::string* data);
  void AskForPicture(const std::wstring& command, const ZTChatImage& picture, const std::wstring* owner);
  // The file a picture request names, or empty when there is none.
  std::wstring FindRequestedPicture(bool web, const Items& items);
};
