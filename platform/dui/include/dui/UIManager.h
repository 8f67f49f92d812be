// The paint manager of one window: its control tree, notifiers and message filters, control
// timers, focus, hover and capture, fonts, and the window facts from the skin (size, min and max
// size, caption, size box, round corners). It owns the root control.
//
// Runs on the window's thread.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "dui/UIContainer.h"
#include "dui/UIRender.h"
#include "dui/UIResource.h"

namespace DuiLib {

struct TFontInfo {
  int id = -1;
  std::wstring name;
  int size = 12;
  bool bold = false;
  bool underline = false;
  bool italic = false;
  bool isDefault = false;
};

class CPaintManagerUI {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  void Init(HWND hWnd, LPCTSTR pstrName = nullptr);
  HWND GetPaintWindow() const { return m_hWndPaint; }
  CDuiString GetName() const { return m_sName; }
  // The manager of a window of this thread, or null (the test driver finds windows so).
  static CPaintManagerUI* FromWindow(HWND hWnd);
  static std::vector<CPaintManagerUI*> AllManagers();

  // Process-wide: the program instance, its folder, and the skin's resource folder and archive.
  static void SetInstance(HINSTANCE hInst);
  static HINSTANCE GetInstance();
  static CDuiString GetInstancePath();
  static void SetInstancePath(LPCTSTR pStrPath);  // the program folder, trailing backslash
  static void SetResourcePath(LPCTSTR pStrPath);
  static CDuiString GetResourcePath();
  static void SetResourceZip(LPCTSTR pstrZip);
  static CDuiString GetResourceZip();

  // Window facts from the layout's <Window> element.
  SIZE GetInitSize() const { return m_szInitWindowSize; }
  void SetInitSize(int cx, int cy);
  SIZE GetMinInfo() const { return m_szMinWindow; }
  void SetMinInfo(int cx, int cy) { m_szMinWindow = SIZE{cx, cy}; }
  SIZE GetMaxInfo() const { return m_szMaxWindow; }
  void SetMaxInfo(int cx, int cy) { m_szMaxWindow = SIZE{cx, cy}; }
  RECT GetCaptionRect() const { return m_rcCaption; }
  void SetCaptionRect(RECT rcCaption) { m_rcCaption = rcCaption; }
  RECT GetSizeBox() const { return m_rcSizeBox; }
  void SetSizeBox(RECT rcSizeBox) { m_rcSizeBox = rcSizeBox; }
  SIZE GetRoundCorner() const { return m_szRoundCorner; }
  void SetRoundCorner(int cx, int cy) { m_szRoundCorner = SIZE{cx, cy}; }
  void SetWindowAttribute(LPCTSTR pstrName, LPCTSTR pstrValue);
  CDuiString GetWindowAttribute(LPCTSTR pstrName) const;

  // Fonts and text colours of the skin.
  void AddFont(const TFontInfo& font);
  const TFontInfo* GetFont(int id) const;
  const std::vector<TFontInfo>& GetFonts() const { return m_fonts; }
  DWORD GetDefaultFontColor() const { return m_dwDefaultFontColor; }
  void SetDefaultFontColor(DWORD dwColor) { m_dwDefaultFontColor = dwColor; }
  DWORD GetDefaultLinkFontColor() const { return m_dwDefaultLinkFontColor; }
  void SetDefaultLinkFontColor(DWORD dwColor) { m_dwDefaultLinkFontColor = dwColor; }
  DWORD GetDefaultLinkHoverFontColor() const { return m_dwDefaultLinkHoverFontColor; }
  void SetDefaultLinkHoverFontColor(DWORD dwColor) { m_dwDefaultLinkHoverFontColor = dwColor; }
  // Default attribute lists per control class (<Default name="Button" value="..."/>).
  void AddDefaultAttributeList(LPCTSTR pStrControlName, LPCTSTR pStrControlAttrList);
  LPCTSTR GetDefaultAttributeList(LPCTSTR pStrControlName) const;
  // The size of a skin image (and a log line when it is missing).
  std::optional<TImageInfo> GetImageInfo(const std::wstring& reference);

  // The tree. AttachDialog takes ownership of the root.
  bool AttachDialog(CControlUI* pControl);
  bool InitControls(CControlUI* pControl, CControlUI* pParent = nullptr);
  CControlUI* GetRoot() const { return m_pRoot; }
  CControlUI* FindControl(LPCTSTR pstrName) const;
  CControlUI* FindControl(POINT pt) const;
  CControlUI* FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const;
  CControlUI* FindSubControlByPoint(CControlUI* pParent, POINT pt) const;
  CControlUI* FindSubControlByClass(CControlUI* pParent, LPCTSTR pstrClass, int iIndex = 0) const;
  std::vector<CControlUI*> FindSubControlsByClass(CControlUI* pParent, LPCTSTR pstrClass) const;
  // Frees what ReapObjects and removals left for later (after the event in hand).
  void AddDelayedCleanup(CControlUI* pControl);
  // Forgets every reference to the controls of a subtree (timers, focus, hover, capture).
  void ReapObjects(CControlUI* pControl);

  // Layout: done when the window's size changes and whenever a control asked for it before its
  // place is read.
  void NeedUpdate() { m_bUpdateNeeded = true; }
  bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
  void UpdateLayout();
  // The window (or a part of it) is to be drawn again where windows are drawn on a screen.
  void Invalidate();
  void Invalidate(const RECT& rcItem);
  // The paint pass over the visible tree, drawn by the backend (nothing is drawn without one).
  void Paint(IRenderUI* renderer = nullptr);
  IRenderUI* GetRenderer() const { return m_pRenderer; }

  // Focus, hover and capture.
  CControlUI* GetFocus() const { return m_pFocus; }
  void SetFocus(CControlUI* pControl);
  void SetFocusNeeded(CControlUI* pControl) { SetFocus(pControl); }
  CControlUI* GetHover() const { return m_pEventHover; }
  void SetCapture();
  void ReleaseCapture();
  bool IsCaptured() const { return m_bMouseCapture; }
  POINT GetMousePos() const { return m_ptLastMousePos; }

  // Notifications: delivered at once to every notifier in the order they were added, or, when
  // async, from a posted message.
  bool AddNotifier(INotifyUI* pControl);
  bool RemoveNotifier(INotifyUI* pControl);
  void SendNotify(TNotifyUI& Msg, bool bAsync = false);
  void SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam = 0, LPARAM lParam = 0,
                  bool bAsync = false);

  // Pre-message filters see the window's messages before the window; message filters after.
  bool AddPreMessageFilter(IMessageFilterUI* pFilter);
  bool RemovePreMessageFilter(IMessageFilterUI* pFilter);
  bool AddMessageFilter(IMessageFilterUI* pFilter);
  bool RemoveMessageFilter(IMessageFilterUI* pFilter);
  bool PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

  // Control timers per (control, id), delivered as a UIEVENT_TIMER to the control, whose
  // default sends the "timer" notification (wParam: the id). The two ways of starting a timer
  // that may already run:
  // - RestartTimer (also SetTimer): the period counts again from now;
  // - StartTimerUnlessRunning: a running timer keeps its due time (debounce by first call).
  bool RestartTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse);
  bool SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse) { return RestartTimer(pControl, nTimerID, uElapse); }
  bool StartTimerUnlessRunning(CControlUI* pControl, UINT nTimerID, UINT uElapse);
  bool KillTimer(CControlUI* pControl, UINT nTimerID);
  void KillTimer(CControlUI* pControl);
  void RemoveAllTimers();
  bool IsTimerRunning(CControlUI* pControl, UINT nTimerID) const;

  // The message loop hands every message here before dispatching it: keyboard and mouse
  // input goes to the pre-message filters of its window first; true when one handled it (the
  // loop then neither translates nor dispatches it).
  static bool TranslateMessage(const LPMSG pMsg);

 private:
  struct TimerInfo {
    CControlUI* sender = nullptr;
    UINT localId = 0;
    UINT_PTR winId = 0;
  };
  bool HandleMouse(UINT uMsg, WPARAM wParam, LPARAM lParam);
  void DeliverAsync();
  void CleanupDelayed();
  CControlUI* HitTest(POINT pt) const;

  HWND m_hWndPaint = nullptr;
  IRenderUI* m_pRenderer = nullptr;
  CDuiString m_sName;
  CControlUI* m_pRoot = nullptr;
  CControlUI* m_pFocus = nullptr;
  CControlUI* m_pEventHover = nullptr;
  CControlUI* m_pEventClick = nullptr;
  bool m_bMouseCapture = false;
  bool m_bUpdateNeeded = true;
  bool m_bInLayout = false;
  int m_iEventDepth = 0;
  POINT m_ptLastMousePos{0, 0};
  SIZE m_szInitWindowSize{0, 0};
  SIZE m_szMinWindow{0, 0};
  SIZE m_szMaxWindow{0, 0};
  RECT m_rcCaption{0, 0, 0, 0};
  RECT m_rcSizeBox{0, 0, 0, 0};
  SIZE m_szRoundCorner{0, 0};
  std::map<std::wstring, std::wstring> m_windowAttributes;
  std::vector<TFontInfo> m_fonts;
  std::map<std::wstring, std::wstring> m_defaultAttributes;  // by lower-case class
  DWORD m_dwDefaultFontColor = 0xFF000000;
  DWORD m_dwDefaultLinkFontColor = 0x576069;
  DWORD m_dwDefaultLinkHoverFontColor = 0x0062AE;
  std::vector<INotifyUI*> m_notifiers;
  std::vector<IMessageFilterUI*> m_preFilters;
  std::vector<IMessageFilterUI*> m_filters;
  std::vector<TimerInfo> m_timers;
  UINT_PTR m_nextTimerId = 0x7F000000;
  std::vector<TNotifyUI> m_asyncNotify;
  std::vector<CControlUI*> m_delayedCleanup;
};

}  // namespace DuiLib
