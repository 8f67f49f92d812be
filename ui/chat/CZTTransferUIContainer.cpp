/*
 * Keeps one CZTTransferUI for each running transfer, in two maps by transfer id (sending and
 * receiving), with its root control in the chat window's transfer list. The agent's picks go
 * through a common file dialog to the owner as OnUserSend or OnUserAnswer; items appear when
 * AddSendItem or AddReceiveItem is called. Progress and end reports look up their item by id and
 * pass over an id that is not there. OnFinished takes the item away and writes a result line from
 * a table of codes. Detach empties both maps and clears m_chatWindow, after which picks and new
 * items are refused.
 */
#include "ui/chat/CZTTransferUIContainer.h"

#include <vector>

#include "commdlg.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "session/CZTClient.h"
#include "ui/chat/CZTChatDlg.h"
#include "ui/shell/ui_helpers.h"
#include "ui/webchat/ZTTransferNotice.h"

using namespace DuiLib;

namespace {

// The codes of CZTTransferContainer that end a transfer, with their line: the (key, text) pairs
// around the kind word and the path, the kind of the line, and whether a transfer of the agent's
// ends with it (sent completely only for kSent).
struct ResultLine {
  int code;
  const wchar_t* key1;
  const wchar_t* text1;
  // Null together with text2 when the line ends after the path; ShowResult tests key2 for this.
  const wchar_t* key2;
  const wchar_t* text2;
  bool sendResult;
};
constexpr int kSent = 8;
constexpr int kReceived = 9;
// With the fallback words, code 4 for the file C:\a.txt reads "您取消了文件 C:\a.txt 的发送". Codes must
// stay unique, because ShowResult would keep the last row that matches.
const ResultLine kResultLines[] = {
    {3, L"refuse_receive", L"您拒绝接收", nullptr, nullptr, false},
    {4, L"self_cancel_send1", L"您取消了", L"self_cancel_send2", L" 的发送", true},
    {5, L"self_cancel_receive1", L"您取消了", L"self_cancel_receive2", L" 的接收", false},
    {6, L"self_send_fail1", L"发送", L"self_send_fail2", L" 出错", true},
    {7, L"self_receive_fail1", L"接收", L"self_receive_fail2", L" 出错", false},
    {kSent, L"send_success", L"成功发送", nullptr, nullptr, true},
    {kReceived, L"receive_success", L"成功接收", nullptr, nullptr, false},
    {10, L"remote_refuse_receive", L"对方拒绝接收", nullptr, nullptr, true},
    {11, L"remote_cancel_send", L"对方取消了", L"remote_cancel_send2", L" 的发送", false},
    {12, L"remote_cancel_send", L"对方取消了", L"remote_cancel_receive1", L" 的接收", true},
    {13, L"remote_send_fail1", L"对方发送", L"remote_send_fail2", L" 出错", false},
    {14, L"remote_receive_fail1", L"对方接收", L"remote_receive_fail2", L" 出错", true},
};

// A drive root such as "C:\" already ends with the backslash and stays as it is. An empty folder
// would become "\", so PickFiles tests for empty before calling.
std::wstring WithBackslash(const std::wstring& folder) {
  return !folder.empty() && folder.back() == L'\\' ? folder : folder + L"\\";
}

}  // namespace

CZTTransferUIContainer::CZTTransferUIContainer(CZTTransferUIContainerCallback* owner, CZTChatDlg* chatWindow,
                                               CZTClient* ownProfile)
    : m_owner(owner), m_chatWindow(chatWindow), m_ownProfile(ownProfile) {}

// Takes the root controls out of the window's list while the items that know them still exist.
CZTTransferUIContainer::~CZTTransferUIContainer() { Detach(); }

std::wstring CZTTransferUIContainer::Text(const wchar_t* key, const wchar_t* fallback) const {
  return CZTLanguage::GetInstance().GetText(L"TransferUIContainer", key, fallback);
}

// The word ends with a blank so that a path can follow directly; ShowResult subtracts that blank
// again where the word closes a link.
std::wstring CZTTransferUIContainer::KindWord(bool isFile) const {
  return isFile ? Text(L"file", L"文件") + L" " : Text(L"folder", L"文件夹") + L" ";
}

// Null for an unknown id. The pointer is good until the transfer finishes or Detach runs, since
// both destroy the item.
const CZTTransferUI* CZTTransferUIContainer::FindSending(int id) const {
  auto it = m_sending.find(id);
  return it == m_sending.end() ? nullptr : it->second.get();
}

const CZTTransferUI* CZTTransferUIContainer::FindReceiving(int id) const {
  auto it = m_receiving.find(id);
  return it == m_receiving.end() ? nullptr : it->second.get();
}

// ---- The agent's choices ----------------------------------------------------------------------

bool CZTTransferUIContainer::RunFileDialog(bool open, const std::wstring& initialFolder, std::vector<wchar_t>& buffer,
                                           size_t* fileOffset) const {
  // The dialog wants pairs of NUL-ended strings with one more NUL after the last. The NULs are
  // pushed one by one because appending a literal stops at its first NUL.
  std::wstring filter = Text(L"all_document", L"全部文档") + L" (*.*)";
  filter.push_back(L'\0');
  filter += L"*.*";
  filter.push_back(L'\0');
  filter.push_back(L'\0');
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = m_chatWindow->GetHWND();
  ofn.lpstrFilter = filter.c_str();
  // The buffer is input as well as output: PickFiles passes it zeroed for no proposal, ReceiveAs
  // passes the offered name.
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrInitialDir = initialFolder.empty() ? nullptr : initialFolder.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_ENABLESIZING;
  if (open) ofn.Flags |= OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST;
  // False also covers a dialog that failed, for instance because the selection did not fit the
  // buffer.
  if (!(open ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn))) return false;
  // Guarantees an end for the callers, which read the buffer as NUL-ended strings.
  buffer.back() = L'\0';
  if (fileOffset) *fileOffset = ofn.nFileOffset;
  return true;
}

void CZTTransferUIContainer::PickFiles() {
  if (!m_chatWindow || !m_owner) return;
  std::vector<wchar_t> buffer(kFileBufferChars, L'\0');
  // Without a profile the folder is empty and the dialog chooses where it starts.
  const std::wstring initial = m_ownProfile ? m_ownProfile->GetSendFilePath() : std::wstring();
  size_t fileOffset = 0;
  if (!RunFileDialog(true, initial, buffer, &fileOffset)) return;
  // One full path, or the folder and then each name (NUL after each, two at the end).
  const std::wstring first(buffer.data());
  // An offset outside the buffer falls back to 0, so the reads below stay within it.
  const size_t offset = fileOffset < buffer.size() ? fileOffset : 0;
  const std::wstring atOffset(buffer.data() + offset);
  const size_t slash = first.rfind(L'\\');
  const std::wstring lastComponent = slash == std::wstring::npos ? first : first.substr(slash + 1);
  // For one file the buffer holds "C:\docs\a.txt" with offset 8: the last component equals the
  // name there, so the folder is "C:\docs". For two it holds "C:\docs", "a.txt", "b.txt", again
  // with offset 8: "docs" differs from "a.txt", so the first string is itself the folder.
  std::wstring folder = lastComponent != atOffset ? first : (slash == std::wstring::npos ? L"" : first.substr(0, slash));
  std::wstring lastPath;
  // Steps over each name and its NUL. An empty string, which is the second NUL in a row, ends the
  // list.
  for (size_t at = offset; at < buffer.size() && buffer[at] != L'\0';) {
    const std::wstring name(buffer.data() + at);
    at += name.size() + 1;
    lastPath = (folder.empty() ? std::wstring() : WithBackslash(folder)) + name;
    m_owner->OnUserSend(true, lastPath);
    if (!m_chatWindow) return;  // the window went while the offers were made
  }
  // Remembers the folder of the last file offered, with its backslash: "C:\docs\b.txt" stores
  // "C:\docs\". An early return above skips this.
  const size_t lastSlash = lastPath.rfind(L'\\');
  if (lastSlash != std::wstring::npos) CZTConfig::GetInstance().SetSendFilePath(lastPath.substr(0, lastSlash + 1));
}

void CZTTransferUIContainer::PickFolder(int peerProtocolVersion) {
  if (!m_chatWindow) return;
  // The protocol version is written without its point: 31 is the 3.1 of the message.
  if (peerProtocolVersion == 31) {
    m_chatWindow->ShowStatusMessage(Text(L"version", L"对方所用版本为3.1，不支持传送文件夹"), kInformation, false);
    return;
  }
  // This platform has no folder dialog: the agent sends a folder by dropping it on the window.
  WriteLog(L"no folder dialog: a folder is sent by dropping it on the chat window", L"ui");
}

// Other commands are ignored here; the transfer container handles them.
void CZTTransferUIContainer::HandleItemButton(int id, int action) {
  if (action == kReceiveAsCommand) ReceiveAs(id);
}

void CZTTransferUIContainer::ReceiveAs(int id) {
  auto it = m_receiving.find(id);
  if (it == m_receiving.end() || !m_chatWindow || !m_owner) return;
  const CZTTransferUI& item = *it->second;
  if (!item.IsFile()) {
    // No folder dialog here (see PickFolder): a folder is received where the settings say.
    WriteLog(L"no folder dialog: the folder offer is received into the receive folder", L"ui");
    return;
  }
  // One character more than the longest name copied, so the buffer stays NUL-ended: of a
  // 300-character name 260 are copied and the last element remains zero.
  std::vector<wchar_t> buffer(MAX_PATH + 1, L'\0');
  const std::wstring shown = item.GetName().substr(0, MAX_PATH);
  std::copy(shown.begin(), shown.end(), buffer.begin());
  const std::wstring initial = m_ownProfile ? m_ownProfile->GetRecvFilePath() : std::wstring();
  if (!RunFileDialog(false, initial, buffer, nullptr)) return;
  const std::wstring chosen(buffer.data());
  const size_t slash = chosen.rfind(L'\\');
  // Both parts are needed below, so a path without a folder or without a name after the last
  // backslash is refused.
  if (slash == std::wstring::npos || slash + 1 == chosen.size()) {
    CreateMessageBox(Text(L"file_or_path_wrong", L"文件或文件夹路径错误"), m_chatWindow->GetHWND(), nullptr, 0);
    return;
  }
  // "D:\in\b.zip" is split into "D:\in\" and "b.zip"; the folder keeps its backslash for the
  // settings and for the owner.
  const std::wstring folder = chosen.substr(0, slash + 1);
  CZTConfig::GetInstance().SetRecvFilePath(folder);
  m_owner->OnUserAnswer(id, folder, chosen.substr(slash + 1));
}

// ---- Items ------------------------------------------------------------------------------------

bool CZTTransferUIContainer::AddItem(ItemMap& map, int id, std::unique_ptr<CZTTransferUI> item) {
  // The caller has checked m_chatWindow. The tests run in this order so that a duplicate id never
  // reaches the list; whichever fails, the root then belongs to no list and must be deleted here.
  // On success the list holds the root and the map holds the item.
  CContainerUI* list = m_chatWindow->GetTransferList();
  if (!list || map.count(id) || !list->Add(item->GetRoot())) {
    WriteLog(L"transfer " + std::to_wstring(id) + L" has no item in the transfer list", L"ui");
    delete item->GetRoot();  // no list took it
    return false;
  }
  map.emplace(id, std::move(item));
  return true;
}

// The control leaves the list first, because its pointer comes from the item that erase destroys.
// The iterator is invalid afterwards.
void CZTTransferUIContainer::RemoveItem(ItemMap& map, ItemMap::iterator it) {
  if (m_chatWindow) {
    if (CContainerUI* list = m_chatWindow->GetTransferList()) list->Remove(it->second->GetRoot());
  }
  map.erase(it);
}

bool CZTTransferUIContainer::AddSendItem(int id, const std::wstring& sourcePath, const std::wstring& name,
                                         uint64_t totalSize, bool isFile) {
  if (!m_chatWindow) return false;
  auto item = std::make_unique<CZTTransferUI>();
  if (!item->CreateSendItem(m_chatWindow->GetPaintManager(), id, sourcePath, name, totalSize, isFile)) return false;
  if (!AddItem(m_sending, id, std::move(item))) return false;
  // The window is told only once the item is in the list, so a false result leaves no started
  // transfer behind. OnFileSendStarted has its counterpart in OnFileSendEnded, called by
  // ShowResult.
  m_chatWindow->OnTransferStarted();
  m_chatWindow->OnFileSendStarted(isFile, name);
  return true;
}

// The two unnamed parameters, the source path and the receive folder, are not shown in the item.
bool CZTTransferUIContainer::AddReceiveItem(int id, const std::wstring&, const std::wstring&, const std::wstring& name,
                                            uint64_t totalSize, uint64_t startPosition, bool isFile, bool resumable) {
  if (!m_chatWindow) return false;
  auto item = std::make_unique<CZTTransferUI>();
  if (!item->CreateReceiveItem(m_chatWindow->GetPaintManager(), id, name, totalSize, startPosition, isFile,
                               resumable)) {
    return false;
  }
  if (!AddItem(m_receiving, id, std::move(item))) return false;
  if (CZTConfig::GetInstance().IsMergeChatDlg()) m_chatWindow->ShowChat();
  m_chatWindow->OnTransferStarted();
  return true;
}

void CZTTransferUIContainer::OnReceiveStarted(int id, const std::wstring& name, const std::wstring& targetPath,
                                              bool isFile, bool resumed) {
  auto it = m_receiving.find(id);
  if (it == m_receiving.end()) return;
  if (m_chatWindow) {
    m_chatWindow->ShowStatusMessage(Text(L"accept_transfer", L"您接受对方的请求，开始") +
                                        (resumed ? Text(L"continue_transfer", L"续传") : Text(L"transfer", L"传输")) +
                                        KindWord(isFile) + targetPath,
                                    kInformation, true);
  }
  it->second->SetReceiving(name);
}

void CZTTransferUIContainer::OnSendProgress(int id, uint32_t startTick, uint64_t totalSize, uint64_t startPosition,
                                            uint64_t confirmedPosition) {
  // A report for a transfer that has already finished finds no item and changes nothing. The item
  // keeps its name; only the figures are new.
  auto it = m_sending.find(id);
  if (it != m_sending.end()) {
    it->second->ShowSpeedProgress(it->second->GetName(), startTick, totalSize, startPosition, confirmedPosition);
  }
}

void CZTTransferUIContainer::OnReceiveProgress(int id, uint32_t startTick, uint64_t totalSize, uint64_t startPosition,
                                               uint64_t position) {
  auto it = m_receiving.find(id);
  if (it != m_receiving.end()) {
    it->second->ShowSpeedProgress(it->second->GetName(), startTick, totalSize, startPosition, position);
  }
}

void CZTTransferUIContainer::OnFinished(int id, int code, bool sending, bool isFile, const std::wstring& path) {
  ItemMap& map = sending ? m_sending : m_receiving;
  auto it = map.find(id);
  if (it == map.end()) return;
  // Removed before the maps are tested for empty, so that the last transfer to end hides the
  // panel. As the id is gone, a second end report for it returns above and writes no second line.
  RemoveItem(map, it);
  if (!m_chatWindow) return;
  if (m_sending.empty() && m_receiving.empty()) m_chatWindow->HideTransferPanel();
  ShowResult(code, isFile, path);
}

void CZTTransferUIContainer::ShowResult(int code, bool isFile, const std::wstring& path) {
  const ResultLine* line = nullptr;
  for (const ResultLine& row : kResultLines) {
    if (row.code == code) line = &row;
  }
  if (!line) {
    WriteLog(L"transfer of " + path + L" ended with the unknown code " + std::to_wstring(code), L"ui");
    return;
  }
  const std::wstring kind = KindWord(isFile);
  std::wstring text = Text(line->key1, line->text1) + kind + path;
  if (line->key2) text += Text(line->key2, line->text2);
  if (code == kSent || code == kReceived) {
    text += L"\r\n";
    std::vector<ZTTransferNotice> links(2);
    links[0].target = path;
    links[0].action = ZTTransferNotice::kOpen;
    // Link positions count characters of the whole text, with the end exclusive. With the fallback
    // words and "C:\a.txt" sent, the first line has 15 characters and the line break 2, so the
    // first link runs from 17 to 21 and the second from 22 to 29.
    links[0].start = static_cast<int32_t>(text.size());
    text += Text(L"open", L"打开") + kind;
    links[0].end = static_cast<int32_t>(text.size()) - 1;  // without the kind word's blank
    links[1].target = path;
    links[1].action = ZTTransferNotice::kShowInFolder;
    links[1].start = static_cast<int32_t>(text.size());
    text += Text(L"open_folder", L"打开所在文件夹");
    links[1].end = static_cast<int32_t>(text.size());
    m_chatWindow->ShowStatusMessageWithLinks(text, links, kSuccess);
  } else {
    m_chatWindow->ShowStatusMessage(text, kError, true);
  }
  // The window hears only of ends that concern the agent's own sending; refused or broken
  // receptions stop here.
  if (!line->sendResult) return;
  std::wstring name = path;
  // A folder path may end with a backslash: "C:\docs\" must give the name "docs", not an empty
  // one.
  if (!name.empty() && name.back() == L'\\') name.pop_back();
  const size_t slash = name.rfind(L'\\');
  if (slash == std::wstring::npos) return;
  m_chatWindow->OnFileSendEnded(name.substr(slash + 1), code == kSent);
}

void CZTTransferUIContainer::Detach() {
  // Makes a second call harmless, such as the destructor's after the owner has already detached.
  if (!m_chatWindow) return;
  CContainerUI* list = m_chatWindow->GetTransferList();
  for (ItemMap* map : {&m_sending, &m_receiving}) {
    for (auto& [id, item] : *map) {
      if (list) list->Remove(item->GetRoot());
    }
    // Runs even when the window has no list. Later progress and end reports then find no item.
    map->clear();
  }
  m_chatWindow = nullptr;
}
