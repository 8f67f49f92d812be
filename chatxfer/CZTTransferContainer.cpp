/*
 * Keeps the running transfers in two maps by id, one per direction, and drives them from two
 * sides: OfferFiles, OnListCommand and ReceiveAs for the agent, OnPeerMessage for the peer. A peer
 * message is looked up in a table whose row names the handler and, for messages that end a
 * transfer, the result code. The handlers leave positions and file data to CZTTransfer and act on
 * the state it returns. The endings here go through EndTransfer, which takes the transfer out of
 * its map before the owner hears of it.
 */
#include "chatxfer/CZTTransferContainer.h"

#include "foundation/CZTConfigIni.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"

namespace {

const wchar_t kSection[] = L"TransferContainer";

std::wstring Text(const wchar_t* key, const wchar_t* defaultText) {
  return CZTLanguage::GetInstance().GetText(kSection, key, defaultText);
}

// Kept as text so that a refusal can echo the id just as the peer wrote it; a missing id gives an
// empty string.
std::wstring IdText(const CZTTransfer::Items& items) {
  auto it = items.find(L"id");
  return it == items.end() ? std::wstring() : it->second;
}

int IdOf(const CZTTransfer::Items& items) { return WStrToInt(IdText(items)); }

}  // namespace

// The direction is seen from this side: the peer's "receive_..." messages concern what we send,
// its "send_..." messages what we receive. So "cancel_receive_file" ends one of our sendings with
// kPeerCancelledReceive (12). The code is 0 where the handler does not read it.
const CZTTransferContainer::PeerCommand CZTTransferContainer::kPeerCommands[] = {
    {L"trans_file?", &CZTTransferContainer::OnOffer, 0},
    {L"trans_folder?", &CZTTransferContainer::OnOffer, 0},
    {L"refuse_trans_file", &CZTTransferContainer::EndSendingByPeer, kRefusedByPeer},
    {L"refuse_trans", &CZTTransferContainer::EndSendingByPeer, kRefusedByPeer},
    {L"receive_file_data", &CZTTransferContainer::OnDataRequest, 0},
    {L"send_file_data", &CZTTransferContainer::OnData, 0},
    {L"cancel_send_file", &CZTTransferContainer::EndReceivingByPeer, kPeerCancelledSend},
    {L"send_file_fail", &CZTTransferContainer::EndReceivingByPeer, kPeerSendFailed},
    {L"cancel_receive_file", &CZTTransferContainer::EndSendingByPeer, kPeerCancelledReceive},
    {L"receive_file_fail", &CZTTransferContainer::EndSendingByPeer, kPeerReceiveFailed},
    {L"receive_file_ok", &CZTTransferContainer::EndSendingByPeer, kSent},
};

// Both the profile and the socket variable are held by reference, so the caller must keep them
// alive as long as the container.
CZTTransferContainer::CZTTransferContainer(CZTTransferContainerCallback* owner, const CZTTransferPeerProfile& peer,
                                           CZTJingleSocket* const& chatSocket)
    : m_owner(owner), m_peer(peer), m_chatSocket(chatSocket), m_freeDiskBytes(&GetFreeDiskBytes) {}

// m_peer binds to the object m_ownedPeer holds, so m_ownedPeer must stay declared before m_peer in
// the class, and peer must not be null.
CZTTransferContainer::CZTTransferContainer(CZTTransferContainerCallback* owner,
                                           std::unique_ptr<const CZTTransferPeerProfile> peer,
                                           CZTJingleSocket* const& chatSocket)
    : m_owner(owner),
      m_ownedPeer(std::move(peer)),
      m_peer(*m_ownedPeer),
      m_chatSocket(chatSocket),
      m_freeDiskBytes(&GetFreeDiskBytes) {}

// Remaining transfers go silently: the peer is not told.
CZTTransferContainer::~CZTTransferContainer() = default;

// The pointer stays owned by the map and dangles once the transfer ends.
const CZTTransfer* CZTTransferContainer::FindSending(int id) const {
  auto it = m_sending.find(id);
  return it == m_sending.end() ? nullptr : it->second.get();
}

const CZTTransfer* CZTTransferContainer::FindReceiving(int id) const {
  auto it = m_receiving.find(id);
  return it == m_receiving.end() ? nullptr : it->second.get();
}

void CZTTransferContainer::OfferFiles(bool isFile, const std::wstring& path) {
  auto transfer = std::make_unique<CZTTransfer>(m_peer, m_chatSocket);
  if (!transfer->InitSend(isFile, path)) {
    Log(L"cannot offer " + path);
    return;
  }
  // 256 entries still pass, 257 do not. The transfer is not yet in the map, so returning simply
  // drops it.
  if (transfer->GetEntries().size() > static_cast<size_t>(kMaxFolderEntries)) {
    const std::wstring format = Text(L"file_large", L"文件夹 %s 包含超过 %d 个文件和文件夹，建议打包传输");
    if (m_owner) m_owner->ShowNotice(kNoticeInformation,
                                     FormatWStr(format.c_str(), path.c_str(), kMaxFolderEntries));
    return;
  }
  const int id = transfer->GetId();
  // The owner learns the id before the transfer is in m_sending, so FindSending does not yet find
  // it during this call.
  if (m_owner)
    m_owner->OnSendCreated(id, transfer->GetSourcePath(), std::wstring(), transfer->GetName(),
                           transfer->GetTotalSize(), isFile);
  ZTKeyValueMessage offer(isFile ? L"trans_file?" : L"trans_folder?");
  transfer->AppendOfferItems(offer);
  // The move below empties the unique_ptr, hence the raw pointer. The transfer is stored before
  // the offer goes out, so that the peer's answer finds it.
  CZTTransfer* sent = transfer.get();
  m_sending[id] = std::move(transfer);
  sent->SendControl(offer);
}

// Works on drive paths only: "C:\in\a.txt" has its colon at index 1, so "C:" is asked. errorText
// is set only when the result is false.
bool CZTTransferContainer::CheckDiskSpace(const std::wstring& path, uint64_t bytesNeeded, std::wstring& errorText) {
  const size_t colon = path.find(L":\\");
  if (colon == std::wstring::npos) {
    errorText = Text(L"file_or_folder", L"文件或文件夹 ") + path + Text(L"route_wrong", L" 路径错误");
    return false;
  }
  uint64_t freeBytes = 0;
  if (!m_freeDiskBytes(path.substr(0, colon + 1), freeBytes)) {
    errorText = Text(L"get_file_folder", L"获取文件或文件夹 ") + path + Text(L"space_wrong", L" 所在磁盘的剩余空间出错");
    return false;
  }
  // Strictly less: a transfer that would fill the disk to the last byte is refused.
  if (bytesNeeded < freeBytes) return true;
  errorText = Text(L"file_or_folder", L"文件或文件夹 ") + path + Text(L"space_not_enough", L" 所在磁盘的剩余空间不足 ") +
              std::to_wstring(bytesNeeded);
  return false;
}

// Accepting or continuing an unknown id does nothing. For refusing and cancelling, the transfer is
// ended first and the peer told afterwards, so the message is built from the id alone.
void CZTTransferContainer::OnListCommand(int id, int command) {
  switch (command) {
    case kAccept:
    case kContinue: {
      auto it = m_receiving.find(id);
      if (it == m_receiving.end()) return;
      CZTTransfer& transfer = *it->second;
      const bool resume = command == kContinue;
      // A resumed reception needs room only for the rest: 1000 bytes in total with 400 present
      // need 600. The min keeps the unsigned subtraction from wrapping if the start lies beyond
      // the total.
      const uint64_t needed =
          resume ? transfer.GetTotalSize() - std::min(transfer.GetStartPosition(), transfer.GetTotalSize())
                 : transfer.GetTotalSize();
      std::wstring error;
      // On failure the offer stays in the map and the peer hears nothing, so the agent can free
      // space and accept again, or choose another folder through ReceiveAs.
      if (!CheckDiskSpace(transfer.GetTargetPath(), needed, error)) {
        if (m_owner) m_owner->ShowNotice(kNoticeError, error);
        return;
      }
      if (resume)
        transfer.RequestResume();
      else
        transfer.RequestFromStart();
      if (m_owner) m_owner->OnReceiveStarted(id, transfer.GetName(), transfer.GetTargetPath(), transfer.IsFile(), resume);
      return;
    }
    case kRefuse:
      EndTransfer(m_receiving, id, kRefusedByAgent);
      SendControl(m_peer.IsVersion31() ? L"refuse_trans_file" : L"refuse_trans", IntToWStr(id));
      return;
    case kCancelSend:
      EndTransfer(m_sending, id, kCancelledByAgent);
      SendControl(L"cancel_send_file", IntToWStr(id));
      return;
    case kCancelReceive:
      EndTransfer(m_receiving, id, kReceptionCancelled);
      SendControl(L"cancel_receive_file", IntToWStr(id));
      return;
    default:
      return;
  }
}

// Starts from the beginning, so the whole size is needed, and the space is checked on the drive of
// the new folder, not of the current target.
void CZTTransferContainer::ReceiveAs(int id, const std::wstring& folder, const std::wstring& name) {
  auto it = m_receiving.find(id);
  if (it == m_receiving.end()) return;
  CZTTransfer& transfer = *it->second;
  std::wstring error;
  if (!CheckDiskSpace(folder, transfer.GetTotalSize(), error)) {
    if (m_owner) m_owner->ShowNotice(kNoticeError, error);
    return;
  }
  transfer.ReceiveAs(folder, name);
  if (m_owner) m_owner->OnReceiveStarted(id, transfer.GetName(), transfer.GetTargetPath(), transfer.IsFile(), false);
}

// Built from the dispatch table, so a new row appears here without further change.
std::vector<std::wstring> CZTTransferContainer::GetPeerCommands() {
  std::vector<std::wstring> names;
  for (const PeerCommand& row : kPeerCommands) names.push_back(row.name);
  return names;
}

// handled turns true as soon as the command is known, even if the handler then refuses the message
// or finds no such transfer.
void CZTTransferContainer::OnPeerMessage(const std::wstring& command, const CZTTransfer::Items& items,
                                         const std::string* data, bool& handled) {
  handled = false;
  for (const PeerCommand& row : kPeerCommands) {
    if (command != row.name) continue;
    handled = true;
    (this->*row.handler)(row, items, data);
    return;
  }
}

// The result ends with a backslash: a configured "D:\in" becomes "D:\in\". With nothing configured
// it is ReceivedFiles below the module folder, which must bring its own trailing backslash.
std::wstring CZTTransferContainer::GetReceiveFolder() const {
  std::wstring folder = CZTConfigIni().GetString(L"Chat", L"recv_file_path");
  if (folder.empty()) return FormatWStr(L"%sReceivedFiles\\", GetModuleFolder().c_str());
  if (folder.back() != L'\\') folder += L'\\';
  return folder;
}

void CZTTransferContainer::OnOffer(const PeerCommand& row, const CZTTransfer::Items& items, const std::string*) {
  const bool isFile = std::wstring(row.name) == L"trans_file?";
  const std::wstring idText = IdText(items);
  const int id = IdOf(items);
  // Both sides name a transfer by the sender's id: a second offer under a running id would
  // take over the first one's messages.
  if (m_receiving.count(id) != 0) {
    Log(L"offer " + idText + L" refused: a transfer of that id is running");
    SendControl(L"receive_file_fail", idText);
    return;
  }
  if (!m_owner) {
    Log(L"offer " + idText + L" refused: nobody to ask");
    SendControl(m_peer.IsVersion31() ? L"refuse_trans_file" : L"refuse_trans", idText);
    return;
  }
  const std::wstring folder = GetReceiveFolder();
  auto transfer = std::make_unique<CZTTransfer>(m_peer, m_chatSocket);
  bool resumePossible = false;
  if (!transfer->InitReceive(isFile, folder, items, resumePossible)) {
    SendControl(L"receive_file_fail", idText);
    return;
  }
  bool ask = false;
  // The transfer is not in m_receiving yet, so the owner must answer through ask; an accept
  // command issued inside this call would find nothing.
  m_owner->OnReceiveOffered(id, transfer->GetSourcePath(), folder, transfer->GetName(), transfer->GetTotalSize(),
                            transfer->GetStartPosition(), isFile, resumePossible, ask);
  if (ask) {
    // Stored before OnAutoReceive, so that the owner can accept the offer from within that call.
    m_receiving[id] = std::move(transfer);
    CZTConfigIni ini;
    // Either auto_receive alone is enough, or auto_connect together with a peer connected by
    // password.
    if (ini.GetInt(L"Main", L"auto_receive", 0) != 0 ||
        (m_peer.IsConnectedWithPassword() && ini.GetInt(L"Main", L"auto_connect", 0) != 0))
      m_owner->OnAutoReceive(id);
    return;
  }
  const uint64_t needed = resumePossible ? transfer->GetTotalSize() - transfer->GetStartPosition()
                                         : transfer->GetTotalSize();
  std::wstring error;
  // Unlike an offer waiting for the agent, this one has nobody to retry it: the peer is told of
  // the failure and the transfer is dropped.
  if (!CheckDiskSpace(transfer->GetTargetPath(), needed, error)) {
    m_owner->ShowNotice(kNoticeError, error);
    SendControl(L"receive_file_fail", idText);
    return;
  }
  CZTTransfer* started = transfer.get();
  // In the map before the first request leaves, since the peer's data is matched by id.
  m_receiving[id] = std::move(transfer);
  if (resumePossible)
    started->RequestResume();
  else
    started->RequestFromStart();
}

// A request for an unknown id is answered with a cancel, so that the peer learns the sending is
// gone.
void CZTTransferContainer::OnDataRequest(const PeerCommand&, const CZTTransfer::Items& items, const std::string*) {
  const int id = IdOf(items);
  auto it = m_sending.find(id);
  if (it == m_sending.end()) {
    SendControl(L"cancel_send_file", IdText(items));
    return;
  }
  CZTTransfer& transfer = *it->second;
  switch (transfer.OnDataRequest(items)) {
    case CZTTransfer::kMore: {
      // The progress shown is the position the peer names in its request, not what has been handed
      // to the socket.
      uint64_t confirmed = 0;
      CZTTransfer::ReadSize(items, L"position", confirmed);
      if (m_owner)
        m_owner->OnSendProgress(id, transfer.GetStartTick(), transfer.GetTotalSize(), transfer.GetStartPosition(),
                                confirmed);
      return;
    }
    case CZTTransfer::kComplete:
      // Any other peer confirms with "header:receive_file_ok"; a 3.1 peer never does.
      if (m_peer.IsVersion31()) EndTransfer(m_sending, id, kSent);
      return;
    default:
      EndTransfer(m_sending, id, kSendFailed);
      return;
  }
}

void CZTTransferContainer::OnData(const PeerCommand&, const CZTTransfer::Items& items, const std::string* data) {
  const int id = IdOf(items);
  auto it = m_receiving.find(id);
  if (it == m_receiving.end()) {
    SendControl(L"cancel_receive_file", IdText(items));
    return;
  }
  CZTTransfer& transfer = *it->second;
  uint64_t newPosition = 0;
  switch (transfer.OnData(items, data, newPosition)) {
    case CZTTransfer::kMore:
      if (m_owner)
        m_owner->OnReceiveProgress(id, transfer.GetStartTick(), transfer.GetTotalSize(), transfer.GetStartPosition(),
                                   newPosition);
      return;
    case CZTTransfer::kComplete:
      // Destroys the transfer, so the reference above must not be used afterwards; the
      // confirmation needs only the id.
      EndTransfer(m_receiving, id, kReceived);
      if (!m_peer.IsVersion31()) SendControl(L"receive_file_ok", IntToWStr(id));
      return;
    default:
      EndTransfer(m_receiving, id, kReceiveFailed);
      return;
  }
}

// An id that is not running is ignored without a reply.
void CZTTransferContainer::EndSendingByPeer(const PeerCommand& row, const CZTTransfer::Items& items,
                                            const std::string*) {
  EndTransfer(m_sending, IdOf(items), row.code);
}

void CZTTransferContainer::EndReceivingByPeer(const PeerCommand& row, const CZTTransfer::Items& items,
                                              const std::string*) {
  EndTransfer(m_receiving, IdOf(items), row.code);
}

// map must be m_sending or m_receiving itself, since its address decides the direction reported.
// Returns false, with no report, if the id is not there.
bool CZTTransferContainer::EndTransfer(TransferMap& map, int id, int code) {
  auto it = map.find(id);
  if (it == map.end()) return false;
  // Moved out so that the entry is gone before OnFinished runs, while the object lives on to
  // supply the path until this method returns.
  std::unique_ptr<CZTTransfer> transfer = std::move(it->second);
  map.erase(it);
  const bool sending = &map == &m_sending;
  // Only these two cancellations delete the partial data here; after a failed reception this
  // method leaves it in place.
  if (code == kReceptionCancelled || code == kPeerCancelledSend) transfer->DeletePartial();
  if (m_owner)
    m_owner->OnFinished(id, code, sending, transfer->IsFile(),
                        sending ? transfer->GetSourcePath() : transfer->GetTargetPath());
  return true;
}

// Without a chat stream the message is dropped, not queued. The socket is read anew at each call
// because the unit may replace it.
void CZTTransferContainer::SendControl(const std::wstring& command, const std::wstring& idText) {
  CZTJingleSocket* socket = m_chatSocket;
  if (!socket) return;
  ZTKeyValueMessage message(command);
  message.Add(L"id", idText);
  Log(L"==> " + message.ToLogText());
  const std::string bytes = message.ToBytes();
  socket->SendFrame(bytes.data(), static_cast<int>(bytes.size()));
}

void CZTTransferContainer::Log(const std::wstring& text) const { WriteLog(text, m_peer.GetLogTag()); }
