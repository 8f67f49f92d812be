// The chat record viewer: the stored lines of one conversation (every conversation when no peer
// is given) as an HTML page in an embedded browser, 30 lines a page, with first, previous, next
// and last buttons and the page box. Each viewer renders its pages into a file of its own under
// "UserData\" and points the browser at it; the page's pictures and links call back through
// its window.external (CZTChatRecordUIExtenal).
//
// Everything a line carries (texts, names, file names, font faces) is escaped for the place it
// takes in the page, so a stored line can never add markup or script to it. Links open only
// files inside the folders where the records keep their files, and http or https addresses.
//
// Main thread only.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "UIlib.h"
#include "session/CZTChatRecord.h"
#include "ui/chat/CZTChatRecordUIExtenal.h"

class CZTChatRecordUI : public DuiLib::CContainerUI,
                        public DuiLib::CWebBrowserEventHandler,
                        public CZTChatRecordUIExtenalCallback {
 public:
  static constexpr int kPageSize = 30;

  CZTChatRecordUI();
  ~CZTChatRecordUI() override;

  // The store and the conversation: an empty peer account shows every line of the store.
  void SetSource(CZTChatRecord* store, const std::wstring& selfAccount, const std::wstring& peerAccount,
                 const std::wstring& selfName, const std::wstring& peerName);
  // Builds "record.xml" into this container; the browser is attached at once, or at the first
  // SetPos that gives the viewer a width.
  void Create(HWND hostWindow, DuiLib::CPaintManagerUI* manager, bool attach);
  void ShowLastPage();
  void GoToPage(int index);
  // The page buttons; every other notification is ignored.
  virtual void OnNotify(DuiLib::TNotifyUI& msg);

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;

  int GetPageCount() const { return m_pageCount; }
  int GetRecordCount() const { return m_recordCount; }
  int GetCurrentPage() const { return m_curPage; }
  // This viewer's page file.
  const std::wstring& GetPageFile() const { return m_pageFile; }

  // CWebBrowserEventHandler.
  HRESULT ShowContextMenu(DuiLib::CWebBrowserUI*, DWORD kind, POINT point) override;
  HRESULT GetHostInfo(DuiLib::CWebBrowserUI*, DWORD* flags) override;
  bool TranslateAccelerator(DuiLib::CWebBrowserUI*, UINT message, WPARAM key) override;
  HRESULT GetExternal(DuiLib::CWebBrowserUI*, void** external) override;

  // CZTChatRecordUIExtenalCallback.
  void OnClickLink(VARIANT_BOOL select, const std::wstring& hexPath) override;
  void OnDblClickImage(int left, int top, int right, int bottom, const VARIANT& name, const std::wstring& src) override;

  // The HTML of one stored line as the page shows it (the style: its type's font CSS).
  std::wstring RenderLine(const ZTChatRecordRow& row, const std::wstring& style) { return BuildLine(row, style); }

  // A link target the page may open: an http or https address, or a file inside the records'
  // folders (the program's "UserData\" and "emotion\" folders and the receive folder).
  static bool IsOpenableTarget(const std::wstring& target);

 private:
  DuiLib::CControlUI* Find(const wchar_t* name) const;
  void AttachBrowser(bool fromSetPos);
  // Pictures wider than the control (less 50) shrink to that width; their sizes before are kept
  // for the picture viewer.
  void FitPictures();
  void ShowCurrentPage();
  void UpdatePageControls();
  // The page's HTML; empty without a store or when the query fails.
  std::wstring BuildPage();
  std::wstring BuildLine(const ZTChatRecordRow& row, const std::wstring& style);
  std::wstring BuildBody(const ZTChatRecordRow& row);
  std::wstring PicturePath(const ZTChatRecordRow& row, const std::wstring& kind, const std::wstring& file) const;

  CZTChatRecordUIExtenal m_external;
  DuiLib::CWebBrowserUI* m_pcBrowser = nullptr;
  CZTChatRecord* m_recordStore = nullptr;
  HWND m_hostWindow = nullptr;
  std::wstring m_selfAccount;
  std::wstring m_peerAccount;
  std::wstring m_selfName;
  std::wstring m_peerName;
  int m_pageCount = -1;
  int m_recordCount = 0;
  int m_curPage = -1;
  std::map<std::wstring, std::pair<int, int>> m_fittedPictures;
  bool m_browserAttached = false;
  std::wstring m_pageFile;
};
