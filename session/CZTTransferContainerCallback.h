// The unit's side of its in-chat file transfers. The transfers (another subsystem) report to the
// unit through CZTTransferContainerCallback and are driven by it through CZTTransferContainerInterface;
// the hub is given a CZTTransferFactory that makes them, so that this layer needs none of their code.
// Without a factory a unit has no transfers: transfer messages from the peer go unhandled.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class CZTClient;
class CZTJingleSocket;

class CZTTransferContainerCallback {
 public:
  virtual ~CZTTransferContainerCallback() = default;
  virtual bool OnSendCreated(int id, const std::wstring& sourcePath, const std::wstring& targetPath,
                             const std::wstring& name, uint64_t totalSize, bool isFile) = 0;
  // ask is false on entry; true makes the transfer wait for the agent's decision.
  virtual bool OnReceiveOffered(int id, const std::wstring& sourcePath, const std::wstring& receiveFolder,
                                const std::wstring& name, uint64_t totalSize, uint64_t startPosition, bool isFile,
                                bool resumable, bool& ask) = 0;
  // kind 3 information, 5 error.
  virtual void ShowNotice(int kind, const std::wstring& text) = 0;
  virtual void OnReceiveStarted(int id, const std::wstring& name, const std::wstring& targetPath, bool isFile,
                                bool resumed) = 0;
  virtual void OnSendProgress(int id, uint32_t startTick, uint64_t totalSize, uint64_t startPosition,
                              uint64_t confirmedPosition) = 0;
  virtual void OnReceiveProgress(int id, uint32_t startTick, uint64_t totalSize, uint64_t startPosition,
                                 uint64_t position) = 0;
  virtual void OnFinished(int id, int code, bool sending, bool isFile, const std::wstring& path) = 0;
  virtual void OnAutoReceive(int id) = 0;
};

class CZTTransferContainerInterface {
 public:
  using Items = std::map<std::wstring, std::wstring>;
  virtual ~CZTTransferContainerInterface() = default;
  // A folder path ends with "\".
  virtual void OfferFiles(bool isFile, const std::wstring& path) = 0;
  // 0 accept, 1 continue, 2 receive under another name, 3 refuse, 4 cancel sending, 5 cancel receiving.
  virtual void OnListCommand(int id, int command) = 0;
  virtual void ReceiveAs(int id, const std::wstring& folder, const std::wstring& name) = 0;
  // A message from the peer; handled stays false for commands that are not transfer messages.
  // data is the raw bytes after a last item "data:", or null.
  virtual void OnPeerMessage(const std::wstring& command, const Items& items, const std::string* data,
                             bool& handled) = 0;
};

// The transfer list of a chat window, as the unit drives it.
class CZTTransferUIContainerCallback {
 public:
  virtual ~CZTTransferUIContainerCallback() = default;
  // The agent chose a file or a folder (a folder path ends with "\") to send.
  virtual void OnUserSend(bool isFile, const std::wstring& path) = 0;
  // The agent chose where to receive an offer.
  virtual void OnUserAnswer(int id, const std::wstring& folder, const std::wstring& name) = 0;
};

class CZTTransferUIContainerInterface {
 public:
  virtual ~CZTTransferUIContainerInterface() = default;
  // Modal pickers; the choice comes back through OnUserSend.
  virtual void PickFiles() = 0;
  virtual void PickFolder(int peerProtocolVersion) = 0;
  virtual bool AddSendItem(int id, const std::wstring& sourcePath, const std::wstring& name, uint64_t totalSize,
                           bool isFile) = 0;
  virtual bool AddReceiveItem(int id, const std::wstring& sourcePath, const std::wstring& receiveFolder,
                              const std::wstring& name, uint64_t totalSize, uint64_t startPosition, bool isFile,
                              bool resumable) = 0;
  virtual void HandleItemButton(int id, int action) = 0;
  virtual void OnReceiveStarted(int id, const std::wstring& name, const std::wstring& targetPath, bool isFile,
                                bool resumed) = 0;
  virtual void OnSendProgress(int id, uint32_t startTick, uint64_t totalSize, uint64_t startPosition,
                              uint64_t confirmedPosition) = 0;
  virtual void OnReceiveProgress(int id, uint32_t startTick, uint64_t totalSize, uint64_t startPosition,
                                 uint64_t position) = 0;
  virtual void OnFinished(int id, int code, bool sending, bool isFile, const std::wstring& path) = 0;
  // Separates the list from its chat window before it is deleted.
  virtual void Detach() = 0;
};

class CZTChatDlgInterface;

class CZTTransferFactory {
 public:
  virtual ~CZTTransferFactory() = default;
  // The transfer list of the chat window; null when there is none. The unit owns it.
  virtual CZTTransferUIContainerInterface* CreateTransferList(CZTChatDlgInterface* chatWindow, CZTClient* ownProfile,
                                                              CZTClient* peerProfile,
                                                              CZTTransferUIContainerCallback* owner) = 0;
  // chatSocket is the unit's own field: the container reads it at every send (null while the
  // unit has no chat stream). The unit owns the container and deletes it before itself.
  virtual CZTTransferContainerInterface* CreateTransferContainer(CZTClient* ownProfile, CZTClient* peerProfile,
                                                                 CZTJingleSocket* const* chatSocket,
                                                                 CZTTransferContainerCallback* owner) = 0;
};
