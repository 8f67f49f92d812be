// The running in-chat transfers of one unit: those the agent sends and those the agent receives.
// Turns the agent's choices into transfer messages, answers every transfer message of the chat
// stream, checks free disk space before anything is received, and reports each step to its owner.
//
// An offer is received only with the owner's consent: without an owner it is refused.
//
// Thread: the unit's window thread, which also delivers the chat stream's messages; no locks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chatxfer/CZTTransfer.h"
#include "chatxfer/CZTTransferPeerProfile.h"
#include "session/CZTTransferContainerCallback.h"
#include "transport/CZTJingleSocket.h"

class CZTTransferContainer : public CZTTransferContainerInterface {
 public:
  // Kinds of CZTTransferContainerCallback::ShowNotice.
  enum NoticeKind { kNoticeInformation = 3, kNoticeError = 5 };
  // Codes that end a transfer, reported with OnFinished.
  enum Code {
    kRefusedByAgent = 3,       // receiving; the target path
    kCancelledByAgent = 4,     // sending; the source path
    kReceptionCancelled = 5,   // receiving, partial data deleted
    kSendFailed = 6,           // sending
    kReceiveFailed = 7,        // receiving
    kSent = 8,                 // sending
    kReceived = 9,             // receiving
    kRefusedByPeer = 10,       // sending
    kPeerCancelledSend = 11,   // receiving, partial data deleted
    kPeerCancelledReceive = 12,  // sending
    kPeerSendFailed = 13,      // receiving
    kPeerReceiveFailed = 14,   // sending
  };
  // Commands of the transfer list.
  enum ListCommand { kAccept = 0, kContinue = 1, kReceiveAs = 2, kRefuse = 3, kCancelSend = 4, kCancelReceive = 5 };
  // A folder with this many files and folders inside is not offered.
  static constexpr int kMaxFolderEntries = 256;

  using FreeDiskBytesSource = std::function<bool(const std::wstring& drive, uint64_t& bytes)>;

  // chatSocket is the unit's own field, read at every send (null while there is no chat stream).
  CZTTransferContainer(CZTTransferContainerCallback* owner, const CZTTransferPeerProfile& peer,
                       CZTJingleSocket* const& chatSocket);
  // The same, owning the peer's profile.
  CZTTransferContainer(CZTTransferContainerCallback* owner, std::unique_ptr<const CZTTransferPeerProfile> peer,
                       CZTJingleSocket* const& chatSocket);
  // A field of a derived stream type would bind to a temporary copy of the pointer.
  template <typename Stream>
  CZTTransferContainer(CZTTransferContainerCallback*, const CZTTransferPeerProfile&, Stream* const&) = delete;
  ~CZTTransferContainer() override;
  CZTTransferContainer(const CZTTransferContainer&) = delete;
  CZTTransferContainer& operator=(const CZTTransferContainer&) = delete;

  // Offers one file, or a folder (path ending with "\").
  void OfferFiles(bool isFile, const std::wstring& path) override;
  void OnListCommand(int id, int command) override;
  // Receives a waiting offer into another folder (ending with "\") under another name.
  void ReceiveAs(int id, const std::wstring& folder, const std::wstring& name) override;
  // A message of the chat stream: command (after "header:"), its items and its data bytes (null
  // when it has none). handled is false for anything that is not a transfer message.
  void OnPeerMessage(const std::wstring& command, const CZTTransfer::Items& items, const std::string* data,
                     bool& handled) override;
  bool CheckDiskSpace(const std::wstring& path, uint64_t bytesNeeded, std::wstring& errorText);
  // The commands of the peer's messages that OnPeerMessage takes.
  static std::vector<std::wstring> GetPeerCommands();

  // Where free disk space is asked (GetFreeDiskBytes unless replaced, for tests).
  void SetFreeDiskBytesSource(FreeDiskBytesSource source) { m_freeDiskBytes = std::move(source); }

  const CZTTransfer* FindSending(int id) const;
  const CZTTransfer* FindReceiving(int id) const;
  size_t GetSendingCount() const { return m_sending.size(); }
  size_t GetReceivingCount() const { return m_receiving.size(); }

 private:
  using TransferMap = std::map<int, std::unique_ptr<CZTTransfer>>;
  struct PeerCommand;
  using PeerHandler = void (CZTTransferContainer::*)(const PeerCommand& row, const CZTTransfer::Items& items,
                                                      const std::string* data);
  // One row per message of the peer: its command, what handles it, and the code it ends with.
  struct PeerCommand {
    const wchar_t* name;
    PeerHandler handler;
    int code;
  };
  static const PeerCommand kPeerCommands[];

  void OnOffer(const PeerCommand& row, const CZTTransfer::Items& items, const std::string* data);
  void OnDataRequest(const PeerCommand& row, const CZTTransfer::Items& items, const std::string* data);
  void OnData(const PeerCommand& row, const CZTTransfer::Items& items, const std::string* data);
  void EndSendingByPeer(const PeerCommand& row, const CZTTransfer::Items& items, const std::string* data);
  void EndReceivingByPeer(const PeerCommand& row, const CZTTransfer::Items& items, const std::string* data);

  bool EndTransfer(TransferMap& map, int id, int code);
  std::wstring GetReceiveFolder() const;
  void SendControl(const std::wstring& command, const std::wstring& idText);
  void Log(const std::wstring& text) const;

  CZTTransferContainerCallback* m_owner;
  std::unique_ptr<const CZTTransferPeerProfile> m_ownedPeer;
  const CZTTransferPeerProfile& m_peer;
  CZTJingleSocket* const& m_chatSocket;
  TransferMap m_sending;
  TransferMap m_receiving;
  FreeDiskBytesSource m_freeDiskBytes;
};
