/*
 * Runs one session with a peer over a chat stream and, beside it, at most one vnc stream. Agent
 * actions become "header:..." item messages; incoming ones enter at OnProtocolMessage, which tries
 * the command table, then two further handler stages, then the transfers. Picture names sent,
 * received and asked for are remembered, and they decide which picture requests and replies are
 * honoured. The unit owns its windows, the transfer list and the transfer container. Deletion is
 * therefore staged: TryDelete asks the windows to close, their close callbacks delete them, and
 * OnFinalMessage passes to the base once none is left.
 */
#include "session/CZTUnit.h"

#include <cwchar>

#include "foundation/CZTChatFont.h"
#include "foundation/CZTLanguage.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "session/CZTContainer.h"
#include "transport/CZTJingleSocketByVnc.h"
#include "transport/ZTKeyValueMessage.h"

namespace {

// A missing key reads as an empty string, so a caller that must tell absent from empty has to use
// items.count, as OnDisconnectCommand does for "replay".
std::wstring Item(const CZTUnit::Items& items, const std::wstring& key) {
  auto it = items.find(key);
  return it == items.end() ? std::wstring() : it->second;
}

const std::wstring& Sep() { return GetItemSeparator(); }

// Like Item but without a copy, which lets OnChatMessageCommand measure a huge text before
// anything duplicates it. The reference is valid only while items lives and stays unchanged.
const std::wstring& ItemRef(const CZTUnit::Items& items, const std::wstring& key) {
  static const std::wstring kNone;
  auto it = items.find(key);
  return it == items.end() ? kNone : it->second;
}

// A name from the peer as the log shows it: control characters would otherwise reach the file.
std::wstring Printable(const std::wstring& name) {
  std::wstring out = name;
  for (wchar_t& c : out) c = (c < 0x20 || c == 0x7F) ? L'?' : c;
  return out;
}

// The local time as a date value: days since 30 December 1899, the time of day as the fraction.
double LocalNowAsDateValue() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Zeroed so that a failed conversion leaves a defined value. The conversion applies no time
  // zone, so local time in gives local ticks out.
  FILETIME file{};
  SystemTimeToFileTime(&now, &file);
  // A FILETIME counts 100-nanosecond steps since 1 January 1601, split into two 32-bit halves; a
  // day has 864,000,000,000 of them.
  const uint64_t ticks = (static_cast<uint64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
  constexpr double kTicksPerDay = 864000000000.0;
  constexpr double kDaysFrom1601To1899 = 109205.0;
  // Noon on 1 January 1900 is 109207.5 days after the start of 1601, and 109207.5 - 109205 gives
  // 2.5.
  return static_cast<double>(ticks) / kTicksPerDay - kDaysFrom1601To1899;
}

}  // namespace

// Searched from the top for an exact, case-sensitive match. A name listed here never reaches the
// later stages of OnProtocolMessage. Where two names share a handler, the handler tells them apart
// by the header it is passed, if it needs to.
const CZTUnit::Command CZTUnit::kCommands[] = {
    {L"vnc_socket_close", &CZTUnit::OnVncSocketCloseCommand},
    {L"disconnect", &CZTUnit::OnDisconnectCommand},
    {L"chat_message", &CZTUnit::OnChatMessageCommand},
    {L"chat_record", &CZTUnit::OnChatMessageCommand},
    {L"webchat_record", &CZTUnit::OnWebChatRecordCommand},
    {L"chat_shake", &CZTUnit::OnShakeCommand},
    {L"ask_chat_image", &CZTUnit::OnAskImageCommand},
    {L"ask_webchat_image", &CZTUnit::OnAskImageCommand},
    {L"reply_chat_image", &CZTUnit::OnReplyImageCommand},
    {L"chat_clipboardtext", &CZTUnit::OnClipboardTextCommand},
};

CZTUnit::CZTUnit(CZTContainer* hub, CZTUnitCallback* owner) : CZTUnitBase(hub, owner), m_unitCallback(owner) {}

// The order matters. The transfer container goes first because it was given pointers to this unit,
// its peer profile and its chat stream field. The list goes before the chat window it was created
// for.
CZTUnit::~CZTUnit() {
  m_transferContainer.reset();
  m_transferList.reset();
  for (auto& [callerId, box] : m_messageBoxes) delete box;
  delete m_extensionDialog;
  delete m_chatDialog;
}

// Gate for names from the peer before they are joined to a folder path. Any ".." is refused, even
// inside a name: "photo.1.png" passes, "a..b.png" does not. Separators, the drive colon, wildcards
// and control characters are refused too. FindRequestedPicture also applies it to account ids.
bool CZTUnit::IsPlainFileName(const std::wstring& name) {
  if (name.empty() || name == L"." || name.find(L"..") != std::wstring::npos) return false;
  for (wchar_t c : name) {
    if (c < 0x20 || c == 0x7F || std::wcschr(L"\\/:*?\"<>|", c) != nullptr) return false;
  }
  return true;
}

void CZTUnit::AdoptChat(CZTJingleSocket* stream) { AdoptChatSocket(stream); }

// A unit takes one chat stream. On false the given stream is neither adopted nor closed, so it
// remains the caller's concern. The connect message goes out right after Connect is called,
// without waiting here for a result.
bool CZTUnit::ConnectTo(CZTJingleSocket* stream, bool autoConnect) {
  if (m_chatSocket || !stream) return false;
  AdoptChat(stream);
  stream->Connect(kStreamTimeoutMs);
  Log(L"new unit by connect");
  SendText(L"header:connect" + Sep() + L"version:3.4" + Sep() + L"program_version:" + GetAppVersion() + Sep() +
           L"sessionid:" + m_peer.sessionid + Sep() + L"auto_connect:" + (autoConnect ? L"1" : L"0"));
  return true;
}

// The stream already in use wins over a new one. As in ConnectTo, a refused stream is left
// untouched for the caller. No connect message is sent from this side, since the peer opened the
// session.
bool CZTUnit::AcceptChatSocket(CZTJingleSocket* stream) {
  if (m_chatSocket) {
    Log(L"new connect arraive, but chat socket is exit, ignore");
    return false;
  }
  if (!stream) return false;
  AdoptChat(stream);
  stream->OpenChannel(kStreamTimeoutMs, false);
  Log(L"new unit by connect arraive");
  return true;
}

// The vnc stream is created from the chat stream, so it cannot be opened without one.
bool CZTUnit::OpenVncSocket() {
  if (m_vncSocket || !m_chatSocket || !m_hub) return false;
  // Refuses to reopen until kVncReopenPauseMs has passed since the last close. A tick of 0 means
  // no close so far; without that test a first open could be refused while the clock still reads
  // low.
  if (Clock().Now() - m_lastVncCloseTick < kVncReopenPauseMs && m_lastVncCloseTick != 0) return false;
  CZTJingleSocketByVnc* stream = m_hub->CreateVncSocket(m_chatSocket);
  if (!stream) return false;
  AdoptVncSocket(stream);
  stream->Connect(kStreamTimeoutMs);
  Log(L"create vnc socket to " + stream->GetName());
  return true;
}

// Unlike AcceptChatSocket, this closes a non-null stream it refuses, so the caller has nothing to
// clean up. The pause after a close applies only to streams opened from this side.
bool CZTUnit::AcceptVncSocket(CZTJingleSocketByVnc* stream) {
  if (!stream) return false;
  if (m_vncSocket || !m_chatSocket || !m_hub) {
    stream->CloseAsync();
    return false;
  }
  AdoptVncSocket(stream);
  stream->OpenChannel(kStreamTimeoutMs, false);
  Log(L"vnc socket Connect Arrive " + stream->GetName());
  return true;
}

// Pictures become numbered items from 0 without gaps, the form ReadPictures reads: a first picture
// a.png at position 12 gives image0:a.png and image_pos0:12. fontText is appended as it stands, so
// it must already be in item form. The time carries six decimals; taken as days, that resolves to
// about 0.09 seconds.
void CZTUnit::SendChatMessage(double time, const std::wstring& text, const std::wstring& fontText,
                              const std::vector<ZTChatImage>& pictures) {
  std::wstring message = L"header:chat_message" + Sep() + L"time:" + FormatWStr(L"%f", time) + Sep() + L"text:" +
                         ZTKeyValueMessage::WithoutSeparator(text);
  if (!fontText.empty()) message += Sep() + fontText;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const std::wstring n = std::to_wstring(i);
    // Offered before the message goes out: the peer answers with a request for the file, and
    // FindRequestedPicture refuses names this session has not offered.
    OfferPicture(false, pictures[i].m_fileName);
    message += Sep() + L"image" + n + L":" + pictures[i].m_fileName + Sep() + L"image_pos" + n + L":" +
               std::to_wstring(pictures[i].m_position) + Sep() + L"image_type" + n + L":" +
               std::to_wstring(pictures[i].m_kind);
  }
  SendText(message);
}

// Storing is best effort. Without a record store the line is skipped silently, and a failed write
// is only logged, so callers can't learn that the history has a gap.
void CZTUnit::SaveRecord(int type, double time, const std::wstring& text, const std::wstring& fontText,
                         const std::vector<ZTChatImage>& pictures) {
  CZTChatRecord* record = m_hub ? m_hub->GetChatRecord() : nullptr;
  if (!record) return;
  if (!record->AddRecord(m_ownProfile->GetAccount(), m_peer.GetAccount(), type, time, text, fontText, pictures, L"",
                         L"")) {
    Log(L"chat line not stored");
  }
}

void CZTUnit::SaveRecordLine(int type, double time, const std::wstring& text, const std::vector<ZTChatLink>& links) {
  CZTChatRecord* record = m_hub ? m_hub->GetChatRecord() : nullptr;
  if (!record) return;
  if (!record->AddRecordWithLinks(m_ownProfile->GetAccount(), m_peer.GetAccount(), type, time, text, links, L"")) {
    Log(L"status line not stored");
  }
}

void CZTUnit::SendShake() { SendText(L"header:chat_shake"); }

// m_modalState is 0 with no picker, 1 while one runs, and 2 when deletion was asked for meanwhile.
// If the peer disconnects with the picker open, TryDelete turns 1 into 2 and returns; once
// PickFiles is back, the 2 is seen here and the deletion is carried out.
void CZTUnit::ChooseFiles() {
  m_modalState = 1;
  if (CZTTransferUIContainerInterface* list = EnsureTransferList()) list->PickFiles();
  const bool deleteAsked = m_modalState == 2;
  // Must be reset before TryDelete, which returns at once while the state is still 2.
  m_modalState = 0;
  // Keep this last: the unit may not outlive the call.
  if (deleteAsked) TryDelete(false);
}

// Follows the same m_modalState steps as ChooseFiles. The picker is given the peer's protocol
// version, the value SendDroppedFiles tests itself before it offers a folder.
void CZTUnit::ChooseFolder() {
  m_modalState = 1;
  if (CZTTransferUIContainerInterface* list = EnsureTransferList()) list->PickFolder(m_peer.m_protocolVersion);
  const bool deleteAsked = m_modalState == 2;
  m_modalState = 0;
  if (deleteAsked) TryDelete(false);
}

void CZTUnit::ShowAndStoreStatus(const std::wstring& text) {
  // Without a chat window the text is lost. The last argument is true here but false in
  // ShowNotice, which stores its line itself.
  if (m_chatDialog) m_chatDialog->ShowStatusMessage(text, 3, true);
}

// Each path is judged alone, so a refused one does not stop those after it. Paths must not be
// empty where a folder is concerned, as the last character is inspected.
void CZTUnit::SendDroppedFiles(const std::vector<std::wstring>& paths) {
  EnsureTransferList();
  for (const std::wstring& path : paths) {
    if (!CheckFileSizes(path)) continue;
    if (!IsDirectory(path)) {
      // Version 31 is protocol 3.1, the one version that is refused folders; files still go to
      // such a peer.
      OnUserSend(true, path);
    } else if (m_peer.m_protocolVersion != 31) {
      // The trailing backslash is part of the OfferFiles contract for folders: "D:\work" is
      // offered as "D:\work\".
      OnUserSend(false, path.back() == L'\\' ? path : path + L"\\");
    } else {
      ShowAndStoreStatus(CZTLanguage::GetInstance().GetText(L"Unit", L"version_not_support",
                                                            L"对方所用版本为3.1，不支持传送文件夹 ") +
                         path);
    }
  }
}

// True means the path may be offered. A folder is walked depth first and the walk ends at the
// first refusal, so at most one oversized file is reported. A folder that can't be listed, or a
// single file that can't be opened, passes; an unreadable file inside a folder refuses the whole
// folder.
bool CZTUnit::CheckFileSizes(const std::wstring& path) {
  const std::wstring bigFile = CZTLanguage::GetInstance().GetText(L"Unit", L"big_file", L"文件超大(大于2G)，请分卷处理");
  if (IsDirectory(path)) {
    const std::wstring folder = path.back() == L'\\' ? path : path + L"\\";
    WIN32_FIND_DATAW entry{};
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return true;
    bool ok = true;
    do {
      const std::wstring name = entry.cFileName;
      // In a do-while loop, continue jumps to the condition, so FindNextFileW still advances to
      // the next entry.
      if (name == L"." || name == L"..") continue;
      const std::wstring child = folder + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // A refusal deeper down has already shown its message; false in ok ends the loop at this
        // level too.
        ok = CheckFileSizes(child);
        continue;
      }
      // Sharing is for reading only, so a file another program holds open for writing fails to
      // open and counts as unreadable.
      HANDLE file = CreateFileW(child.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      if (file == INVALID_HANDLE_VALUE) {
        ok = false;  // an unreadable file refuses the folder, silently
        continue;
      }
      LARGE_INTEGER size{};
      GetFileSizeEx(file, &size);
      CloseHandle(file);
      // The limit is inclusive: a file of exactly kMaxOfferedFileBytes passes. If the size can't
      // be read it stays 0 and passes as well.
      if (static_cast<uint64_t>(size.QuadPart) > kMaxOfferedFileBytes) {
        ShowAndStoreStatus(name + L"  " + bigFile);
        ok = false;
      }
    } while (ok && FindNextFileW(find, &entry));
    FindClose(find);
    return ok;
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return true;  // the transfer reports it later
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  CloseHandle(file);
  if (static_cast<uint64_t>(size.QuadPart) <= kMaxOfferedFileBytes) return true;
  const size_t slash = path.find_last_of(L'\\');
  // Only the last path part is shown: "D:\a\big.iso" is reported as "big.iso".
  ShowAndStoreStatus((slash == std::wstring::npos ? path : path.substr(slash + 1)) + L"  " + bigFile);
  return false;
}

// The same action number goes to both sides, the list first for its row and then the container for
// the transfer. Its meanings are those listed at OnListCommand.
void CZTUnit::OnTransferButton(int transferId, int action) {
  if (m_transferList) m_transferList->HandleItemButton(transferId, action);
  if (CZTTransferContainerInterface* transfers = EnsureTransferContainer()) transfers->OnListCommand(transferId, action);
}

void CZTUnit::OpenExtensionPage(const std::wstring& title, const std::wstring& address, HWND owner, int width,
                                int height) {
  // One extension page at a time: a request made while one is open is dropped, and the open page
  // keeps its content.
  if (m_extensionDialog || !m_hub || !m_hub->GetSessionWindows()) return;
  m_extensionDialog = m_hub->GetSessionWindows()->CreateExtensionDialog(title, address, width, height, this, owner);
}

void CZTUnit::OnExtensionDlgClosed() {
  if (!m_extensionDialog) return;
  delete m_extensionDialog;
  // Cleared before OnFinalMessage, which stops as long as this pointer is set. The unit may be
  // gone after that call.
  m_extensionDialog = nullptr;
  Log(L"delete extention dialog then try final message");
  OnFinalMessage();
}

void CZTUnit::SendFile(const std::wstring& path) { OnUserSend(true, path); }

// Created at first need and only with a chat window, to which the list belongs. A null result is
// not remembered, so the next call tries again, and callers must accept null.
CZTTransferUIContainerInterface* CZTUnit::EnsureTransferList() {
  if (!m_transferList && m_chatDialog && m_hub && m_hub->GetTransferFactory()) {
    m_transferList.reset(m_hub->GetTransferFactory()->CreateTransferList(m_chatDialog, m_ownProfile, &m_peer, this));
  }
  return m_transferList.get();
}

bool CZTUnit::OnSendCreated(int id, const std::wstring& sourcePath, const std::wstring&, const std::wstring& name,
                            uint64_t totalSize, bool isFile) {
  Log(L"transfer " + IntToWStr(id) + L" offered: " + sourcePath + L", " + std::to_wstring(totalSize) + L" bytes");
  // An offer of our own is answered with false without a chat window, whereas OnReceiveOffered
  // lets the peer's offer wait for one.
  if (!m_chatDialog) return false;
  // Without a transfer list the offer goes out and its reports reach the log only.
  CZTTransferUIContainerInterface* list = EnsureTransferList();
  return !list || list->AddSendItem(id, sourcePath, name, totalSize, isFile);
}

bool CZTUnit::OnReceiveOffered(int id, const std::wstring& sourcePath, const std::wstring& receiveFolder,
                               const std::wstring& name, uint64_t totalSize, uint64_t startPosition, bool isFile,
                               bool resumable, bool& ask) {
  // Nothing is received without the agent's consent: without a chat window the offer waits
  // for one instead of being received at once.
  ask = true;
  Log(L"transfer " + IntToWStr(id) + L" offered by the peer: " + name + L", " + std::to_wstring(totalSize) +
      L" bytes, for " + receiveFolder);
  if (!m_chatDialog) return true;
  CZTTransferUIContainerInterface* list = EnsureTransferList();
  return !list || list->AddReceiveItem(id, sourcePath, receiveFolder, name, totalSize, startPosition, isFile, resumable);
}

void CZTUnit::ShowNotice(int kind, const std::wstring& text) {
  // Stored first and regardless of a chat window, so a notice that nobody sees still appears in
  // the history.
  SaveRecordLine(kind, LocalNowAsDateValue(), text, {});
  if (m_chatDialog) m_chatDialog->ShowStatusMessage(text, kind, false);
}

void CZTUnit::OnReceiveStarted(int id, const std::wstring& name, const std::wstring& targetPath, bool isFile,
                               bool resumed) {
  Log(L"transfer " + IntToWStr(id) + (resumed ? L" continues into " : L" starts into ") + targetPath);
  // The reports use the list only if it exists. Creating one here would be pointless, since it
  // would have no row for a transfer whose offer it never saw.
  if (m_transferList) m_transferList->OnReceiveStarted(id, name, targetPath, isFile, resumed);
}

void CZTUnit::OnSendProgress(int id, uint32_t startTick, uint64_t totalSize, uint64_t startPosition,
                             uint64_t confirmedPosition) {
  if (m_transferList) m_transferList->OnSendProgress(id, startTick, totalSize, startPosition, confirmedPosition);
}

void CZTUnit::OnReceiveProgress(int id, uint32_t startTick, uint64_t totalSize, uint64_t startPosition,
                                uint64_t position) {
  if (m_transferList) m_transferList->OnReceiveProgress(id, startTick, totalSize, startPosition, position);
}

void CZTUnit::OnFinished(int id, int code, bool sending, bool isFile, const std::wstring& path) {
  Log(L"transfer " + IntToWStr(id) + (sending ? L" (sending " : L" (receiving ") + path + L") ended with " +
      IntToWStr(code));
  if (m_transferList) m_transferList->OnFinished(id, code, sending, isFile, path);
}

// Chosen, dropped and SendFile paths all come through here. Without a transfer factory they are
// dropped silently.
void CZTUnit::OnUserSend(bool isFile, const std::wstring& path) {
  if (CZTTransferContainerInterface* transfers = EnsureTransferContainer()) transfers->OfferFiles(isFile, path);
}

void CZTUnit::OnUserAnswer(int id, const std::wstring& folder, const std::wstring& name) {
  if (CZTTransferContainerInterface* transfers = EnsureTransferContainer()) transfers->ReceiveAs(id, folder, name);
}

// One box per callerId. If that caller's box still exists it is shown again with its old text and
// buttons, and the new ones are ignored.
void CZTUnit::ShowMessageBox(int callerId, const std::wstring& text, int buttons) {
  auto it = m_messageBoxes.find(callerId);
  if (it != m_messageBoxes.end()) {
    it->second->Show();
    return;
  }
  if (!m_hub || !m_hub->GetSessionWindows()) return;
  CZTMessageBoxInterface* box = m_hub->GetSessionWindows()->CreateMessageBox(false, text, L"", 1, buttons, callerId,
                                                                            this, GetChatDialogWindow());
  // A null box is not stored: an entry in the map, whatever its value, would keep OnFinalMessage
  // from ever passing.
  if (box) m_messageBoxes[callerId] = box;
}

void CZTUnit::OnMessageBoxClosed(int callerId, CZTMessageBoxInterface*) {
  auto it = m_messageBoxes.find(callerId);
  if (it == m_messageBoxes.end()) return;
  // The box deleted is the one on record for callerId; the pointer passed in is not used. The
  // entry must be erased before OnFinalMessage, which waits for an empty map.
  delete it->second;
  m_messageBoxes.erase(it);
  Log(L"delete message box");
  OnFinalMessage();
}

void CZTUnit::OnChatDialogClosed() {
  if (!m_chatDialog) return;
  if (m_transferList) {
    // The list is detached and deleted while its chat window still exists.
    m_transferList->Detach();
    m_transferList.reset();
  }
  Log(L"delete chat dialog then try delete unit");
  delete m_chatDialog;
  // Cleared before TryDelete, which would otherwise call Close on the deleted window.
  m_chatDialog = nullptr;
  TryDelete(false);
}

// Asks for the end rather than forcing it. Windows are told to close, and the unit lives on until
// their callbacks have emptied the set that OnFinalMessage checks. It may be called repeatedly.
void CZTUnit::TryDelete(bool closeExtension) {
  // A picker runs its own message loop inside a chat-window call: the unit goes when it returns.
  if (m_modalState == 1) {
    m_modalState = 2;
    Log(L"try delete unit with domodal window");
    return;
  }
  // The request is already on record; ChooseFiles or ChooseFolder carries it out when its picker
  // returns.
  if (m_modalState == 2) return;
  if (m_chatDialog) {
    Log(L"try delete unit with chat dialog open");
    m_chatDialog->Close();
  }
  if (m_extensionDialog) {
    Log(L"try delete unit with extension dialog open");
    // Unless the caller asks for it, an open extension page is left alone, and it keeps the unit
    // alive until it is closed.
    if (closeExtension) m_extensionDialog->Close();
  }
  // OnMessageBoxClosed erases from this map, so the loop depends on Close not calling it before
  // returning.
  for (auto& [callerId, box] : m_messageBoxes) {
    if (box && box->IsWindowOpen()) {
      Log(L"try delete unit with message box open");
      box->Close();
    }
  }
  CZTUnitBase::TryDelete(closeExtension);
}

void CZTUnit::OnVncSocketOpened() {
  if (m_chatDialog) m_chatDialog->OnRemoteStarted();
}

void CZTUnit::OnVncSocketClosed() {
  if (m_chatDialog) m_chatDialog->OnRemoteEnded();
}

// Passes to the base only when no window is left. Each close callback leads here again, directly
// or through TryDelete, so the last window to go lets the unit finish.
void CZTUnit::OnFinalMessage() {
  if (m_chatDialog) {
    Log(L"unit final message with chat dialog");
    return;
  }
  if (m_extensionDialog) {
    Log(L"unit final message with extension dialog");
    return;
  }
  if (!m_messageBoxes.empty()) {
    Log(L"unit final message with message box");
    return;
  }
  CZTUnitBase::OnFinalMessage();
}

// Needs no chat window, unlike the list, so the peer's offers are handled before one is open. The
// container gets the address of the chat stream field, not its current value, and so follows the
// field as streams come and go.
CZTTransferContainerInterface* CZTUnit::EnsureTransferContainer() {
  if (!m_transferContainer && m_hub && m_hub->GetTransferFactory()) {
    m_transferContainer.reset(m_hub->GetTransferFactory()->CreateTransferContainer(m_ownProfile, &m_peer,
                                                                                   GetChatSocketField(), this));
  }
  return m_transferContainer.get();
}

// The order of the stages sets precedence: a later stage sees a message only if the earlier ones
// left handled false. The transfer container comes last, and is created here if the message is the
// first to need it.
void CZTUnit::OnProtocolMessage(const std::wstring& text, const std::wstring& header, const Items& items,
                                const std::string* data) {
  bool handled = false;
  HandleProtocolMessage(text, header, items, data, handled);
  if (!handled) HandleSessionMessage(text, header, items, data, handled);
  if (!handled) HandleServiceMessage(text, header, items, data, handled);
  // Leaves without touching a member, because a handler such as OnDisconnectCommand may have ended
  // in TryDelete.
  if (handled) return;
  if (CZTTransferContainerInterface* transfers = EnsureTransferContainer()) {
    transfers->OnPeerMessage(header, items, data, handled);
  }
  if (!handled) Log(L"unknown command " + header + L" ignored");
}

void CZTUnit::HandleProtocolMessage(const std::wstring&, const std::wstring& header, const Items& items,
                                    const std::string* data, bool& handled) {
  for (const Command& command : kCommands) {
    if (header == command.name) {
      // Set before the call, so a known command counts as handled even when its handler drops the
      // content as invalid.
      handled = true;
      (this->*command.handler)(header, items, data);
      return;
    }
  }
}

void CZTUnit::OnVncSocketCloseCommand(const std::wstring&, const Items& items, const std::string*) {
  long long index = 0;
  if (!m_vncSocket || !ZTKeyValueMessage::ParseNumber(Item(items, L"socket_index"), 0, 65535, index)) return;
  // The peer names the stream it closed. With stream 7 open, a late message about stream 6 is
  // ignored instead of closing the new one.
  if (static_cast<uint16_t>(index) != m_vncSocket->GetIndex()) return;
  Log(L"close vnc socket to " + m_vncSocket->GetName() + L" on receive remote vnc close");
  // The owner gets the first chance to close the viewer together with the stream. The stream is
  // closed here only without an owner or when it answers false.
  if (!m_ownerCallback || !m_ownerCallback->CloseVncViewer(this, m_vncSocket)) m_vncSocket->CloseAsync();
}

void CZTUnit::OnDisconnectCommand(const std::wstring&, const Items& items, const std::string*) {
  // Only the presence of "replay" counts, not its value. The answer must be sent before
  // CloseAsync, as it travels over the chat stream being closed.
  if (items.count(L"replay") != 0) {
    if (m_vncSocket && (!m_ownerCallback || !m_ownerCallback->CloseVncViewer(this, m_vncSocket))) {
      m_vncSocket->CloseAsync();
    }
    SendText(L"header:disconnect" + Sep() + L"replay:1");
    if (m_chatSocket) m_chatSocket->CloseAsync();
  }
  TryDelete(false);
}

// Reads image0, image1 and so on until a name is missing or kMaxPicturesPerMessage is reached;
// with image0 and image2 only the first is returned. Names are passed on unchecked, so whoever
// builds a path from one must test it.
std::vector<ZTChatImage> CZTUnit::ReadPictures(const Items& items, const std::wstring& peerAccount) {
  std::vector<ZTChatImage> pictures;
  for (int i = 0; i < kMaxPicturesPerMessage; ++i) {
    const std::wstring n = std::to_wstring(i);
    const std::wstring name = Item(items, L"image" + n);
    if (name.empty()) break;
    ZTChatImage picture;
    picture.m_fileName = name;
    picture.m_position = WStrToInt(Item(items, L"image_pos" + n));
    picture.m_kind = WStrToInt(Item(items, L"image_type" + n));
    if (picture.m_kind == ZTChatImage::kUserEmotion) {
      std::wstring folder;
      GetAccountEmotionFolder(peerAccount, folder);
      // The name is tested before the disk is touched, so a crafted one can't look outside the
      // peer's emotion folder.
      picture.m_present = IsPlainFileName(name) && FileExists(folder + name);
    }
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

void CZTUnit::AskForPicture(const std::wstring& command, const ZTChatImage& picture, const std::wstring* owner) {
  if (!IsPlainFileName(picture.m_fileName)) {
    Log(L"picture name " + Printable(picture.m_fileName) + L" is not a plain file name, not asked for");
    return;
  }
  // Remembers the request, because OnReplyImageCommand accepts only names found here. The same
  // name asked for twice shares one entry with pending 2, and the later request sets the kind.
  AskedPicture& asked = m_askedPictures[picture.m_fileName];
  asked.emotion = picture.m_kind != ZTChatImage::kPictureFile;
  ++asked.pending;
  std::wstring message = L"header:" + command + Sep() + L"image:" + picture.m_fileName + Sep() + L"image_pos:" +
                         std::to_wstring(picture.m_position) + Sep() + L"image_type:" +
                         (picture.m_kind == ZTChatImage::kPictureFile ? L"0" : L"1");
  if (owner) message += Sep() + L"owner_unique_id:" + *owner;
  SendText(message);
}

void CZTUnit::OnChatMessageCommand(const std::wstring& header, const Items& items, const std::string*) {
  const bool forwarded = header == L"chat_record";
  // A forwarded record of type 0 carries no message; it marks the end of the history from before
  // the handover.
  if (forwarded && WStrToInt(Item(items, L"type")) == 0) {
    if (m_chatDialog) {
      m_chatDialog->AppendDisplayLine(
          L"----------------- " +
          CZTLanguage::GetInstance().GetText(L"Unit", L"is_switch_record", L"以上是转接前的聊天记录") +
          L" ---------------");
    }
    return;
  }
  const double time = WStringToDouble(Item(items, L"time"));
  const std::wstring& text = ItemRef(items, L"text");
  // Tested before the pictures are read, and before the text is stored or shown.
  if (text.size() > kMaxChatMessageChars) {
    // Shown and stored, one such line would cost the agent many times its size.
    Log(L"chat message of " + std::to_wstring(text.size()) + L" characters from the peer is over the limit of " +
        std::to_wstring(kMaxChatMessageChars) + L": dropped");
    return;
  }
  const std::vector<ZTChatImage> pictures = ReadPictures(items, m_peer.GetAccount());
  std::wstring storedFont;
  std::wstring shownFont;
  if (items.count(L"font_name") != 0) {
    CZTChatFont font;
    font.FromMap(items);
    storedFont = font.ToShortText();
    shownFont = font.ToText();
  }
  // Forwarded lines are neither stored again nor added to m_peerPictures, so their pictures are
  // not served back by FindRequestedPicture.
  if (!forwarded) {
    for (const ZTChatImage& picture : pictures) m_peerPictures.insert(picture.m_fileName);
    SaveRecord(2, time, text, storedFont, pictures);
  }
  if (m_chatDialog) {
    std::wstring title;
    if (forwarded) {
      // Only forwarded lines carry a title, falling back to the peer's display name; a live
      // message passes an empty one.
      title = Item(items, L"remote_title");
      if (title.empty()) title = m_peer.GetDisplayName();
    }
    m_chatDialog->ShowChatMessage(time, text, shownFont, pictures, title);
  }
  const std::wstring owner = Item(items, L"remote_unique_id");
  for (const ZTChatImage& picture : pictures) {
    // An emotion already on disk is reused. A picture file is asked for each time, even if one of
    // that name was received before.
    if (picture.m_kind != ZTChatImage::kPictureFile && picture.m_present) continue;
    AskForPicture(L"ask_chat_image", picture, forwarded ? &owner : nullptr);
    // The requests travel over the chat stream, so once it is gone the remaining ones have no way
    // out.
    if (!m_chatSocket) return;
  }
}

void CZTUnit::OnWebChatRecordCommand(const std::wstring&, const Items& items, const std::string*) {
  const std::wstring owner = Item(items, L"remote_unique_id");
  for (const ZTChatImage& picture : ReadPictures(items, m_peer.GetAccount())) {
    if (picture.m_kind != ZTChatImage::kPictureFile && picture.m_present) continue;
    AskForPicture(L"ask_webchat_image", picture, &owner);
    if (!m_chatSocket) return;
  }
  OnWebChatRecord(items);
}

void CZTUnit::OnShakeCommand(const std::wstring&, const Items&, const std::string*) {
  if (m_chatDialog) m_chatDialog->OnShakeReceived();
}

// Turns a peer's request into a local path, or an empty string when refused. The name must be
// plain and must have been shown in this session. The path is not checked to exist in every case;
// OnAskImageCommand sends nothing if the read fails.
std::wstring CZTUnit::FindRequestedPicture(bool web, const Items& items) {
  const std::wstring name = Item(items, L"image");
  const bool emotion = Item(items, L"image_type") == L"1";
  if (!IsPlainFileName(name)) {
    Log(L"asked for picture " + Printable(name) + L", which is not a plain file name: refused");
    return std::wstring();
  }
  const std::wstring program = GetModuleFolder();
  if (web) {
    if (m_offeredWebPictures.count(name) == 0) {
      Log(L"asked for web chat picture " + name + L", which this session did not show: refused");
      return std::wstring();
    }
    if (emotion) return m_ownProfile->EnsureEmotionFolder() + name;
    const std::wstring first = program + L"UserData\\Image\\" + name;
    return FileExists(first) ? first : program + L"UserData\\Download\\" + name;
  }
  // Only the pictures of this session, each from where it came from: the agent's own folders
  // for those it sent, the peer's folder for the peer's own; never another customer's.
  const std::wstring owner = Item(items, L"owner_unique_id");
  // An owner that is not this agent must be a plain id and the peer's own account. An absent owner
  // is allowed and leaves the decision to the two name sets below.
  if (!owner.empty() && owner != m_ownProfile->GetAccount()) {
    if (!IsPlainFileName(owner)) {
      Log(L"asked for a picture of owner " + Printable(owner) + L", which is not a plain account id: refused");
      return std::wstring();
    }
    if (owner != m_peer.GetAccount()) {
      Log(L"asked for a picture of account " + owner + L", which is not this session's: refused");
      return std::wstring();
    }
  }
  // Naming the peer as owner makes this false even for a name the agent also sent, so the lookup
  // goes on to the peer's pictures.
  const bool sent = m_offeredPictures.count(name) != 0 && (owner.empty() || owner == m_ownProfile->GetAccount());
  if (sent) {
    if (emotion) return m_ownProfile->EnsureEmotionFolder() + name;
    return m_ownProfile->GetImageFolder() + name;
  }
  // The peer's own emotions are not served back, only its picture files.
  if (m_peerPictures.count(name) != 0 && !emotion) return m_peer.GetImageFolder() + name;
  Log(L"asked for picture " + name + L", which is not one of this session: refused");
  return std::wstring();
}

void CZTUnit::OnAskImageCommand(const std::wstring& header, const Items& items, const std::string*) {
  const std::wstring path = FindRequestedPicture(header == L"ask_webchat_image", items);
  if (path.empty() || !m_chatSocket) return;
  std::string bytes;
  if (!ReadFileToString(path, bytes) || bytes.empty()) return;
  // Both request kinds get the same reply header. "data:" has to be the last item, as the raw
  // bytes follow it, and data_length counts those bytes.
  const std::wstring text = L"header:reply_chat_image" + Sep() + L"image:" + Item(items, L"image") + Sep() +
                            L"image_pos:" + ZTKeyValueMessage::WithoutSeparator(Item(items, L"image_pos")) + Sep() +
                            L"image_type:" + ZTKeyValueMessage::WithoutSeparator(Item(items, L"image_type")) + Sep() +
                            L"data_length:" + std::to_wstring(bytes.size()) + Sep() + L"data:";
  SendFrameBytes(text, &bytes);
}

// A reply is written to disk only if its name is plain, it was asked for, and it brings data of a
// believable length. Replies refused by these tests leave the pending request in place.
void CZTUnit::OnReplyImageCommand(const std::wstring&, const Items& items, const std::string* data) {
  const std::wstring name = Item(items, L"image");
  if (!IsPlainFileName(name)) {
    Log(L"picture " + Printable(name) + L" from the peer is not a plain file name: ignored");
    return;
  }
  auto asked = m_askedPictures.find(name);
  if (asked == m_askedPictures.end()) {
    Log(L"picture " + name + L" from the peer was not asked for: ignored");
    return;
  }
  if (!data) {
    Log(L"picture " + name + L" came without data: ignored");
    return;
  }
  // A length the data does not hold would leave a cut or empty file.
  long long length = 0;
  // The length must lie between 1 and the bytes received. With 10 bytes, a data_length of 12 is
  // refused, while 8 stores the first 8.
  if (!ZTKeyValueMessage::ParseNumber(Item(items, L"data_length"), 1, static_cast<long long>(data->size()), length)) {
    Log(L"picture " + name + L" from the peer has a data_length of \"" +
        Printable(ZTKeyValueMessage::WithoutSeparator(Item(items, L"data_length"))) + L"\" for " +
        std::to_wstring(data->size()) + L" bytes: ignored");
    return;
  }
  const size_t count = static_cast<size_t>(length);
  // Stored where the request's kind puts it, whatever kind the reply claims.
  const bool emotion = asked->second.emotion;
  // Each accepted reply uses up one request: with pending 2 the first leaves 1 and the second
  // removes the entry. This happens before the write, so a failed write is not open to a second
  // reply.
  if (--asked->second.pending == 0) m_askedPictures.erase(asked);
  const std::wstring folder = emotion ? m_peer.EnsureEmotionFolder() : m_peer.GetImageFolder();
  const std::wstring path = folder + name;
  if (!WriteStringToFile(path, data->data(), count, false)) {
    Log(L"picture " + name + L" could not be written to " + path);
    return;
  }
  const std::wstring position = Item(items, L"image_pos");
  OnChatImageSaved(path, position);
  if (m_chatDialog) m_chatDialog->OnPictureReceived(name, path, position);
}

void CZTUnit::OnClipboardTextCommand(const std::wstring&, const Items& items, const std::string*) {
  if (m_unitCallback) m_unitCallback->OnClipboardText(Item(items, L"text"));
}
