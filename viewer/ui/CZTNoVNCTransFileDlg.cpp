/*
 * Shows a local and a remote folder side by side and turns clicks into file operations. Local
 * actions call Windows directly and then list the folder again; remote ones only send a command
 * through the callback, and the remote pane changes when onReply receives a listing. The path
 * edits hold the current folders, so the handlers read them anew and append names directly behind
 * the trailing backslash. Names and confirmations come from modeless windows, so m_request and
 * m_pendingRemove remember what an answer is for. The callback is tested before each use because
 * detachOwner clears it.
 */
#include "viewer/ui/CZTNoVNCTransFileDlg.h"

#include <cwchar>
#include <cwctype>

#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"

using namespace DuiLib;

namespace {

// Marks folder rows. Files and the up-row carry 0, so the up-row has to be recognised by its
// index.
constexpr UINT_PTR kFolderTag = static_cast<UINT_PTR>(-1);

// A size text as the customer's program writes it: a number, maybe with decimals and a unit.
bool IsSizeText(const std::wstring& text) {
  // Accepts an optional minus, digits, optional decimals, one optional space and a unit, such as
  // "-1", "1.50 K" or "12 KB". A point needs digits on both sides.
  size_t i = 0;
  if (i < text.size() && text[i] == L'-') ++i;
  const size_t digits = i;
  while (i < text.size() && std::iswdigit(text[i])) ++i;
  if (i == digits) return false;
  if (i < text.size() && text[i] == L'.') {
    const size_t decimals = ++i;
    while (i < text.size() && std::iswdigit(text[i])) ++i;
    if (i == decimals) return false;
  }
  if (i < text.size() && text[i] == L' ') ++i;
  const size_t unit = i;
  while (i < text.size() && std::iswalpha(text[i])) ++i;
  // The whole text must be used up and the unit may have at most two letters, so "12 abc" is not a
  // size.
  return i == text.size() && i - unit <= 2;
}

// Accepts "C:" and "C:\" but nothing longer.
bool IsDriveRoot(const std::wstring& name) {
  return (name.size() == 2 || (name.size() == 3 && name[2] == L'\\')) && std::iswalpha(name[0]) && name[1] == L':';
}

// Gives the form the path edits hold: "C:\a" becomes "C:\a\", and an empty or one-character path
// becomes "/". A leading "/" is dropped, because opening a drive from the drive list produces
// "/C:\".
std::wstring ShownPath(const std::wstring& path) {
  if (path.size() <= 1) return L"/";
  std::wstring shown = path[0] == L'/' ? path.substr(1) : path;
  if (shown.empty() || shown.back() != L'\\') shown += L'\\';
  return shown;
}

}  // namespace

CZTNoVNCTransFileDlg::CZTNoVNCTransFileDlg(CZTNoVNCTransFileDlgCallback* callback)
    : CZTWindowImplBase(true), m_callback(callback) {}

CZTNoVNCTransFileDlg::~CZTNoVNCTransFileDlg() = default;

std::wstring CZTNoVNCTransFileDlg::localSizeText(uint64_t size) {
  wchar_t text[64];
  // The limits belong to the smaller unit: 1024 gives "1024 B", 1536 gives "1.50 K", and exactly
  // 1048576 gives "1024.00 K".
  if (size > 1048576) {
    std::swprintf(text, 64, L"%.2f M", static_cast<double>(size) / 1048576);
  } else if (size > 1024) {
    std::swprintf(text, 64, L"%.2f K", static_cast<double>(size) / 1024);
  } else {
    std::swprintf(text, 64, L"%llu B", static_cast<unsigned long long>(size));
  }
  return text;
}

std::vector<CZTNoVNCTransFileDlg::Entry> CZTNoVNCTransFileDlg::parseList(const std::wstring& list) {
  std::vector<Entry> entries;
  size_t start = 0;
  // Tries each "|" as the end of an entry. In "a|b>12 B|" the first bar has no ">" before it and
  // is passed over; the second closes the name "a|b" with the size "12 B".
  for (size_t bar = list.find(L'|'); bar != std::wstring::npos; bar = list.find(L'|', bar + 1)) {
    // Taking the nearest ">" before the bar leaves earlier ones in the name: "a>b>3|" is "a>b"
    // with size "3".
    const size_t mark = list.rfind(L'>', bar);
    // A mark before start belongs to an entry already taken, as at the second bar of "x>5|y|".
    if (mark == std::wstring::npos || mark < start) continue;
    std::wstring size = list.substr(mark + 1, bar - mark - 1);
    // A "|" that does not close ">" + size belongs to the name.
    if (!IsSizeText(size)) continue;
    entries.push_back({list.substr(start, mark - start), size});
    start = bar + 1;
  }
  return entries;
}

std::vector<CZTNoVNCTransFileDlg::Entry> CZTNoVNCTransFileDlg::listLocal(const std::wstring& path) {
  std::vector<Entry> entries;
  if (path.empty()) return entries;
  if (path == L"/") {
    std::vector<std::wstring> roots;
    ListDrives(roots);
    // Drives get the folder size, so their rows can be opened like folders.
    for (const std::wstring& root : roots) entries.push_back({root, L"-1"});
    return entries;
  }
  std::vector<ZTFolderEntry> found;
  if (!ListFolderEntries(path[0] == L'/' ? path.substr(1) : path, found)) return entries;
  // Two passes put the folders before the files and keep the order of found within each group.
  for (const ZTFolderEntry& e : found) {
    if (e.size == ZTFolderEntry::kFolderSize) entries.push_back({e.name, L"-1"});
  }
  for (const ZTFolderEntry& e : found) {
    if (e.size != ZTFolderEntry::kFolderSize) entries.push_back({e.name, localSizeText(e.size)});
  }
  return entries;
}

std::wstring CZTNoVNCTransFileDlg::getParentPath(const std::wstring& shownPath) {
  // A path without ":\" has no known parent and leads to the drive list, as does a drive root
  // below.
  if (shownPath == L"/" || shownPath.find(L":\\") == std::wstring::npos) return L"/";
  if (shownPath.size() >= 2 && shownPath.compare(shownPath.size() - 2, 2, L":\\") == 0) return L"/";
  std::wstring path = shownPath;
  // The trailing backslash goes first, or the search would find it and return the same folder.
  // "C:\a\b\" becomes "C:\a"; ShownPath adds the backslash again when the result is shown.
  if (!path.empty() && path.back() == L'\\') path.pop_back();
  const size_t last = path.rfind(L'\\');
  return last == std::wstring::npos ? L"/" : path.substr(0, last);
}

std::wstring CZTNoVNCTransFileDlg::text(CControlUI* control) const {
  return control ? std::wstring(control->GetText()) : std::wstring();
}

void CZTNoVNCTransFileDlg::OnInitWindow() {
  // The controls are looked up before the first listing, because showList fills them through these
  // pointers.
  m_localList = FindControlAs<CListUI>(L"list_local_file", L"List");
  m_remoteList = FindControlAs<CListUI>(L"list_remote_file", L"List");
  m_localPath = FindControl(L"edit_local_path");
  m_remotePath = FindControl(L"edit_remote_path");
  listLocalPath(GetModuleFolder());
  // Only a request: the remote pane is filled when the answer reaches onReply.
  if (m_callback) m_callback->listDir(L"");
}

void CZTNoVNCTransFileDlg::showList(CControlUI* pathEdit, CListUI* list, const std::wstring& path,
                                    const std::vector<Entry>& entries) {
  // The path edit is updated even when the list control is missing, so later actions still see the
  // new folder.
  const std::wstring shown = ShownPath(path);
  if (pathEdit) pathEdit->SetText(shown.c_str());
  if (!list) return;
  list->RemoveAll();
  auto addRow = [&](const std::wstring& name, const std::wstring& size, UINT_PTR tag) -> CControlUI* {
    // The row markup is loaded from the file for the first row and reused for the rest.
    CControlUI* row = m_rowBuilder.HasMarkup()
                          ? m_rowBuilder.Create(this, &m_PaintManager)
                          : m_rowBuilder.Create(L"novnc_transfile_listitem.xml", nullptr, this, &m_PaintManager);
    if (!row) return nullptr;
    // The row joins the list before its labels are looked up and filled.
    list->Add(row);
    row->SetTag(tag);
    if (CControlUI* label = m_PaintManager.FindSubControlByName(row, L"file_name")) label->SetText(name.c_str());
    if (CControlUI* label = m_PaintManager.FindSubControlByName(row, L"file_size")) label->SetText(size.c_str());
    return row;
  };
  // The up-row must be added first, since the handlers take index 0 for it. It is disabled at the
  // drive list, which has no parent.
  if (CControlUI* up = addRow(kUpRowText, L"", 0)) up->SetEnabled(shown != L"/");
  for (const Entry& e : entries) {
    if (e.size == L"-1") {
      addRow(e.name, kFolderSizeText, kFolderTag);
    } else {
      addRow(e.name, e.size, 0);
    }
  }
}

void CZTNoVNCTransFileDlg::listLocalPath(const std::wstring& path) { showList(m_localPath, m_localList, path, listLocal(path)); }

// Reads the folder back from the path edit, so a path typed there is what gets listed.
void CZTNoVNCTransFileDlg::refreshLocal() { listLocalPath(text(m_localPath)); }

// The outputs are written only when a row is selected. An index of 0 means the up-row, which
// callers have to tell apart themselves because its label is not a file name.
bool CZTNoVNCTransFileDlg::selectedRow(CListUI* list, std::wstring* name, bool* folder, int* index) const {
  if (!list) return false;
  const int selected = list->GetCurSel();
  CControlUI* row = selected >= 0 ? list->GetItemAt(selected) : nullptr;
  if (!row) return false;
  CControlUI* label = const_cast<CPaintManagerUI&>(m_PaintManager).FindSubControlByName(row, L"file_name");
  *name = label ? std::wstring(label->GetText()) : std::wstring();
  *folder = row->GetTag() == kFolderTag;
  *index = selected;
  return true;
}

void CZTNoVNCTransFileDlg::OnNotify(TNotifyUI& msg) {
  if (!msg.pSender) return;
  // An activated row is identified by the control itself, a click by the name of the control.
  if (msg.sType == DUI_MSGTYPE_ITEMACTIVATE) {
    onItemActivate(msg.pSender);
    return;
  }
  if (msg.sType == DUI_MSGTYPE_CLICK) onClick(std::wstring(msg.pSender->GetName()));
}

void CZTNoVNCTransFileDlg::onItemActivate(CControlUI* sender) {
  CControlUI* row = sender;
  CControlUI* control = sender;
  // The activated control may lie inside a row. Climbing to the list leaves row at the last list
  // item passed, which is the one GetItemIndex can find.
  while (control && std::wstring(control->GetClass()) != L"ListUI") {
    if (control->GetInterface(L"ListItem")) row = control;
    control = control->GetParent();
  }
  auto* list = static_cast<CListUI*>(control);
  // Reached with null when no list encloses the sender; other lists are ignored too.
  if (!list || (list != m_localList && list != m_remoteList)) return;
  const int index = list->GetItemIndex(row);
  if (index < 0) return;
  CControlUI* label = m_PaintManager.FindSubControlByName(row, L"file_name");
  const std::wstring name = label ? std::wstring(label->GetText()) : std::wstring();
  const bool local = list == m_localList;
  const std::wstring folder = text(local ? m_localPath : m_remotePath);
  std::wstring target;
  if (index == 0) {
    target = getParentPath(folder);
  } else if (row->GetTag() == kFolderTag) {
    // From the drive list this gives "/" + "C:\" = "/C:\". listLocal and ShownPath both strip that
    // leading slash.
    target = folder + name;
  } else {
    return;
  }
  if (local) {
    listLocalPath(target);
  } else if (m_callback) {
    m_callback->listDir(target);
  }
}

void CZTNoVNCTransFileDlg::onClick(const std::wstring& name) {
  // Both folders are read at the moment of the click and already end in a backslash, so a full
  // path is folder + row.
  const std::wstring localFolder = text(m_localPath), remoteFolder = text(m_remotePath);
  std::wstring row;
  bool folder = false;
  int index = -1;
  if (name == L"bt_local_refresh") {
    refreshLocal();
  } else if (name == L"bt_local_remove") {
    // The up-row names nothing to remove.
    if (!selectedRow(m_localList, &row, &folder, &index) || index == 0) return;
    // The full path is stored now, so changing the selection or folder while the question is open
    // does not change what is removed.
    m_pendingRemove = localFolder + row;
    showBox(L"确定要删除“" + m_pendingRemove + L"”吗？", true, kRemoveQuestion);
  } else if (name == L"bt_local_makedir") {
    // usable refuses an empty path and the drive list, where a name appended to "/" would not be a
    // Windows path.
    if (usable(localFolder)) openNameDialog(kLocalNewFolder);
  } else if (name == L"bt_local_rename") {
    if (usable(localFolder) && selectedRow(m_localList, &row, &folder, &index) && index != 0) {
      openNameDialog(kLocalRename);
    }
  } else if (name == L"bt_upload") {
    // Transfers take single files: folders and the up-row are passed over without a message.
    if (usable(localFolder) && selectedRow(m_localList, &row, &folder, &index) && index != 0 && !folder &&
        m_callback) {
      m_callback->uploadFile(localFolder + row);
    }
  } else if (name == L"bt_download") {
    if (usable(remoteFolder) && selectedRow(m_remoteList, &row, &folder, &index) && index != 0 && !folder &&
        m_callback) {
      m_callback->downloadFile(remoteFolder + row);
    }
  } else if (name == L"bt_remote_remove") {
    if (usable(remoteFolder) && selectedRow(m_remoteList, &row, &folder, &index) && index != 0 && m_callback) {
      m_callback->deleteFile(remoteFolder + row);
    }
  } else if (name == L"bt_remote_makedir") {
    if (usable(remoteFolder)) openNameDialog(kRemoteNewFolder);
  } else if (name == L"bt_remote_rename") {
    if (usable(remoteFolder)) openNameDialog(kRemoteRename);
  } else if (name == L"bt_remote_refresh") {
    if (m_callback) m_callback->listDir(remoteFolder);
  } else if (name == L"bt_remote_receive") {
    if (m_callback) m_callback->setReceivePath(remoteFolder);
  } else if (name == L"bt_open_log") {
    if (m_callback) m_callback->setLog(true);
  } else if (name == L"bt_close_log") {
    if (m_callback) m_callback->setLog(false);
  } else if (name == L"bt_restart") {
    if (m_callback) m_callback->restart();
  }
}

void CZTNoVNCTransFileDlg::openNameDialog(NameRequest request) {
  // One name dialog at a time: a new one replaces the one still open.
  if (m_nameDialog && IsWindow(m_nameDialog)) DestroyWindow(m_nameDialog);
  // The dialog returns only a name, so the purpose is kept here until onFileNameEntered reads it.
  m_request = request;
  auto* dialog = new CZTInputFileNameDlg(this);
  // Only the window handle is kept. The dialog deletes itself when closed, and a handle can still
  // be tested with IsWindow where a pointer could not.
  m_nameDialog = dialog->CreateWithStyle(m_hWnd, L"");
  dialog->CenterWindow();
  dialog->ShowWindow();
}

void CZTNoVNCTransFileDlg::onFileNameEntered(const std::wstring& name) {
  // The dialog is still inside Submit and closes itself after this call. Forgetting its handle
  // first keeps this window from destroying it in the meantime.
  m_nameDialog = nullptr;
  if (!CZTInputFileNameDlg::isAcceptableName(name)) return;
  // Folder and selection are read again, so they are those in place when OK is pressed, not when
  // the dialog was opened.
  const std::wstring localFolder = text(m_localPath), remoteFolder = text(m_remotePath);
  std::wstring row;
  bool folder = false;
  int index = -1;
  switch (m_request) {
    case kLocalNewFolder:
      if (!usable(localFolder)) return;
      CreateDirectoryW((localFolder + name).c_str(), nullptr);
      // The folder is listed again whatever the call returned, so the pane shows what is on disk.
      refreshLocal();
      return;
    case kLocalRename:
      if (!usable(localFolder) || !selectedRow(m_localList, &row, &folder, &index)) return;
      MoveFileW((localFolder + row).c_str(), (localFolder + name).c_str());
      refreshLocal();
      return;
    case kRemoteNewFolder:
      // Nothing is refreshed here; the remote pane waits for a listing from the other side.
      if (usable(remoteFolder) && m_callback) m_callback->makeDir(remoteFolder + name);
      return;
    case kRemoteRename:
      if (usable(remoteFolder) && selectedRow(m_remoteList, &row, &folder, &index) && m_callback) {
        m_callback->rename(remoteFolder + row, remoteFolder + name);
      }
      return;
    case kNone: return;
  }
}

void CZTNoVNCTransFileDlg::removeLocal(const std::wstring& path) {
  // Windows has separate calls for folders and files, and RemoveDirectoryW removes only an empty
  // folder, so one with contents ends in the failure notice.
  const bool removed = IsDirectory(path) ? RemoveDirectoryW(path.c_str()) != FALSE : DeleteFileW(path.c_str()) != FALSE;
  if (!removed) {
    WriteLog(L"file manager: cannot remove " + path);
    showBox(L"删除“" + path + L"”失败。", false, 0);
  }
  // Runs after a failure too, which brings the pane up to date if the entry was already gone.
  refreshLocal();
}

void CZTNoVNCTransFileDlg::onReply(const std::wstring&, const ZTKeyValueMessage& items) {
  const std::wstring command = items.Get(L"cmd");
  if (command == L"noservice") {
    showBox(kNoServiceText, false, 0);
    return;
  }
  // Other commands are ignored. The path in the reply, not the one last requested, decides what
  // the remote pane shows.
  if (command != L"listdir") return;
  const std::wstring path = items.Get(L"path");
  // The drive list needs its own name rule, because isAcceptableName refuses the colon in "C:".
  const bool root = ShownPath(path) == L"/";
  std::vector<Entry> entries;
  for (Entry& e : parseList(items.Get(L"list"))) {
    // Each name becomes part of a path the customer is asked about next.
    const bool acceptable = root ? IsDriveRoot(e.name) : CZTInputFileNameDlg::isAcceptableName(e.name);
    if (!acceptable) {
      WriteLog(L"file manager: the customer's listing of \"" + path + L"\" names \"" + e.name + L"\": left out");
      continue;
    }
    entries.push_back(std::move(e));
  }
  showList(m_remotePath, m_remoteList, path, entries);
}

// Opens a modeless box and returns at once; the answer comes later through OnMessageBoxResult,
// with callerId telling which question it belongs to. Plain notices pass 0.
void CZTNoVNCTransFileDlg::showBox(const std::wstring& message, bool question, int callerId) {
  auto* box = new CZTMessageBoxDlg(false, nullptr, message, question, 0, callerId, this);
  // The set owns the box from here until OnMessageBoxClosed or OnDestroy deletes it.
  m_boxes.insert(box);
  box->CreateWithStyle(m_hWnd, L"");
  box->CenterWindow();
  box->ShowWindow();
}

void CZTNoVNCTransFileDlg::OnMessageBoxResult(int callerId, bool ok) {
  // A refused question leaves m_pendingRemove as it is; the next remove click overwrites it.
  if (callerId != kRemoveQuestion || !ok) return;
  const std::wstring path = m_pendingRemove;
  // Cleared before removing, so a second answer finds an empty path and removes nothing.
  m_pendingRemove.clear();
  if (!path.empty()) removeLocal(path);
}

void CZTNoVNCTransFileDlg::OnMessageBoxClosed(int, CZTMessageBoxDlg* box) {
  // Deletes only a box still in the set, so each is deleted once whichever of the two closing
  // paths comes first.
  if (m_boxes.erase(box) != 0) delete box;
}

LRESULT CZTNoVNCTransFileDlg::OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // The boxes and the name dialog answer this window: they go before it does.
  while (!m_boxes.empty()) {
    // Takes the first box anew each round, because destroying its window can erase it from the set
    // and would invalidate a running iterator.
    CZTMessageBoxDlg* box = *m_boxes.begin();
    if (box->GetHWND() && IsWindow(box->GetHWND())) {
      DestroyWindow(box->GetHWND());  // its final message hands it back through OnMessageBoxClosed
    }
    // Deletes a box whose window was never created or is gone. If OnMessageBoxClosed already
    // deleted it, erase finds nothing, and the old pointer serves only as a key.
    if (m_boxes.erase(box) != 0) delete box;
  }
  // A cancelled name dialog does not report back, so the handle may be stale and is tested first.
  if (m_nameDialog && IsWindow(m_nameDialog)) DestroyWindow(m_nameDialog);
  m_nameDialog = nullptr;
  return CZTWindowImplBase::OnDestroy(uMsg, wParam, lParam, bHandled);
}

void CZTNoVNCTransFileDlg::OnFinalMessage(HWND hWnd) {
  // The owner is told before the base class runs, because the window deletes itself after its
  // final message and its members cannot be used then.
  if (m_callback) m_callback->onFileManagerClosed();
  CZTWindowImplBase::OnFinalMessage(hWnd);
}
