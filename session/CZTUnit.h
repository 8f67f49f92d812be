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
#include <set>
#include <string>
#include <vector>

#include "session/CZTChatDlgInterface.h"
#include "session/CZTSessionWindows.h"
#include "session/CZTTransferContainerCallback.h"
#include "session/CZTUnitBase.h"
#include "session/ZTChatImage.h"

class CZTUnit : public CZTUnitBase,
                public virtual CZTChatDlgCallback,
                public CZTExtensionDlgCallback,
                public CZTTransferContainerCallback,
                public CZTTransferUIContainerCallback,
                public CZTSessionMessageBoxCallback {
 public:
  // Bounds of the pictures one message may carry.
  static constexpr int kMaxPicturesPerMessage = 256;
  static constexpr DWORD kVncReopenPauseMs = 3000;
  static constexpr DWORD kStreamTimeoutMs = 60000;
  // The largest file that may be offered in a chat: 2 GiB (exactly 2 GiB passes).
  static constexpr uint64_t kMaxOfferedFileBytes = 2147483648ull;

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
                      const std::vector<ZTChatLink>& links) override;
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

  // CZTExtensionDlgCallback.
  void OnExtensionDlgClosed() override;

  // CZTTransferContainerCallback.
  bool OnSendCreated(int id, const std::wstring& sourcePath, const std::wstring& targetPath, const std::wstring& name,
                     uint64_t totalSize, bool isFile) override;
  bool OnReceiveOffered(int id, const std::wstring& sourcePath, const std::wstring& receiveFolder,
                        const std::wstring& name, uint64_t totalSize, uint64_t startPosition, bool isFile,
                        bool resumable, bool& ask) override;
  void ShowNotice(int kind, const std::wstring& text) override;
  void OnReceiveStarted(int id, const std::wstring& name, const std::wstring& targetPath, bool isFile,
                        bool resumed) override;
  void OnSendProgress(int id, uint32_t startTick, uint64_t totalSize, uint64_t startPosition,
                      uint64_t confirmedPosition) override;
  void OnReceiveProgress(int id, uint32_t startTick, uint64_t totalSize, uint64_t startPosition,
                         uint64_t position) override;
  void OnFinished(int id, int code, bool sending, bool isFile, const std::wstring& path) override;
  void OnAutoReceive(int) override {}

  // CZTTransferUIContainerCallback.
  void OnUserSend(bool isFile, const std::wstring& path) override;
  void OnUserAnswer(int id, const std::wstring& folder, const std::wstring& name) override;

  // CZTSessionMessageBoxCallback.
  void OnMessageBoxShown(int) override {}
  void OnMessageBoxResult(int, bool) override {}
  void OnMessageBoxClosed(int callerId, CZTMessageBoxInterface* box) override;

  // A message box of the unit over its chat window; a box of the same caller id is shown again.
  void ShowMessageBox(int callerId, const std::wstring& text, int buttons);
  // Whether a dropped file or folder may be offered: no file in it over 2 GiB (said in the chat
  // window), every file in a folder readable.
  bool CheckFileSizes(const std::wstring& path);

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

  // The agent's choices: a file or folder (ending with "\") to send, a transfer list command.
  void OfferFiles(bool isFile, const std::wstring& path);
  void OnTransferListCommand(int id, int command);

  CZTChatDlgInterface* GetChatDialog() const { return m_chatDialog; }
  HWND GetChatDialogWindow() const { return m_chatDialog ? m_chatDialog->GetHWND() : nullptr; }
  bool IsPeerFPrefixed() const { return m_peer.IsFPrefixedAccount(); }

  // The longest chat line taken from the peer: ten times what the agent may send, far beyond
  // any typed or pasted line, while a line of ten megabytes would cost the agent gigabytes.
  static constexpr size_t kMaxChatMessageChars = 1000000;
  // A name from the peer that may become part of a path: not empty, no folder separator, no
  // drive, no "..", no control character and none of * ? " < > |.
  static bool IsPlainFileName(const std::wstring& name);
  // The pictures of a message: items image<i>, image_pos<i>, image_type<i> until image<i> is empty.
  static std::vector<ZTChatImage> ReadPictures(const Items& items, const std::wstring& peerAccount);

 protected:
  // The adoption both stream operations share.
  void AdoptChat(CZTJingleSocket* stream);
  CZTTransferContainerInterface* EnsureTransferContainer();
  CZTTransferUIContainerInterface* EnsureTransferList();
  void ShowAndStoreStatus(const std::wstring& text);
  // A picture this agent showed the peer in this session (a chat line or a forwarded web chat
  // line): only such pictures are served when the peer asks for one.
  void OfferPicture(bool web, const std::wstring& name) { (web ? m_offeredWebPictures : m_offeredPictures).insert(name); }

  CZTUnitCallback* m_unitCallback;
  CZTChatDlgInterface* m_chatDialog = nullptr;
  CZTExtensionDlgInterface* m_extensionDialog = nullptr;
  std::unique_ptr<CZTTransferContainerInterface> m_transferContainer;
  std::unique_ptr<CZTTransferUIContainerInterface> m_transferList;
  std::map<int, CZTMessageBoxInterface*> m_messageBoxes;
  int m_modalState = 0;

 private:
  // Pictures of this session, by file name: those this agent sent (served from its own folders),
  // those the peer named in its own lines (served from the peer's folder only), and those asked
  // for and not yet come (only these are stored, in the folder their kind asked for).
  std::set<std::wstring> m_offeredPictures;
  std::set<std::wstring> m_offeredWebPictures;
  std::set<std::wstring> m_peerPictures;
  struct AskedPicture {
    bool emotion = false;
    int pending = 0;  // requests not yet answered
  };
  std::map<std::wstring, AskedPicture> m_askedPictures;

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
