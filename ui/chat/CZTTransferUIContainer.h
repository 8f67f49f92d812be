// The agent's view of the in-chat transfers of one unit: one item per transfer in the transfer
// page of the unit's chat window, the dialogs that pick what to send and where to receive, and
// the result line of each transfer that ends. The unit owns it, hands it the transfer reports
// and gets the agent's choices back through CZTTransferUIContainerCallback.
//
// Clicks on the items' buttons are read by the chat window (the button's name and its tag, the
// transfer id) and come here through the unit with HandleItemButton before the transfer
// container acts on the same command.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "session/CZTTransferContainerCallback.h"
#include "ui/webchat/CZTTransferUI.h"

class CZTChatDlg;
class CZTClient;

class CZTTransferUIContainer : public CZTTransferUIContainerInterface {
 public:
  // Status kinds of the chat window.
  enum Kind { kInformation = 3, kSuccess = 4, kError = 5 };
  // The command of a button that this list acts on (receive under another name).
  static constexpr int kReceiveAsCommand = 2;
  static constexpr size_t kFileBufferChars = 16384;

  CZTTransferUIContainer(CZTTransferUIContainerCallback* owner, CZTChatDlg* chatWindow, CZTClient* ownProfile);
  ~CZTTransferUIContainer() override;
  CZTTransferUIContainer(const CZTTransferUIContainer&) = delete;
  CZTTransferUIContainer& operator=(const CZTTransferUIContainer&) = delete;

  void PickFiles() override;
  void PickFolder(int peerProtocolVersion) override;
  bool AddSendItem(int id, const std::wstring& sourcePath, const std::wstring& name, uint64_t totalSize,
                   bool isFile) override;
  bool AddReceiveItem(int id, const std::wstring& sourcePath, const std::wstring& receiveFolder,
                      const std::wstring& name, uint64_t totalSize, uint64_t startPosition, bool isFile,
                      bool resumable) override;
  void HandleItemButton(int id, int action) override;
  void OnReceiveStarted(int id, const std::wstring& name, const std::wstring& targetPath, bool isFile,
                        bool resumed) override;
  void OnSendProgress(int id, uint32_t startTick, uint64_t totalSize, uint64_t startPosition,
                      uint64_t confirmedPosition) override;
  void OnReceiveProgress(int id, uint32_t startTick, uint64_t totalSize, uint64_t startPosition,
                         uint64_t position) override;
  void OnFinished(int id, int code, bool sending, bool isFile, const std::wstring& path) override;
  // Takes every item out of the chat window's list and forgets the window.
  void Detach() override;

  const CZTTransferUI* FindSending(int id) const;
  const CZTTransferUI* FindReceiving(int id) const;
  size_t GetSendingCount() const { return m_sending.size(); }
  size_t GetReceivingCount() const { return m_receiving.size(); }

 private:
  using ItemMap = std::map<int, std::unique_ptr<CZTTransferUI>>;

  bool AddItem(ItemMap& map, int id, std::unique_ptr<CZTTransferUI> item);
  void RemoveItem(ItemMap& map, ItemMap::iterator it);
  void ShowResult(int code, bool isFile, const std::wstring& path);
  void ReceiveAs(int id);
  // The file dialog over the chat window with the one filter "all documents", starting in
  // initialFolder when it is set: with open, the open dialog for one or more existing files, else
  // the save dialog. The choice lands in buffer (NUL-ended); fileOffset, when given, gets where the
  // first name starts. False when the agent cancels.
  bool RunFileDialog(bool open, const std::wstring& initialFolder, std::vector<wchar_t>& buffer,
                     size_t* fileOffset) const;
  std::wstring KindWord(bool isFile) const;
  std::wstring Text(const wchar_t* key, const wchar_t* fallback) const;

  CZTTransferUIContainerCallback* m_owner;
  CZTChatDlg* m_chatWindow;
  CZTClient* m_ownProfile;
  ItemMap m_sending;
  ItemMap m_receiving;
};
