// The two-pane file manager for the agent's computer (left) and the customer's (right) that needs
// no remote view: the customer's side is driven by commands through the callback, and the
// customer's program answers with "debug_cmd" messages that the owner hands to onReply. It also
// switches the customer program's log and restarts it.
//
// Both sides use Windows paths, shown with a trailing "\"; "/" stands for the list of drives. Each
// action takes its folder from its pane's path edit as it stands. Row 0 of each list is the
// up-row.
//
// Names from the customer's listing that are not a single entry of the listed folder (".", "..",
// a separator, a colon or a control character; at the drive list only drive roots) are left out
// with a log line. The local remove asks first and reports a failure.
//
// Main thread only; the window deletes itself after its final message.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "transport/ZTKeyValueMessage.h"
#include "ui/shell/CZTMessageBoxDlg.h"
#include "ui/shell/CZTWindowImplBase.h"
#include "viewer/ui/CZTInputFileNameDlg.h"
#include "viewer/ui/CZTNoVNCTransFileDlgCallback.h"

class CZTNoVNCTransFileDlg : public CZTWindowImplBase,
                             public CZTInputFileNameDlgCallback,
                             public CZTMessageBoxDlgCallback {
 public:
  enum NameRequest { kNone = 0, kLocalRename = 1, kLocalNewFolder = 2, kRemoteRename = 3, kRemoteNewFolder = 4 };

  struct Entry {
    std::wstring name;
    std::wstring size;  // "-1" for a folder
  };

  static constexpr const wchar_t* kUpRowText = L"上级目录...";
  static constexpr const wchar_t* kFolderSizeText = L"文件夹";
  static constexpr const wchar_t* kNoServiceText = L"客户端未以服务运行";
  static constexpr int kRemoveQuestion = 1;

  explicit CZTNoVNCTransFileDlg(CZTNoVNCTransFileDlgCallback* callback);
  ~CZTNoVNCTransFileDlg() override;

  // A "debug_cmd" message from the customer's program; the header is not looked at.
  void onReply(const std::wstring& header, const ZTKeyValueMessage& items);
  void onFileNameEntered(const std::wstring& name) override;

  // The entries of a "list" value: name, ">", size text, "|" each. A name may hold ">" and "|"
  // as long as the entry still ends in ">" + a size text + "|"; text after the last entry is
  // not read.
  static std::vector<Entry> parseList(const std::wstring& list);
  // The entries of a local folder: the drives for "/", nothing for the empty path, else its
  // folders (size "-1") and then its files with their size texts.
  static std::vector<Entry> listLocal(const std::wstring& path);
  static std::wstring getParentPath(const std::wstring& shownPath);
  static std::wstring localSizeText(uint64_t size);

  NameRequest pendingRequest() const { return m_request; }
  // The owner goes away: the window reports nothing more to it.
  void detachOwner() { m_callback = nullptr; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTVNCTransFileDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"novnc_transfiledlg.xml"; }
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnFinalMessage(HWND hWnd) override;

  void OnMessageBoxResult(int callerId, bool ok) override;
  void OnMessageBoxClosed(int callerId, CZTMessageBoxDlg* box) override;

 private:
  void showList(DuiLib::CControlUI* pathEdit, DuiLib::CListUI* list, const std::wstring& path,
                const std::vector<Entry>& entries);
  void refreshLocal();
  void listLocalPath(const std::wstring& path);
  void onItemActivate(DuiLib::CControlUI* sender);
  void onClick(const std::wstring& name);
  void openNameDialog(NameRequest request);
  void showBox(const std::wstring& text, bool question, int callerId);
  void removeLocal(const std::wstring& path);
  std::wstring text(DuiLib::CControlUI* control) const;
  static bool usable(const std::wstring& path) { return !path.empty() && path != L"/"; }
  // The selected row's name and whether it is a folder; false without a selection.
  bool selectedRow(DuiLib::CListUI* list, std::wstring* name, bool* folder, int* index) const;

  CZTNoVNCTransFileDlgCallback* m_callback;
  DuiLib::CListUI* m_localList = nullptr;
  DuiLib::CListUI* m_remoteList = nullptr;
  DuiLib::CControlUI* m_localPath = nullptr;
  DuiLib::CControlUI* m_remotePath = nullptr;
  NameRequest m_request = kNone;
  DuiLib::CDialogBuilder m_rowBuilder;
  HWND m_nameDialog = nullptr;
  std::set<CZTMessageBoxDlg*> m_boxes;
  std::wstring m_pendingRemove;
};
