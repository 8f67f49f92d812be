/*
 * Runs the two-pane window: most commands become operations of the core, while local rename and
 * folder creation go straight to File on the window's thread. Reports from another thread pass
 * through queue(), a posted kReportsMessage and takeReports(), and a question also blocks the
 * asking thread until its answer is written. Both sides share m_reports under its lock. An
 * operation's end is posted as a message of its own, and the queue is drained before it is acted
 * on. onInitDialog must come first, since it records the thread and window the reports rely on.
 */
#include "viewer/ui/FileTransferMainDialog.h"

#include "viewer/core/File.h"
#include "viewer/ui/FileRenameDialog.h"
#include "viewer/ui/NewFolderDialog.h"
#include "viewer/ui/TransferSpeedMeter.h"
#include "viewer/ui/file_transfer_dialogs.h"
#include "viewer/ui/file_transfer_panes.h"

using namespace ftdialogs;

namespace {

// b is passed even when fmt has a single %s; a printf-style format leaves the extra argument
// unread.
std::wstring Format(const wchar_t* fmt, const std::wstring& a, const std::wstring& b = L"") {
  StringStorage text;
  text.format(fmt, a.c_str(), b.c_str());
  return text.getString();
}

// The window's own rule for paths it builds itself: the folder, "\" unless it ends with one, the name.
std::wstring LocalPathOf(const std::wstring& folder, const std::wstring& name) {
  // "C:\" and "a.txt" give "C:\a.txt", and "C:\tmp" gives "C:\tmp\a.txt". An empty folder gives
  // "\a.txt", so callers need a real folder.
  if (!folder.empty() && folder.back() == L'\\') return folder + name;
  return folder + L"\\" + name;
}

}  // namespace

// m_upEntry is the one ".." row both panes share. The lists are given its address, so it has to
// live as long as they do.
FileTransferMainDialog::FileTransferMainDialog(FileTransferCore* core)
    : BaseDialog(kMainDialog), m_core(core), m_upEntry(0, 0, FileInfo::kDirectory, L"..") {
  registerFileTransferDialogs();
}

// Covers an object destroyed without onDestroy having run; after onDestroy it finds the queue
// empty and changes nothing.
FileTransferMainDialog::~FileTransferMainDialog() { answerWaitingQuestions(); }

// False until onInitDialog has stored the id, since no Windows thread has the id 0.
bool FileTransferMainDialog::onWindowThread() const { return m_windowThread == GetCurrentThreadId(); }

// ---- the window's start and the panes --------------------------------------------------------

INT_PTR FileTransferMainDialog::onInitDialog() {
  // Stored before anything else: listRemote below starts an operation, and a callback made during
  // it compares its thread with this one.
  m_windowThread = GetCurrentThreadId();
  m_postTarget = getHWnd();
  m_closing = false;
  {
    std::lock_guard<std::mutex> guard(m_reports->lock);
    // onDestroy sets this flag, and queue() drops every report while it is set, so a window shown
    // again has to clear it.
    m_reports->gone = false;
  }
  setControlById(m_localFolderBox, kLocalFolder);
  setControlById(m_remoteFolderBox, kRemoteFolder);
  m_localList.setWindow(GetDlgItem(getHWnd(), kLocalList));
  m_remoteList.setWindow(GetDlgItem(getHWnd(), kRemoteList));
  setControlById(m_localRename, kLocalRename);
  setControlById(m_localMkdir, kLocalMkdir);
  setControlById(m_localRemove, kLocalRemove);
  setControlById(m_localRefresh, kLocalRefresh);
  setControlById(m_upload, kUpload);
  setControlById(m_download, kDownload);
  setControlById(m_remoteRename, kRemoteRename);
  setControlById(m_remoteMkdir, kRemoteMkdir);
  setControlById(m_remoteRemove, kRemoteRemove);
  setControlById(m_remoteRefresh, kRemoteRefresh);
  setControlById(m_log, kLog);
  setControlById(m_progress, kProgress);
  setControlById(m_cancel, kCancel);
  setControlById(m_speed, kSpeed);
  m_progress.setRange(0, kProgressRange);
  m_fileExists.setParent(getControl());
  m_cancel.setEnabled(false);
  // Only asks for the listing; the remote pane is filled later, in showRemoteFileList. The local
  // pane is filled before loadLocalFileList returns.
  listRemote(L"/");
  loadLocalFileList(L"");
  return TRUE;
}

// The box's text is the record of which folder the local pane shows; no member holds it. Commands
// read it back from here to build their paths.
std::wstring FileTransferMainDialog::localFolder() {
  StringStorage text;
  m_localFolderBox.getText(&text);
  return text.getString();
}

std::wstring FileTransferMainDialog::remoteFolder() {
  StringStorage text;
  m_remoteFolderBox.getText(&text);
  return text.getString();
}

// Rows in the list point into the vector, so the list is cleared before the assignment, which may
// move or free the old entries. The ".." row goes in last, at index 0, which pushes the others
// down by one.
void FileTransferMainDialog::fillPane(FileInfoListView& list, std::vector<FileInfo>& rows,
                                      const std::vector<FileInfo>& entries, bool atRoot) {
  list.clear();
  rows = entries;
  list.addRange(rows.data(), rows.size());
  if (!atRoot) list.addItem(0, &m_upEntry);
}

// An empty path is the local root: it gets no ".." row, and creating a folder there is disabled.
// On failure the method returns before touching the pane or the box, so the old folder stays shown
// and usable.
void FileTransferMainDialog::loadLocalFileList(const std::wstring& path) {
  try {
    m_core->listLocalFolder(path.c_str());
  } catch (...) {
    addLog(Format(L"Error: failed to get file list in local folder '%s'", path));
    return;
  }
  fillPane(m_localList, m_localRows, m_core->getLocalFiles(), path.empty());
  m_localFolderBox.setText(path.c_str());
  m_localMkdir.setEnabled(!path.empty());
  updateButtons();
}

// The path is remembered here because showRemoteFileList gets no path along with the listing.
// Failing to start is only logged, and the pane keeps its rows.
void FileTransferMainDialog::listRemote(const std::wstring& path) {
  m_requestedRemoteFolder = path;
  try {
    m_core->listRemoteFolder(path.c_str());
  } catch (const Exception& e) {
    addLog(e.getMessage());
  }
}

// The box and the rows change together here and not in listRemote, so while a listing is under way
// remoteFolder() still names the folder whose rows are on screen.
void FileTransferMainDialog::showRemoteFileList() {
  m_currentRemoteFolder = m_requestedRemoteFolder;
  m_remoteFolderBox.setText(m_currentRemoteFolder.c_str());
  fillPane(m_remoteList, m_remoteRows, m_core->getRemoteFiles(), m_currentRemoteFolder == L"/");
  updateButtons();
}

void FileTransferMainDialog::refreshLocalFileList() { loadLocalFileList(localFolder()); }

void FileTransferMainDialog::refreshRemoteFileList() { listRemote(remoteFolder()); }

// Returns copies, not pointers, so a pane refilled while a question is open cannot leave the
// caller with dead entries.
std::vector<FileInfo> FileTransferMainDialog::selection(FileInfoListView& list) {
  std::vector<FileInfo> copies;
  for (int index : list.getSelectedItemsIndexes()) {
    if (const FileInfo* entry = list.entryAt(index)) copies.push_back(*entry);
  }
  return copies;
}

void FileTransferMainDialog::goUp(bool local) {
  if (local) {
    loadLocalFileList(localParentPath(localFolder()));
  } else {
    listRemote(remoteParentPath(remoteFolder()));
  }
}

void FileTransferMainDialog::openSelected(bool local) {
  FileInfoListView& list = local ? m_localList : m_remoteList;
  ListViewItem item = list.getSelectedItem();
  const FileInfo* entry = list.entryAt(item.index);
  if (!entry || !entry->isDirectory()) return;
  // Both tests are needed: fillPane puts the ".." row at index 0, but at the root index 0 is an
  // ordinary entry.
  if (item.index == 0 && std::wstring(entry->getFileName()) == L"..") {
    goUp(local);
    return;
  }
  if (local) {
    // entry points into the rows this call replaces. The child path is built as a separate string
    // first, so the name is no longer needed when they go.
    loadLocalFileList(localChildPath(localFolder(), entry->getFileName()));
  } else {
    listRemote(remoteChildPath(remoteFolder(), entry->getFileName()));
  }
}

// While an operation runs this leaves the buttons alone; otherwise a click in a list would enable
// again what enableControls(false) turned off. The remote buttons need a selection and the
// server's support, the local ones just a selection.
void FileTransferMainDialog::updateButtons() {
  if (m_core->getState() != FileTransferCore::kIdle) return;
  const OperationSupport support = m_core->getSupportedOperations();
  const bool local = m_localList.getSelectedItemsCount() > 0;
  const bool remote = m_remoteList.getSelectedItemsCount() > 0;
  m_localRename.setEnabled(local);
  m_localRemove.setEnabled(local);
  m_remoteRename.setEnabled(remote && support.isRenameSupported());
  m_remoteRemove.setEnabled(remote && support.isRemoveSupported());
}

void FileTransferMainDialog::enableControls(bool enabled) {
  const OperationSupport support = m_core->getSupportedOperations();
  m_remoteRename.setEnabled(enabled && support.isRenameSupported());
  m_remoteMkdir.setEnabled(enabled && support.isMkDirSupported());
  m_remoteRemove.setEnabled(enabled && support.isRemoveSupported());
  // The loop can deduce its list only if all elements have one type, hence the casts of the list
  // views to Control*.
  for (Control* control : {static_cast<Control*>(&m_remoteRefresh), &m_localRefresh, &m_localRename, &m_localRemove,
                           static_cast<Control*>(&m_localList), static_cast<Control*>(&m_remoteList)}) {
    control->setEnabled(enabled);
  }
  // Local folder creation follows the folder as well: at the local root, where the box is empty,
  // the button is not enabled again when an operation ends.
  if (!enabled) {
    m_localMkdir.setEnabled(false);
  } else if (!localFolder().empty()) {
    m_localMkdir.setEnabled(true);
  }
  m_upload.setEnabled(enabled && support.isUploadSupported());
  m_download.setEnabled(enabled && support.isDownloadSupported());
  // Cancel is the inverse of the rest, usable only while an operation has the other controls
  // disabled.
  m_cancel.setEnabled(!enabled);
}

// ---- notifications and commands ----------------------------------------------------------------

INT_PTR FileTransferMainDialog::onNotify(UINT controlId, LPARAM notifyHeader) {
  if (controlId != kLocalList && controlId != kRemoteList) return FALSE;
  const bool local = controlId == kLocalList;
  const auto* header = reinterpret_cast<const NMHDR*>(notifyHeader);
  if (header) {
    if (header->code == static_cast<UINT>(LVN_KEYDOWN)) {
      const auto* key = reinterpret_cast<const NMLVKEYDOWN*>(notifyHeader);
      if (key->wVKey == VK_BACK) goUp(local);
      if (key->wVKey == VK_DELETE) remove(local);
      if (key->wVKey == VK_RETURN) openSelected(local);
    } else if (header->code == static_cast<UINT>(NM_DBLCLK)) {
      openSelected(local);
    }
  }
  // Runs for each notification of the two lists, so a changed selection reaches the buttons
  // without a case of its own.
  updateButtons();
  // The lists' own handling goes on (a change being made is never refused here).
  return FALSE;
}

INT_PTR FileTransferMainDialog::onCommand(UINT controlId, UINT) {
  switch (controlId) {
    // Windows sends IDCANCEL for Esc, so that key goes through the same question about a running
    // operation as any other close.
    case IDCANCEL: tryClose(); return TRUE;
    case kLocalRename: localRename(); return TRUE;
    case kLocalMkdir: localMkdir(); return TRUE;
    case kLocalRemove: remove(true); return TRUE;
    case kLocalRefresh: loadLocalFileList(localFolder()); return TRUE;
    case kUpload: copy(true); return TRUE;
    case kDownload: copy(false); return TRUE;
    case kRemoteRename: remoteRename(); return TRUE;
    case kRemoteMkdir: remoteMkdir(); return TRUE;
    case kRemoteRemove: remove(false); return TRUE;
    case kRemoteRefresh: listRemote(remoteFolder()); return TRUE;
    case kCancel: cancelOperation(); return TRUE;
    default: return FALSE;
  }
}

int FileTransferMainDialog::warn(const wchar_t* text, const wchar_t* caption) {
  return MessageBoxW(getHWnd(), text, caption, MB_OK | MB_ICONWARNING);
}

bool FileTransferMainDialog::ask(const wchar_t* text, const wchar_t* caption) {
  return MessageBoxW(getHWnd(), text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The old name is copied out before the dialog opens and entry is not used afterwards, because
// messages handled meanwhile may refill the pane. Both outputs are valid only when this returns
// true.
bool FileTransferMainDialog::askNewName(FileInfoListView& list, std::wstring* oldName, std::wstring* newName) {
  ListViewItem item = list.getSelectedItem();
  const FileInfo* entry = list.entryAt(item.index);
  if (!entry) {
    warn(L"No file selected.", L"Rename File");
    return false;
  }
  *oldName = entry->getFileName();
  FileRenameDialog dialog(getControl());
  dialog.setFileName(oldName->c_str());
  if (dialog.showModal() != IDOK) return false;
  *newName = dialog.getFileName();
  return true;
}

// Done at once on the window's thread, without the core. The pane is reloaded after a failure too,
// so it shows what is really on disk.
void FileTransferMainDialog::localRename() {
  std::wstring oldName, newName;
  if (!askNewName(m_localList, &oldName, &newName)) return;
  const std::wstring folder = localFolder();
  const std::wstring oldPath = LocalPathOf(folder, oldName), newPath = LocalPathOf(folder, newName);
  addLog(Format(L"Renaming local file '%s' to '%s'", oldPath, newPath));
  if (!File(oldPath.c_str()).renameTo(newPath.c_str())) {
    addLog(Format(L"Error: failed to rename local '%s' file", oldPath));
  }
  loadLocalFileList(folder);
}

void FileTransferMainDialog::localMkdir() {
  const std::wstring folder = localFolder();
  // The button is disabled at the local root as well; this check keeps LocalPathOf from getting an
  // empty folder.
  if (folder.empty()) {
    warn(L"It's not allowed to create new folder here.", L"New Folder");
    return;
  }
  NewFolderDialog dialog(getControl());
  if (dialog.showModal() != IDOK) return;
  const std::wstring path = LocalPathOf(folder, dialog.getFileName());
  addLog(Format(L"Creating local folder '%s'", path));
  if (!File(path.c_str()).mkdir()) addLog(Format(L"Error: failed to create local folder '%s'", path));
  loadLocalFileList(folder);
}

void FileTransferMainDialog::remove(bool local) {
  std::vector<FileInfo> files = selection(local ? m_localList : m_remoteList);
  if (files.empty()) {
    warn(L"No files selected.", L"Delete Files");
    return;
  }
  // The selection was copied before this question, so what is deleted is what was selected when
  // the command was given.
  if (!ask(L"Do you wish to delete the selected files?", L"Delete Files")) return;
  try {
    if (local) {
      m_core->deleteLocalFiles(files.data(), static_cast<uint32_t>(files.size()), localFolder().c_str());
    } else {
      m_core->deleteRemoteFiles(files.data(), static_cast<uint32_t>(files.size()), remoteFolder().c_str());
    }
  } catch (const Exception& e) {
    addLog(e.getMessage());
  }
}

void FileTransferMainDialog::copy(bool upload) {
  std::vector<FileInfo> files = selection(upload ? m_localList : m_remoteList);
  const wchar_t* caption = upload ? L"Upload Files" : L"Download Files";
  if (files.empty()) {
    warn(L"No files selected.", caption);
    return;
  }
  if (!ask(upload ? L"Do you wish to upload the selected files?" : L"Do you wish to download the selected files?",
           caption)) {
    return;
  }
  // Answers kept by the dialog count for one copy only; without this, a choice made in the
  // previous copy could decide name clashes in this one.
  m_fileExists.resetDecisions();
  try {
    if (upload) {
      m_core->upload(files.data(), static_cast<uint32_t>(files.size()), localFolder().c_str(), remoteFolder().c_str());
    } else {
      // Both calls take the local folder first and the remote one second, whatever the direction.
      m_core->download(files.data(), static_cast<uint32_t>(files.size()), localFolder().c_str(),
                       remoteFolder().c_str());
    }
  } catch (const Exception& e) {
    addLog(e.getMessage());
  }
}

void FileTransferMainDialog::remoteRename() {
  std::wstring oldName, newName;
  if (!askNewName(m_remoteList, &oldName, &newName)) return;
  // The entries serve to carry the two names: size and time are zero, and the directory flag is
  // set whether the row is a file or a folder.
  FileInfo oldInfo(0, 0, FileInfo::kDirectory, oldName.c_str());
  FileInfo newInfo(0, 0, FileInfo::kDirectory, newName.c_str());
  try {
    m_core->renameRemoteFile(&oldInfo, &newInfo, remoteFolder().c_str());
  } catch (const Exception& e) {
    addLog(e.getMessage());
  }
}

void FileTransferMainDialog::remoteMkdir() {
  NewFolderDialog dialog(getControl());
  if (dialog.showModal() != IDOK) return;
  // Unlike localMkdir, nothing is reloaded here, because the call only starts the operation and
  // its outcome comes later through the core's reports.
  FileInfo folder(0, 0, FileInfo::kDirectory, dialog.getFileName());
  try {
    m_core->createRemoteFolder(&folder, remoteFolder().c_str());
  } catch (const Exception& e) {
    addLog(e.getMessage());
  }
}

// Asks the operation to stop but does not wait for it. The other controls stay disabled until
// operationEnded; Cancel is disabled now so that the request is not repeated.
void FileTransferMainDialog::cancelOperation() {
  if (m_core->getState() == FileTransferCore::kIdle) return;
  addLog(L"Operation have been canceled by user");
  if (FileTransferOperation* operation = m_core->getCurrentOperation()) operation->terminate();
  m_cancel.setEnabled(false);
}

bool FileTransferMainDialog::tryClose() {
  if (m_core->getState() == FileTransferCore::kIdle) {
    kill(2);
    return true;
  }
  if (!ask(L"Do you want to close file transfers and terminate current operation?", L"Orbelon File Transfers")) {
    return false;
  }
  // The window stays open while the operation winds down. operationEnded reads this flag when the
  // end arrives and closes the window then.
  m_closing = true;
  if (FileTransferOperation* operation = m_core->getCurrentOperation()) operation->terminate();
  return true;
}

// ---- the log, the progress and the speed line --------------------------------------------------

void FileTransferMainDialog::addLog(const std::wstring& line) {
  m_log.insertItem(0, line.c_str());
  m_log.setSelectedItem(0);
}

// A total of 0 means no copy is in progress and clears the bar and the meter, which also keeps the
// division below from dividing by zero.
void FileTransferMainDialog::applyProgress(uint64_t done, uint64_t total) {
  TransferSpeedMeter& meter = TransferSpeedMeter::processMeter();
  if (total == 0) {
    meter.reset();
    m_progress.setPos(0);
    return;
  }
  // Scales to 0..1000 in 64-bit arithmetic, multiplying first to keep the fraction: 512 of 2048
  // bytes gives 512000 / 2048 = 250.
  m_progress.setPos(static_cast<int>(done * kProgressRange / total));
  m_speed.setText(meter.report(done).c_str());
}

// ---- what the core reports, from whichever thread runs the operation ---------------------------

void FileTransferMainDialog::queue(Report report) {
  bool post = false;
  {
    std::lock_guard<std::mutex> guard(m_reports->lock);
    if (m_reports->gone) return;
    std::deque<Report>& queued = m_reports->queue;
    // Only the latest progress of a run of reports matters.
    if (report.kind == Report::kProgress && !queued.empty() && queued.back().kind == Report::kProgress) {
      queued.back() = std::move(report);
    } else {
      queued.push_back(std::move(report));
    }
    // Only the report that finds the flag clear posts a message; takeReports clears it again.
    // Three progress reports queued before the window gets to run leave one entry and cost one
    // message.
    post = !m_reports->wakePosted;
    m_reports->wakePosted = true;
  }
  HWND target = m_postTarget.load();
  if (post && target) PostMessageW(target, kReportsMessage, 0, 0);
}

void FileTransferMainDialog::takeReports() {
  std::deque<Report> reports;
  {
    std::lock_guard<std::mutex> guard(m_reports->lock);
    // The whole batch is taken under the lock and handled outside it. A question opens a modal
    // dialog whose message loop can come back into this method, and the mutex cannot be locked
    // twice by one thread.
    reports.swap(m_reports->queue);
    m_reports->wakePosted = false;
  }
  for (Report& report : reports) {
    switch (report.kind) {
      case Report::kProgress: applyProgress(report.done, report.total); break;
      case Report::kLog: addLog(report.text); break;
      case Report::kStarted: enableControls(false); break;
      case Report::kQuestion: {
        int answer = askTargetExists(report.source, report.target, report.text.c_str());
        // The answer is written under the lock the waiting thread tests it under, so the wake-up
        // cannot fall between its test and its sleep.
        std::lock_guard<std::mutex> guard(m_reports->lock);
        *report.answer = answer;
        m_reports->answered.notify_all();
        break;
      }
    }
  }
}

// Releases each thread waiting in onTargetFileExists. Questions still queued get kCancel; one
// already taken by takeReports is not in the queue, and its thread leaves because gone is set.
void FileTransferMainDialog::answerWaitingQuestions() {
  std::lock_guard<std::mutex> guard(m_reports->lock);
  m_reports->gone = true;
  for (Report& report : m_reports->queue) {
    if (report.kind == Report::kQuestion) *report.answer = FileExistDialog::kCancel;
  }
  m_reports->queue.clear();
  m_reports->answered.notify_all();
}

int FileTransferMainDialog::askTargetExists(const FileInfo* source, const FileInfo* target, const wchar_t* targetPath) {
  m_fileExists.setFilesInfo(source, target, targetPath);
  switch (m_fileExists.checkOverwrite()) {
    case FileExistDialog::kSkip: return FileExistDialog::kSkip;
    case FileExistDialog::kAppend: return FileExistDialog::kAppend;
    case FileExistDialog::kCancel:
      // Cancel in the dialog ends the whole operation, not just this file, so the operation is
      // told to stop before the answer goes back.
      cancelOperation();
      return FileExistDialog::kCancel;
    default: return FileExistDialog::kOverwrite;
  }
}

int FileTransferMainDialog::onTargetFileExists(const FileInfo* source, const FileInfo* target,
                                               const wchar_t* targetPath) {
  // The window's thread has to ask directly: waiting below for an answer that only it can give
  // would block it forever.
  if (onWindowThread()) return askTargetExists(source, target, targetPath);
  Report question{Report::kQuestion};
  question.source = source;
  question.target = target;
  question.text = targetPath ? targetPath : L"";
  // -1 means not answered yet; the real answers run from 0 to 3.
  auto answer = std::make_shared<int>(-1);
  question.answer = answer;
  // This copy keeps the mutex and the condition alive for the wait even if the window object is
  // destroyed meanwhile, so nothing after queue() may use a member.
  std::shared_ptr<Reports> reports = m_reports;
  queue(std::move(question));
  std::unique_lock<std::mutex> lock(reports->lock);
  // The condition is tested before sleeping, so an answer given right after queue() is not missed.
  // If queue() dropped the question because the window was gone, the wait ends at once.
  reports->answered.wait(lock, [&] { return *answer >= 0 || reports->gone; });
  // A window that went away stops the copy rather than answer for the agent.
  return *answer >= 0 ? *answer : FileExistDialog::kCancel;
}

void FileTransferMainDialog::setProgress(uint64_t done, uint64_t total) {
  if (onWindowThread()) {
    applyProgress(done, total);
    return;
  }
  Report report{Report::kProgress};
  report.done = done;
  report.total = total;
  queue(std::move(report));
}

void FileTransferMainDialog::showError(const wchar_t* text) {
  if (onWindowThread()) {
    addLog(text ? text : L"");
    return;
  }
  Report report{Report::kLog};
  report.text = text ? text : L"";
  queue(std::move(report));
}

void FileTransferMainDialog::showInfo(const wchar_t* text) { showError(text); }

void FileTransferMainDialog::onOperationStarted() {
  if (onWindowThread()) {
    enableControls(false);
    return;
  }
  queue(Report{Report::kStarted});
}

// Posted even from the window's own thread, so operationEnded runs from the message loop and not
// inside the core's call. Without a window the end is dropped.
void FileTransferMainDialog::onOperationFinished(int state, int result) {
  HWND target = m_postTarget.load();
  if (target) PostMessageW(target, kOperationFinishedMessage, static_cast<WPARAM>(state), static_cast<LPARAM>(result));
}

void FileTransferMainDialog::onException(const Exception* exception) {
  // The core raises the exception again to the command that started the operation, which logs it:
  // it never crosses the dialog procedure.
  MessageBoxW(getHWnd(), exception ? exception->getMessage() : L"", L"Exception", MB_OK | MB_ICONERROR);
}

void FileTransferMainDialog::operationEnded(int state, int result) {
  // When closing, the core is not told that the operation is done, so it does not call back to
  // refresh panes that are about to vanish.
  if (m_closing) {
    kill(0);
    return;
  }
  m_core->onOperationDone(state, result);
  applyProgress(0, 0);
  enableControls(true);
}

void FileTransferMainDialog::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kReportsMessage) takeReports();
  if (message == kOperationFinishedMessage) {
    // Whatever the operation reported before its end is shown first.
    takeReports();
    operationEnded(static_cast<int>(wParam), static_cast<int>(lParam));
  }
}

INT_PTR FileTransferMainDialog::onDestroy() {
  // Cleared before the waiting threads are released, so that reports still arriving find no window
  // to post to.
  m_postTarget = nullptr;
  answerWaitingQuestions();
  return 0;
}
