// The test driver of the UI stand-in: finds windows by class or title and controls by name (and
// by the tag of a list row), acts as a user would (clicks through the hit test, keys through
// the pre-message filters, typing, selection, scrolling, dropped files), reads what a user
// would see, dumps a window's tree for golden comparisons, and runs the virtual clock.
//
// Every action happens on the calling thread, which must own the window (the test's thread),
// and is followed by a pump of the thread's messages, so closes and async notifications are
// done when it returns.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "UIlib.h"
#include "platform/win32/standin/testshell.h"

namespace dui_testing {

std::wstring DumpTree(DuiLib::CControlUI* root);

// A test that fails saves a picture of each visible window of its thread beside its log (the
// folder in AGENTDESK_TEST_PICTURES, else CTest's Testing/Temporary, else the working folder),
// named after the test and the window's class, and prints where. On in every program that links
// the driver.
std::string FailedTestPictureFolder();

// A picture compared with a golden PNG: empty when they match within the tolerance (the share of
// pixels that may differ by more than channelTolerance in a channel), else what differs. With
// AGENTDESK_UPDATE_GOLDEN=1 (exactly) in the environment the golden is written from the picture
// instead, and the answer is still not empty: a run that writes goldens never passes.
std::string CompareWithGolden(HWND window, const std::string& goldenPath, double share = 0.02,
                              int channelTolerance = 64);
// Whether this run writes goldens. A golden test's check that a changed window fails is left out
// then, or it would write the changed window as the golden.
bool UpdatingGoldens();

// One element of an embedded browser's page, as a browser's parser reads it: its tag, its
// attributes (entities decoded) in order and the text of its own text children.
struct PageElement {
  std::wstring tag;
  std::vector<std::pair<std::wstring, std::wstring>> attributes;
  std::wstring text;
  std::wstring Attribute(const std::wstring& name) const;
};

class UiControl {
 public:
  UiControl() = default;
  UiControl(DuiLib::CControlUI* control, HWND window) : m_control(control), m_window(window) {}

  explicit operator bool() const { return m_control != nullptr; }
  DuiLib::CControlUI* get() const { return m_control; }
  template <typename T>
  T* as(const wchar_t* interfaceName) const {
    return m_control ? static_cast<T*>(m_control->GetInterface(interfaceName)) : nullptr;
  }

  // Mouse actions at the centre of the control: false when it is missing, hidden, of no size
  // or covered by another control there.
  bool Click();
  bool DoubleClick();
  bool RightClick();
  bool MouseEnter();
  bool MouseLeave();
  // Focuses the control with a click and types (characters, "\n" as Enter).
  bool Type(const std::wstring& text);
  bool Key(int virtualKey, int modifiers = 0);
  // A list, combo or tab: the item at index, chosen as a user chooses it; an option or check
  // box: selected (1) or not (0), by a click when it is not so already.
  bool Select(int index);
  // Wheel notches over the control (positive: down).
  bool Scroll(int notches);
  // A slider moved by the user.
  bool SetValue(int value);
  // A text's or a rich edit's link, by its index among the control's links.
  bool ClickLink(int index);

  // An embedded browser's page: the document written into it, else the text of the local file it
  // was pointed at (UTF-16LE after its byte-order mark, else UTF-8). Empty when there is none.
  std::wstring PageSource() const;
  // Every element of that page in document order.
  std::vector<PageElement> PageElements() const;
  // A click on the page's element with an onclick handler at index among them: a handler that is
  // one call of a member of window.external with literal arguments (true, false, numbers,
  // quoted texts) reaches the page's external object as its script would call it. False when
  // there is no such element, the handler is anything else, or the page has no external object.
  bool ClickPageElement(int index);

  std::wstring Name() const;
  std::wstring Text() const;       // what the control shows (markup removed, cut as shown)
  std::wstring RawText() const;    // the text as set
  std::wstring ToolTip() const;
  bool Visible() const;
  bool Enabled() const;
  bool Selected() const;           // options and list elements
  std::wstring Image() const;      // the background or normal image reference
  UINT_PTR Tag() const;
  RECT Pos() const;
  int CurSel() const;              // lists, combos, tabs
  std::vector<std::wstring> Rows() const;  // list or combo items as text
  UiControl Child(const std::wstring& name) const;

 private:
  bool MouseAt(UINT downMessage, UINT upMessage);
  DuiLib::CControlUI* m_control = nullptr;
  HWND m_window = nullptr;
};

class UiWindow {
 public:
  UiWindow() = default;
  explicit UiWindow(HWND window) : m_window(window) {}

  explicit operator bool() const { return Exists(); }
  HWND hwnd() const { return m_window; }
  bool Exists() const;
  DuiLib::CPaintManagerUI* Manager() const;
  std::wstring ClassName() const;
  std::wstring Title() const;
  RECT Rect() const;
  bool Visible() const;

  // The control of that name; with a tag, the one inside the list row (or itself) whose tag it is.
  UiControl Control(const std::wstring& name) const;
  UiControl Control(const std::wstring& name, UINT_PTR tag) const;
  // The control at a point of the window's client area.
  UiControl ControlAt(POINT point) const;

  bool Key(int virtualKey, int modifiers = 0);
  bool Type(const std::wstring& text);
  bool DropFiles(const std::vector<std::wstring>& files, POINT point = {0, 0});
  bool Close();   // as the window's system menu closes it
  void Paint();   // the headless paint pass
  std::wstring Dump() const;
  // The window drawn (its control tree, or a plain window's pixels) into a PNG file; false, with
  // the reason in error, when it cannot be.
  bool SavePng(const std::string& path, std::string* error = nullptr) const;

 private:
  HWND m_window = nullptr;
};

class UiDriver {
 public:
  // The newest top-level window of that class (and title); an empty UiWindow when none.
  static UiWindow FindWindow(const std::wstring& className, const wchar_t* title = nullptr);
  static UiWindow FindWindowByTitle(const std::wstring& title);
  // Runs the calling thread's messages through the UI library's translation and dispatch.
  static int Pump();
  // The virtual clock: on before a test's windows exist, then advanced step by step.
  static void UseVirtualClock();
  static void UseRealClock();
  static void Advance(DWORD ms);
  // The input of one message as the message loop would hand it over.
  static LRESULT Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // The user's answer to every file dialog the program opens (the chosen paths, none to cancel);
  // null cancels them all again.
  static void AnswerFileDialogs(win32::testshell::FileDialogAnswerer answerer);
  // Shell calls (pages, documents, "explorer /select") are recorded here instead of run.
  static void RecordShellCalls(std::vector<win32::testshell::ShellCall>* calls);
};

}  // namespace dui_testing
