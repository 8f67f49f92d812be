// The XML-skinned UI library stand-in: basic types, notifications, events and the interfaces
// that windows implement. Headless: controls have real geometry but draw nothing.
//
// Everything here runs on the thread that owns the window (the library owns no thread); other
// threads post window messages.
#pragma once

#include <functional>
#include <string>

#include "windows.h"

namespace DuiLib {

using ::LPCTSTR;
using ::LPTSTR;
using ::TCHAR;

class CControlUI;
class CPaintManagerUI;

// A wide string with the helpers the windows use.
class CDuiString : public std::wstring {
 public:
  CDuiString() = default;
  CDuiString(const wchar_t* text) : std::wstring(text ? text : L"") {}
  CDuiString(const std::wstring& text) : std::wstring(text) {}
  CDuiString(const wchar_t* text, size_t count) : std::wstring(text ? text : L"", text ? count : 0) {}

  LPCTSTR GetData() const { return c_str(); }
  int GetLength() const { return static_cast<int>(size()); }
  bool IsEmpty() const { return empty(); }
  void Empty() { clear(); }
  operator LPCTSTR() const { return c_str(); }
  int Compare(LPCTSTR other) const { return std::wcscmp(c_str(), other ? other : L""); }
  int CompareNoCase(LPCTSTR other) const;
  CDuiString Left(int count) const { return substr(0, count < 0 ? 0 : static_cast<size_t>(count)); }
  CDuiString Mid(int start, int count = -1) const;
  int Find(TCHAR ch, int start = 0) const;
  int Find(LPCTSTR text, int start = 0) const;
  void MakeLower();
  static CDuiString Format(LPCTSTR format, ...);
};

bool EqualNoCase(const std::wstring& a, const std::wstring& b);
// Starts with prefix, compared without regard to case.
bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix);

// A notification from a control to the window's notifiers: a type text ("click", "itemselect",
// "textchanged", "timer" ...) and the sending control.
struct TNotifyUI {
  CDuiString sType;
  CDuiString sVirtualWnd;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse{0, 0};
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class INotifyUI {
 public:
  virtual ~INotifyUI() = default;
  virtual void Notify(TNotifyUI& msg) = 0;
};

class IMessageFilterUI {
 public:
  virtual ~IMessageFilterUI() = default;
  virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
};

// Asked by the dialog builder for every class name it does not build itself.
class IDialogBuilderCallback {
 public:
  virtual ~IDialogBuilderCallback() = default;
  virtual CControlUI* CreateControl(LPCTSTR pstrClass) = 0;
};

// Routes notifications by type for windows that want one handler per type (the window base
// uses Notify directly).
class CNotifyPump {
 public:
  virtual ~CNotifyPump() = default;
};

// Notification types, as the controls send them.
#define DUI_MSGTYPE_CLICK L"click"
#define DUI_MSGTYPE_WINDOWINIT L"windowinit"
#define DUI_MSGTYPE_SELECTCHANGED L"selectchanged"
#define DUI_MSGTYPE_ITEMSELECT L"itemselect"
#define DUI_MSGTYPE_ITEMCLICK L"itemclick"
#define DUI_MSGTYPE_ITEMACTIVATE L"itemactivate"
#define DUI_MSGTYPE_TEXTCHANGED L"textchanged"
#define DUI_MSGTYPE_RETURN L"return"
#define DUI_MSGTYPE_SETFOCUS L"setfocus"
#define DUI_MSGTYPE_KILLFOCUS L"killfocus"
#define DUI_MSGTYPE_TIMER L"timer"
#define DUI_MSGTYPE_MENU L"menu"
#define DUI_MSGTYPE_VALUECHANGED L"valuechanged"
#define DUI_MSGTYPE_TABSELECT L"tabselect"
#define DUI_MSGTYPE_LINK L"link"
#define DUI_MSGTYPE_DROPDOWN L"dropdown"
#define DUI_MSGTYPE_SCROLL L"scroll"
#define DUI_MSGTYPE_DBCLICK L"dbclick"
#define DUI_MSGTYPE_DROPFILES L"dropfiles"

// Events the paint manager hands to controls.
enum UIEVENT_TYPE {
  UIEVENT__FIRST = 1,
  UIEVENT_MOUSEMOVE,
  UIEVENT_MOUSELEAVE,
  UIEVENT_MOUSEENTER,
  UIEVENT_MOUSEHOVER,
  UIEVENT_KEYDOWN,
  UIEVENT_KEYUP,
  UIEVENT_CHAR,
  UIEVENT_SYSKEY,
  UIEVENT_KILLFOCUS,
  UIEVENT_SETFOCUS,
  UIEVENT_BUTTONDOWN,
  UIEVENT_BUTTONUP,
  UIEVENT_RBUTTONDOWN,
  UIEVENT_RBUTTONUP,
  UIEVENT_DBLCLICK,
  UIEVENT_CONTEXTMENU,
  UIEVENT_SCROLLWHEEL,
  UIEVENT_TIMER,
  UIEVENT__LAST,
};

struct TEventUI {
  int Type = 0;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse{0, 0};
  TCHAR chKey = 0;
  WORD wKeyState = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Control states (the hot state is bit 8).
#define UISTATE_FOCUSED 0x00000001
#define UISTATE_SELECTED 0x00000002
#define UISTATE_DISABLED 0x00000004
#define UISTATE_HOT 0x00000008
#define UISTATE_PUSHED 0x00000010
#define UISTATE_READONLY 0x00000020
#define UISTATE_CAPTURED 0x00000040

// FindControl flags.
#define UIFIND_ALL 0x00000000
#define UIFIND_VISIBLE 0x00000001
#define UIFIND_ENABLED 0x00000002
#define UIFIND_HITTEST 0x00000004
#define UIFIND_TOP_FIRST 0x00000008
#define UIFIND_ME_FIRST 0x80000000

// Control flags.
#define UIFLAG_TABSTOP 0x00000001
#define UIFLAG_SETCURSOR 0x00000002
#define UIFLAG_WANTRETURN 0x00000004

// Text alignment flags (as the drawing would use them).
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_SINGLELINE 0x00000020
#define DT_END_ELLIPSIS 0x00008000

// Where the resources of the windows come from.
enum UILIB_RESOURCETYPE { UILIB_FILE = 1, UILIB_ZIP, UILIB_RESOURCE, UILIB_ZIPRESOURCE };

// A string or a resource id, as the builder takes layouts.
class STRINGorID {
 public:
  STRINGorID(LPCTSTR text) : m_lpstr(text) {}
  STRINGorID(UINT id) : m_lpstr(reinterpret_cast<LPCTSTR>(static_cast<ULONG_PTR>(id))) {}
  LPCTSTR m_lpstr;
};

// Every error of the library (malformed layouts, unknown classes, missing images, damaged
// archives) goes to one sink: stderr by default, the program's log when it sets one.
using LogSink = std::function<void(const std::wstring& text)>;
void SetLogSink(LogSink sink);
void LogError(const std::wstring& text);

// Small parsers of attribute values: "l,t,r,b", "cx,cy", colours "#AARRGGBB" / "0xAARRGGBB",
// booleans "true"/"false".
RECT ParseRect(LPCTSTR value);
SIZE ParseSize(LPCTSTR value);
DWORD ParseColor(LPCTSTR value);
bool ParseBool(LPCTSTR value);
int ParseInt(LPCTSTR value);

}  // namespace DuiLib
