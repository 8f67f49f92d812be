// The viewer's file-transfer window: the agent's computer in the left pane, the customer's in the
// right, buttons to browse, rename, create, delete, upload and download, a log of messages
// (newest first), a progress bar and the speed line. Every action starts one core operation; the
// window is the core's FileTransferInterface.
//
// The core reports on the thread of the running operation (the protocol thread or the local
// delete's). Those reports are queued and handed to the window's thread with a posted message;
// a name clash waits there for the agent's answer. The panes keep their own copies of the
// listings they show, so a row never points into a list the core replaces.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "viewer/core/BaseDialog.h"
#include "viewer/core/Controls.h"
#include "viewer/ui/FileExistDialog.h"
#include "viewer/ui/FileInfoListView.h"
#include "viewer/ui/FileTransferCore.h"
#include "viewer/ui/FileTransferInterface.h"

class FileTransferMainDialog : public BaseDialog, public FileTransferInterface {
 public:
  static constexpr UINT kOperationFinishedMessage = WM_USER + 2;
  static constexpr UINT kReportsMessage = WM_USER + 3;
  static constexpr int kProgressRange = 1000;

  explicit FileTransferMainDialog(FileTransferCore* core);
  ~FileTransferMainDialog() override;

  // True when the window closed or will close once the running operation ends; false when the
  // agent chose to keep it.
  bool tryClose();

  int onTargetFileExists(const FileInfo* source, const FileInfo* target, const wchar_t* targetPath) override;
  void setProgress(uint64_t bytesDone, uint64_t bytesTotal) override;
  void showError(const wchar_t* text) override;
  void showInfo(const wchar_t* text) override;
  void onOperationStarted() override;
  void onOperationFinished(int state, int result) override;
  void showRemoteFileList() override;
  void refreshLocalFileList() override;
  void refreshRemoteFileList() override;
  void onException(const Exception* exception) override;

 protected:
  INT_PTR onInitDialog() override;
  INT_PTR onNotify(UINT controlId, LPARAM notifyHeader) override;
  INT_PTR onCommand(UINT controlId, UINT notificationCode) override;
  INT_PTR onDestroy() override;
  void onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  struct Report {
    enum Kind { kProgress, kLog, kStarted, kQuestion } kind;
    uint64_t done = 0;
    uint64_t total = 0;
    std::wstring text{};
    // A name clash: the entries belong to the waiting thread.
    const FileInfo* source = nullptr;
    const FileInfo* target = nullptr;
    std::shared_ptr<int> answer{};
  };

  bool onWindowThread() const;
  void queue(Report report);
  void takeReports();
  void addLog(const std::wstring& line);
  void applyProgress(uint64_t done, uint64_t total);
  int askTargetExists(const FileInfo* source, const FileInfo* target, const wchar_t* targetPath);
  void operationEnded(int state, int result);
  void answerWaitingQuestions();

  void loadLocalFileList(const std::wstring& path);
  void listRemote(const std::wstring& path);
  void fillPane(FileInfoListView& list, std::vector<FileInfo>& rows, const std::vector<FileInfo>& entries,
                bool atRoot);
  std::wstring localFolder();
  std::wstring remoteFolder();
  std::vector<FileInfo> selection(FileInfoListView& list);
  void updateButtons();
  void enableControls(bool enabled);
  void openSelected(bool local);
  void goUp(bool local);

  // The selected row's name and the new one the agent gave; false without a selection or an OK.
  bool askNewName(FileInfoListView& list, std::wstring* oldName, std::wstring* newName);
  void localRename();
  void localMkdir();
  void remove(bool local);
  void copy(bool upload);
  void remoteRename();
  void remoteMkdir();
  void cancelOperation();

  int warn(const wchar_t* text, const wchar_t* caption);
  bool ask(const wchar_t* text, const wchar_t* caption);

  FileTransferCore* m_core;
  bool m_closing = false;
  std::wstring m_requestedRemoteFolder;
  std::wstring m_currentRemoteFolder;
  DWORD m_windowThread = 0;
  // The window other threads post to; null before it exists and after it is gone.
  std::atomic<HWND> m_postTarget{nullptr};

  TextBox m_localFolderBox;
  TextBox m_remoteFolderBox;
  FileInfoListView m_localList;
  FileInfoListView m_remoteList;
  Control m_localRename, m_localMkdir, m_localRemove, m_localRefresh;
  Control m_upload, m_download;
  Control m_remoteRename, m_remoteMkdir, m_remoteRemove, m_remoteRefresh;
  ComboBox m_log;
  ProgressBar m_progress;
  Control m_cancel;
  Control m_speed;

  FileExistDialog m_fileExists;
  FileInfo m_upEntry;
  // What each pane shows; rows point into these.
  std::vector<FileInfo> m_localRows;
  std::vector<FileInfo> m_remoteRows;

  // Shared with a thread that waits for the agent's answer, so that it can still wake and leave
  // after the window object is gone.
  struct Reports {
    std::mutex lock;
    std::condition_variable answered;
    std::deque<Report> queue;
    bool wakePosted = false;
    bool gone = false;
  };
  std::shared_ptr<Reports> m_reports = std::make_shared<Reports>();
};
