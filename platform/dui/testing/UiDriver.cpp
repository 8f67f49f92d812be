/*
 * Plays a user's input into windows of the UI library and reads back what their control trees
 * hold. Mouse and key actions become window messages that are offered to the library's message
 * filters first and dispatched if no filter takes them; some choices, such as a combo's item, are
 * made by calls on the control instead. UiWindow finds controls by name, tag or point and hands
 * out UiControl values, which hold bare pointers and own neither control nor window. Input is
 * followed by a pump, which can run code that closes windows, so the handle is checked again
 * between the messages of one action.
 */
#include "dui_testing/UiDriver.h"

#include "platform/win32/standin/drop_list.h"

#include <functional>

#include "platform/win32/standin/testclock.h"
#include "platform/win32/standin/testscreen.h"

namespace dui_testing {
namespace {

using namespace DuiLib;

// Keeps a text on one line of the dump and its quotes distinct from those around the attribute:
// a"b and a line feed come out as a\"b\n.
std::wstring Escape(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    if (c == L'"') {
      out += L"\\\"";
    } else if (c == L'\n') {
      out += L"\\n";
    } else if (c == L'\r') {
      out += L"\\r";
    } else {
      out += c;
    }
  }
  return out;
}

std::wstring RectText(const RECT& rc) {
  return std::to_wstring(rc.left) + L"," + std::to_wstring(rc.top) + L"," + std::to_wstring(rc.right) + L"," +
         std::to_wstring(rc.bottom);
}

// Writes the control's line before those of its children, which are indented two spaces more; a
// control at depth 3 starts after six spaces.
void DumpInto(CControlUI* control, int depth, std::wstring& out) {
  out += std::wstring(static_cast<size_t>(depth) * 2, L' ');
  out += control->GetClass();
  if (!control->GetName().empty()) out += L" name=\"" + control->GetName() + L"\"";
  out += L" pos=\"" + RectText(control->GetPos()) + L"\"";
  std::wstring text = control->GetText();
  // A rich edit's text is left out here, while whatever DumpDetails returns for it is still
  // written.
  if (!text.empty() && !control->GetInterface(L"RichEdit")) out += L" text=\"" + Escape(text) + L"\"";
  if (!control->IsOwnVisible()) out += L" hidden";
  if (!control->IsEnabled()) out += L" disabled";
  if (control->IsFloat()) out += L" float";
  if (control->GetBkImage()[0]) out += L" bkimage=\"" + Escape(control->GetBkImage()) + L"\"";
  std::wstring details = control->DumpDetails();
  if (!details.empty()) out += L" " + details;
  out += L"\n";
  auto* container = static_cast<IContainerUI*>(control->GetInterface(L"IContainer"));
  // A list's own GetItemAt yields its rows, as Select relies on, so the plain loop below would
  // miss the header and the body that holds the rows. Both are dumped as children instead.
  if (auto* list = static_cast<CListUI*>(control->GetInterface(L"List"))) {
    DumpInto(list->GetHeader(), depth + 1, out);
    DumpInto(list->GetList(), depth + 1, out);
    return;
  }
  if (!container) return;
  for (int i = 0; i < container->GetCount(); ++i) DumpInto(container->GetItemAt(i), depth + 1, out);
}

// Climbs the parents from inner. A control counts as within itself, and a null inner gives false.
bool IsWithin(CControlUI* inner, CControlUI* outer) {
  for (CControlUI* c = inner; c; c = c->GetParent()) {
    if (c == outer) return true;
  }
  return false;
}

CPaintManagerUI* ManagerOf(HWND window) { return CPaintManagerUI::FromWindow(window); }

void CollectTexts(CControlUI* control, std::vector<std::wstring>& out) {
  // A hidden container ends the walk here, so nothing below it contributes.
  if (!control->IsOwnVisible()) return;
  auto* container = static_cast<IContainerUI*>(control->GetInterface(L"IContainer"));
  // Text is taken from leaves; a container's own text is passed over in favour of its children's.
  if (!container) {
    std::wstring text = control->GetInterface(L"Label") ? static_cast<CLabelUI*>(control->GetInterface(L"Label"))->GetShownText()
                                                        : std::wstring(control->GetText());
    if (!text.empty()) out.push_back(text);
    return;
  }
  for (int i = 0; i < container->GetCount(); ++i) CollectTexts(container->GetItemAt(i), out);
}

std::wstring RowText(CControlUI* row) {
  if (auto* columns = static_cast<CListTextElementUI*>(row->GetInterface(L"ListTextElement"))) {
    std::wstring out;
    // Empty columns keep their place: a, nothing and c give "a |  | c". In the container branch
    // below, CollectTexts has already dropped the empty texts, so positions there can shift.
    for (int i = 0; i < columns->GetColumnCount(); ++i) out += (i ? L" | " : L"") + columns->GetText(i);
    return out;
  }
  if (row->GetInterface(L"IContainer")) {
    std::vector<std::wstring> texts;
    CollectTexts(row, texts);
    std::wstring out;
    for (size_t i = 0; i < texts.size(); ++i) out += (i ? L" | " : L"") + texts[i];
    return out;
  }
  return row->GetText();
}

void SetModifiers(int modifiers, bool down) {
  if (modifiers & MK_CONTROL) win32::testscreen::SetKeyDown(VK_CONTROL, down);
  if (modifiers & MK_SHIFT) win32::testscreen::SetKeyDown(VK_SHIFT, down);
}

// The character that follows a key press, or 0 when no WM_CHAR is to be sent. Letters and digits
// give 0 too; SendText delivers those as characters.
wchar_t CharOfKey(int vk, int modifiers) {
  if (modifiers & MK_CONTROL) return 0;
  switch (vk) {
    case VK_RETURN: return L'\r';
    case VK_BACK: return L'\b';
    case VK_TAB: return L'\t';
    case VK_ESCAPE: return 0x1B;
    case VK_SPACE: return L' ';
    default: return 0;
  }
}

// Presses and releases one key with the modifiers held throughout. False means the window was gone
// before the press; a key that closes the window still returns true.
bool SendKey(HWND window, int vk, int modifiers) {
  UiDriver::Pump();
  if (!IsWindow(window)) return false;
  SetModifiers(modifiers, true);
  MSG down{window, WM_KEYDOWN, static_cast<WPARAM>(vk), 1, GetTickCount(), {0, 0}};
  // A key-down taken by a filter, such as a shortcut, produces no character, just as in a message
  // loop that skips translation for it.
  if (!CPaintManagerUI::TranslateMessage(&down)) {
    DispatchMessageW(&down);
    if (wchar_t ch = CharOfKey(vk, modifiers)) {
      MSG character{window, WM_CHAR, static_cast<WPARAM>(ch), 1, GetTickCount(), {0, 0}};
      // The key-down may have closed the window, as Enter or Escape does in a dialog, so it is
      // checked again before the character and before the key-up.
      if (IsWindow(window) && !CPaintManagerUI::TranslateMessage(&character)) DispatchMessageW(&character);
    }
  }
  if (IsWindow(window)) UiDriver::Deliver(window, WM_KEYUP, static_cast<WPARAM>(vk), 1);
  // Released even when the window is gone; otherwise the next input would still see Ctrl or Shift
  // held.
  SetModifiers(modifiers, false);
  UiDriver::Pump();
  return true;
}

// Sends characters without key-downs, except that a line feed becomes a full Enter press: "ab\n"
// is two WM_CHAR messages and then one SendKey.
bool SendText(HWND window, const std::wstring& text) {
  UiDriver::Pump();
  for (wchar_t c : text) {
    // Checked per character, because an earlier one may have closed the window; the rest of the
    // text is then not sent.
    if (!IsWindow(window)) return false;
    if (c == L'\n') {
      SendKey(window, VK_RETURN, 0);
      continue;
    }
    UiDriver::Deliver(window, WM_CHAR, static_cast<WPARAM>(c), 1);
  }
  UiDriver::Pump();
  return true;
}

}  // namespace

std::wstring DumpTree(CControlUI* root) {
  std::wstring out;
  if (root) DumpInto(root, 0, out);
  return out;
}

// ---- UiControl ----

bool UiControl::MouseAt(UINT downMessage, UINT upMessage) {
  UiDriver::Pump();  // what a window posted itself comes before the user's input
  // Tested after the pump, since the messages just run may have closed the window or hidden the
  // control.
  if (!m_control || !IsWindow(m_window) || !m_control->IsVisible()) return false;
  RECT rc = m_control->GetPos();
  if (rc.right <= rc.left || rc.bottom <= rc.top) return false;
  // The middle in client coordinates: a control at 10,20,110,40 is clicked at 60,30.
  POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  CPaintManagerUI* manager = ManagerOf(m_window);
  if (!manager) return false;
  // Both directions are accepted below: the hit may be a child of this control, or an ancestor
  // when the hit test does not return the child itself. A sibling lying on top fails the action
  // before any mouse message is sent.
  CControlUI* hit = manager->FindControl(pt);
  // The click lands on what lies on top there: the control, or a part of it.
  if (!hit || (!IsWithin(hit, m_control) && !IsWithin(m_control, hit))) return false;
  // The cursor is placed in screen coordinates while the messages carry client ones, so a handler
  // that asks for the cursor position gets the same spot.
  POINT screen = pt;
  ClientToScreen(m_window, &screen);
  SetCursorPos(screen.x, screen.y);
  LPARAM at = MAKELPARAM(pt.x, pt.y);
  UiDriver::Deliver(m_window, WM_MOUSEMOVE, 0, at);
  // The move comes first so that the window knows what is under the mouse before the button goes
  // down. A double-click message also carries MK_LBUTTON, and the release carries no button, as
  // none is held any more.
  if (IsWindow(m_window)) UiDriver::Deliver(m_window, downMessage, downMessage == WM_RBUTTONDOWN ? MK_RBUTTON : MK_LBUTTON, at);
  if (IsWindow(m_window) && upMessage) UiDriver::Deliver(m_window, upMessage, 0, at);
  UiDriver::Pump();
  return true;
}

bool UiControl::Click() { return MouseAt(WM_LBUTTONDOWN, WM_LBUTTONUP); }

// Sends down, up, double-click, up, the order in which Windows reports a double click. The second
// MouseAt repeats the checks, so a first click that hides the control makes this false.
bool UiControl::DoubleClick() {
  if (!MouseAt(WM_LBUTTONDOWN, WM_LBUTTONUP)) return false;
  return MouseAt(WM_LBUTTONDBLCLK, WM_LBUTTONUP);
}

bool UiControl::RightClick() { return MouseAt(WM_RBUTTONDOWN, WM_RBUTTONUP); }

// Sends the move alone: unlike MouseAt it makes no hit test and leaves the cursor where it is, so
// a covered control is not refused.
bool UiControl::MouseEnter() {
  if (!m_control || !m_control->IsVisible()) return false;
  RECT rc = m_control->GetPos();
  UiDriver::Deliver(m_window, WM_MOUSEMOVE, 0, MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
  UiDriver::Pump();
  return true;
}

bool UiControl::MouseLeave() {
  if (!IsWindow(m_window)) return false;
  RECT client;
  GetClientRect(m_window, &client);
  // A point outside every control: past the window's corner.
  UiDriver::Deliver(m_window, WM_MOUSEMOVE, 0, MAKELPARAM(client.right + 10, client.bottom + 10));
  UiDriver::Pump();
  return true;
}

bool UiControl::Type(const std::wstring& text) {
  if (!m_control || !m_control->IsVisible() || !m_control->IsEnabled()) return false;
  CPaintManagerUI* manager = ManagerOf(m_window);
  if (!manager) return false;
  if (manager->GetFocus() != m_control && !Click()) return false;
  // A click need not give the control the focus, so it is set directly before the characters go to
  // the window.
  if (manager->GetFocus() != m_control) manager->SetFocus(m_control);
  return SendText(m_window, text);
}

// Sets the focus without a click, so no click handler runs, and does not ask whether the control
// is visible or enabled.
bool UiControl::Key(int virtualKey, int modifiers) {
  if (!m_control) return false;
  CPaintManagerUI* manager = ManagerOf(m_window);
  if (!manager) return false;
  if (manager->GetFocus() != m_control) manager->SetFocus(m_control);
  return SendKey(m_window, virtualKey, modifiers);
}

bool UiControl::Select(int index) {
  if (!m_control || !m_control->IsVisible() || !m_control->IsEnabled()) return false;
  if (auto* list = as<CListUI>(L"List")) {
    CControlUI* row = list->GetItemAt(index);
    if (!row || !row->IsVisible()) return false;
    // The row is scrolled into view first, because Click refuses a row whose centre is not what
    // the hit test finds.
    list->EnsureVisible(index);
    if (UiControl(row, m_window).Click()) return true;
    // Reached when the row could not be clicked, for example because something covers its centre;
    // the list is then told to select it.
    bool ok = list->SelectItem(index, true, true);
    UiDriver::Pump();
    return ok;
  }
  if (auto* combo = as<CComboUI>(L"Combo")) {
    if (index < 0 || index >= combo->GetCount()) return false;
    Click();  // opens the drop-down
    // The item is chosen by a call, so the result does not depend on whether the click above
    // opened anything.
    bool ok = combo->SelectItem(index, false, true);
    UiDriver::Pump();
    return ok;
  }
  if (auto* tab = as<CTabLayoutUI>(L"TabLayout")) {
    bool ok = tab->SelectItem(index);
    UiDriver::Pump();
    return ok;
  }
  // An option or check box is chosen by clicking it (index 0 clears a check box, 1 sets it).
  if (auto* option = as<COptionUI>(L"Option")) {
    // Any index but 0 asks for the selected state. If it already holds, nothing is clicked, since
    // a click could undo it; otherwise the result tells whether the click landed, not what state
    // followed.
    if (option->IsSelected() == (index != 0)) return true;
    return Click();
  }
  return false;
}

bool UiControl::Scroll(int notches) {
  if (!m_control || !m_control->IsVisible()) return false;
  RECT rc = m_control->GetPos();
  POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  // WM_MOUSEWHEEL carries screen coordinates, unlike the other mouse messages sent here.
  ClientToScreen(m_window, &pt);
  for (int i = 0; i < (notches < 0 ? -notches : notches); ++i) {
    // A negative delta scrolls down, so the sign is turned: Scroll(3) sends three messages of
    // -WHEEL_DELTA each, and Scroll(0) just pumps.
    short delta = static_cast<short>(notches > 0 ? -WHEEL_DELTA : WHEEL_DELTA);
    UiDriver::Deliver(m_window, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), MAKELPARAM(pt.x, pt.y));
  }
  UiDriver::Pump();
  return true;
}

bool UiControl::SetValue(int value) {
  auto* slider = as<CSliderUI>(L"Slider");
  if (!slider || !slider->IsVisible() || !slider->IsEnabled()) return false;
  slider->SetValueByUser(value);
  UiDriver::Pump();
  return true;
}

bool UiControl::ClickLink(int index) {
  bool ok = false;
  if (auto* rich = as<CRichEditUI>(L"RichEdit")) {
    ok = rich->ClickLink(index);
  } else if (auto* text = as<CTextUI>(L"Text")) {
    ok = text->ClickLink(index);
  } else {
    return false;
  }
  UiDriver::Pump();
  return ok;
}

std::wstring UiControl::Name() const { return m_control ? std::wstring(m_control->GetName()) : L""; }

// Prefers a label's shown text, which can differ from the text as set; RawText returns the latter.
std::wstring UiControl::Text() const {
  if (!m_control) return L"";
  if (auto* label = as<CLabelUI>(L"Label")) return label->GetShownText();
  return m_control->GetText();
}

std::wstring UiControl::RawText() const { return m_control ? std::wstring(m_control->GetText()) : L""; }
std::wstring UiControl::ToolTip() const { return m_control ? std::wstring(m_control->GetToolTip()) : L""; }
bool UiControl::Visible() const { return m_control && m_control->IsVisible(); }
bool UiControl::Enabled() const { return m_control && m_control->IsEnabled(); }

bool UiControl::Selected() const {
  if (auto* option = as<COptionUI>(L"Option")) return option->IsSelected();
  if (auto* item = as<IListItemUI>(L"ListItem")) return item->IsSelected();
  return false;
}

std::wstring UiControl::Image() const {
  if (!m_control) return L"";
  // A background image wins over a button's normal image.
  if (m_control->GetBkImage()[0]) return m_control->GetBkImage();
  if (auto* button = as<CButtonUI>(L"Button")) return button->GetNormalImage();
  return L"";
}

UINT_PTR UiControl::Tag() const { return m_control ? m_control->GetTag() : 0; }
RECT UiControl::Pos() const { return m_control ? m_control->GetPos() : RECT{0, 0, 0, 0}; }

int UiControl::CurSel() const {
  if (auto* list = as<CListUI>(L"List")) return list->GetCurSel();
  if (auto* combo = as<CComboUI>(L"Combo")) return combo->GetCurSel();
  if (auto* tab = as<CTabLayoutUI>(L"TabLayout")) return tab->GetCurSel();
  return -1;
}

std::vector<std::wstring> UiControl::Rows() const {
  std::vector<std::wstring> rows;
  auto* container = as<IContainerUI>(L"IContainer");
  if (!container) return rows;
  for (int i = 0; i < container->GetCount(); ++i) {
    CControlUI* row = container->GetItemAt(i);
    // Hidden rows are skipped, so a position in the result need not be the index Select takes:
    // with item 1 of three hidden, rows[1] is item 2.
    if (row->IsOwnVisible()) rows.push_back(RowText(row));
  }
  return rows;
}

UiControl UiControl::Child(const std::wstring& name) const {
  CPaintManagerUI* manager = ManagerOf(m_window);
  if (!m_control || !manager) return UiControl();
  return UiControl(manager->FindSubControlByName(m_control, name.c_str()), m_window);
}

// ---- UiWindow ----

bool UiWindow::Exists() const { return m_window && IsWindow(m_window); }
CPaintManagerUI* UiWindow::Manager() const { return Exists() ? ManagerOf(m_window) : nullptr; }

std::wstring UiWindow::ClassName() const {
  wchar_t name[256] = {0};
  int n = GetClassNameW(m_window, name, 256);
  return std::wstring(name, static_cast<size_t>(n > 0 ? n : 0));
}

std::wstring UiWindow::Title() const {
  wchar_t title[1024] = {0};
  int n = GetWindowTextW(m_window, title, 1024);
  return std::wstring(title, static_cast<size_t>(n > 0 ? n : 0));
}

RECT UiWindow::Rect() const {
  RECT rc{0, 0, 0, 0};
  GetWindowRect(m_window, &rc);
  return rc;
}

bool UiWindow::Visible() const { return Exists() && IsWindowVisible(m_window); }

UiControl UiWindow::Control(const std::wstring& name) const {
  CPaintManagerUI* manager = Manager();
  return manager ? UiControl(manager->FindControl(name.c_str()), m_window) : UiControl();
}

// Searches depth first for a control of that name which has the tag itself or below an ancestor
// that has it. A button "del" in a row tagged 7 is thus found with ("del", 7), although other rows
// hold a "del" too.
UiControl UiWindow::Control(const std::wstring& name, UINT_PTR tag) const {
  CPaintManagerUI* manager = Manager();
  if (!manager || !manager->GetRoot()) return UiControl();
  CControlUI* found = nullptr;
  // A std::function, so that the lambda can call itself; found is shared by all levels and ends
  // the search at the first match.
  std::function<void(CControlUI*)> walk = [&](CControlUI* control) {
    if (found) return;
    if (control->GetName() == name) {
      for (CControlUI* c = control; c; c = c->GetParent()) {
        if (c->GetTag() == tag) {
          found = control;
          return;
        }
      }
    }
    auto* container = static_cast<IContainerUI*>(control->GetInterface(L"IContainer"));
    if (auto* list = static_cast<CListUI*>(control->GetInterface(L"List"))) {
      walk(list->GetHeader());
      walk(list->GetList());
      return;
    }
    if (!container) return;
    for (int i = 0; i < container->GetCount() && !found; ++i) walk(container->GetItemAt(i));
  };
  walk(manager->GetRoot());
  return UiControl(found, m_window);
}

UiControl UiWindow::ControlAt(POINT point) const {
  CPaintManagerUI* manager = Manager();
  return manager ? UiControl(manager->FindControl(point), m_window) : UiControl();
}

// Sent to the window without touching the focus, so the control that already has it receives the
// key.
bool UiWindow::Key(int virtualKey, int modifiers) { return SendKey(m_window, virtualKey, modifiers); }
bool UiWindow::Type(const std::wstring& text) { return SendText(m_window, text); }

bool UiWindow::DropFiles(const std::vector<std::wstring>& files, POINT point) {
  if (!Exists()) return false;
  // The handle is not released here; by the WM_DROPFILES convention the receiver does that with
  // DragFinish.
  HDROP drop = win32::MakeDropList(files, point);
  UiDriver::Deliver(m_window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  UiDriver::Pump();
  return true;
}

// True means the request was delivered. A window may refuse to close, so ask Exists() afterwards.
bool UiWindow::Close() {
  if (!Exists()) return false;
  UiDriver::Deliver(m_window, WM_SYSCOMMAND, SC_CLOSE, 0);
  UiDriver::Pump();
  return true;
}

void UiWindow::Paint() {
  if (CPaintManagerUI* manager = Manager()) manager->Paint();
}

std::wstring UiWindow::Dump() const {
  CPaintManagerUI* manager = Manager();
  return manager ? DumpTree(manager->GetRoot()) : L"";
}

// ---- UiDriver ----

UiWindow UiDriver::FindWindow(const std::wstring& className, const wchar_t* title) {
  // Pumped first, so that a window opened by a posted message can be found.
  Pump();
  return UiWindow(::FindWindowW(className.c_str(), title));
}

UiWindow UiDriver::FindWindowByTitle(const std::wstring& title) {
  Pump();
  return UiWindow(::FindWindowW(nullptr, title.c_str()));
}

// Runs the message at once instead of queueing it. Returns 0 when a filter took it, else the
// window procedure's result.
LRESULT UiDriver::Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg{window, message, wParam, lParam, GetTickCount(), {0, 0}};
  // Key and mouse messages count as user input; WM_SYSCOMMAND and WM_DROPFILES lie outside both
  // ranges and do not.
  if ((message >= WM_KEYDOWN && message <= WM_SYSCHAR) || (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL)) {
    win32::testscreen::NoteInput();
  }
  if (CPaintManagerUI::TranslateMessage(&msg)) return 0;
  return DispatchMessageW(&msg);
}

bool FailedTestPicturesRegistered();

int UiDriver::Pump() {
  static const bool pictures = FailedTestPicturesRegistered();
  (void)pictures;
  int count = 0;
  MSG msg;
  // The limit ends the loop when handlers keep posting new messages, which would otherwise hang
  // the test.
  for (int i = 0; i < 100000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (msg.message == WM_QUIT) {
      // Taking WM_QUIT off the queue would hide it from an outer message loop, so it is posted
      // again. The break is needed, or this loop would fetch it once more.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (!CPaintManagerUI::TranslateMessage(&msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    ++count;
  }
  return count;
}

void UiDriver::AnswerFileDialogs(win32::testshell::FileDialogAnswerer answerer) {
  win32::testshell::SetFileDialogAnswerer(std::move(answerer));
}

void UiDriver::RecordShellCalls(std::vector<win32::testshell::ShellCall>* calls) {
  if (!calls) {
    win32::testshell::SetShellRecorder(nullptr);
    return;
  }
  // The recorder keeps the bare pointer, so the vector must live until recording is stopped with
  // null or redirected.
  win32::testshell::SetShellRecorder([calls](const win32::testshell::ShellCall& call) {
    calls->push_back(call);
    return true;
  });
}

void UiDriver::UseVirtualClock() { win32::testclock::UseVirtualClock(); }
void UiDriver::UseRealClock() { win32::testclock::UseRealClock(); }

void UiDriver::Advance(DWORD ms) {
  win32::testclock::Advance(ms);
  // Handles what became due in the new time before returning.
  Pump();
}

}  // namespace dui_testing
