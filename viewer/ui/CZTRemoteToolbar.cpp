/*
 * Turns clicks, menu choices, slider moves and a one-shot timer of a skinned child window into
 * numbered commands for the frame, and shows what the frame reports back. Controls are found by
 * their skin names, and the helpers that enable, show or repaint them skip a name the skin lacks.
 * OnNotify passes button clicks to onClick, while OnLButtonDown serves the vertical menu; both may
 * open popup menus, whose choices return through OnMenuItemClick. Some buttons change their look
 * at once, others wait for a call such as showRecordingStarted. The frame pointer is not owned and
 * has to outlive the toolbar.
 */
#include "viewer/ui/CZTRemoteToolbar.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <mutex>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/file_helpers.h"
#include "ui/shell/CZTMenuDlg.h"

using namespace DuiLib;

namespace {

// Border of the Ctrl and Alt buttons while the key counts as held, and below it the border after
// release.
constexpr DWORD kHeldBorder = 0xFFD7B0;
constexpr DWORD kReleasedBorder = 0xA0A0A4;
constexpr COLORREF kBorderColor = 0x3C3C3C;  // the outline drawn by OnPaintBorder

// The window gesture of the Alt button is counted for the whole process.
std::mutex g_gestureLock;
// The tick of the click that opened the current time window, and the clicks counted after it. Both
// are touched only under g_gestureLock, and clicks on different toolbars add up.
DWORD g_gestureStart = 0;
int g_gestureClicks = 0;

// Compares without regard to case. The loop stops at the shorter string's end, so the last
// comparison is true only if both ended together: "ab" against "abc" compares 0 with 'c' and
// fails.
bool SameNoCase(const wchar_t* a, const wchar_t* b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    if (std::towlower(static_cast<wint_t>(*a)) != std::towlower(static_cast<wint_t>(*b))) return false;
  }
  return *a == *b;
}

// Reads a control name as a number. An empty name, a name with a non-digit such as "12a", or one
// longer than six characters gives 0; the length limit keeps std::stoi from throwing on a value
// too big for an int.
int NumberOf(const std::wstring& name) {
  if (name.empty()) return 0;
  for (wchar_t c : name) {
    if (!std::iswdigit(static_cast<wint_t>(c))) return 0;
  }
  return name.size() > 6 ? 0 : std::stoi(name);
}

}  // namespace

CZTRemoteToolbar::CZTRemoteToolbar(bool collapsed, bool runAsService, bool playback, bool mobile,
                                   CZTRemoteToolbarCallback* frame)
    : CZTWindowImplBase(false),
      m_frame(frame),
      m_collapsed(collapsed),
      m_runAsService(runAsService),
      m_playback(playback),
      m_mobile(mobile) {}

// The window may already be gone when the object is deleted, hence the IsWindow test. A title
// dialog that is still open is owned here and goes too.
CZTRemoteToolbar::~CZTRemoteToolbar() {
  if (m_hWnd != nullptr && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  delete m_inputDlg;
}

HWND CZTRemoteToolbar::createChild(HWND frame) {
  return Create(frame, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0, 0, nullptr);
}

std::wstring CZTRemoteToolbar::text(const wchar_t* key, const wchar_t* fallback) {
  return CZTLanguage::GetInstance().GetText(L"RemoteToolbar", key, fallback);
}

// Gives the skin's ZTVerticalLayout element this toolbar as its callback, which is how
// OnPaintBorder comes to draw the outline. Other class names are left to the base class.
CControlUI* CZTRemoteToolbar::CreateControl(LPCTSTR className) {
  if (className != nullptr && SameNoCase(className, L"ZTVerticalLayout")) return new CZTVerticalLayoutUI(this);
  return CZTWindowImplBase::CreateControl(className);
}

// Sets the picture as background and, for a button, also as its normal-state image, which a button
// paints over its background. Changing only the background could leave the old picture showing.
void CZTRemoteToolbar::setImages(const wchar_t* name, const wchar_t* image) {
  CControlUI* control = FindControl(name);
  if (control == nullptr) return;
  control->SetBkImage(image);
  if (auto* button = static_cast<CButtonUI*>(control->GetInterface(L"Button"))) button->SetNormalImage(image);
}

void CZTRemoteToolbar::setEnabled(const wchar_t* name, bool enabled) {
  if (CControlUI* control = FindControl(name)) control->SetEnabled(enabled);
}

void CZTRemoteToolbar::setVisible(const wchar_t* name, bool visible) {
  if (CControlUI* control = FindControl(name)) control->SetVisible(visible);
}

void CZTRemoteToolbar::OnInitWindow() {
  if (auto* pages = static_cast<CTabLayoutUI*>(FindControl(L"switch") ? FindControl(L"switch")->GetInterface(L"TabLayout")
                                                                       : nullptr)) {
    // Page 0 is the one btn_normal returns to, page 1 the one btn_record opens, and page 2 is
    // chosen only for playback.
    pages->SelectItem(m_playback ? 2 : 0);
  }
  m_recordTime = static_cast<CLabelUI*>(FindControl(L"label_record_time"));
  m_recordSize = static_cast<CLabelUI*>(FindControl(L"label_record_size"));
  CControlUI* slider = FindControl(L"slider_play");
  m_playSlider = slider != nullptr ? static_cast<CSliderUI*>(slider->GetInterface(L"Slider")) : nullptr;
  m_playTime = static_cast<CLabelUI*>(FindControl(L"label_play_time"));
  m_totalTime = static_cast<CLabelUI*>(FindControl(L"label_total_time"));
  m_playSize = static_cast<CLabelUI*>(FindControl(L"label_play_size"));
  // The idle look: pause is visible but disabled, resume is hidden in the same place, and the
  // progress row stays hidden until showRecordProgress first runs.
  setVisible(L"hor_record", false);
  setEnabled(L"btn_stop_record", false);
  setVisible(L"btn_pause_record", true);
  setEnabled(L"btn_pause_record", false);
  setVisible(L"btn_resume_record", false);
  setEnabled(L"btn_play_record", false);
  setVisible(L"btn_pause_play", true);
  setVisible(L"btn_resume_play", false);
  setImages(L"btn_anchor", m_collapsed ? L"pin_up.png" : L"pin_down.png");
  // Applies the stored flag to the button now that the controls exist.
  showFullScreen(m_fullScreen);
  reposition();
  CZTConfig& config = CZTConfig::GetInstance();
  // In SDK mode the defaults differ: recording stays unless the configuration turns it off, while
  // chat disappears unless it is turned on. Clearing m_chatModule also drops the connection info
  // entry from the operator menu.
  if (config.IsSdkMode()) {
    if (!config.GetRemoteModule(L"record", true)) setVisible(L"record_layout", false);
    if (!config.GetRemoteModule(L"chat", false)) {
      setVisible(L"chat_layout", false);
      m_chatModule = false;
    }
  }
}

// Centres the bar in the frame's client area and keeps its size. Collapsed, it is pushed up until
// only the lowest kTabHeight rows show: a bar 60 high gets y = 22 - 60 = -38. Does nothing before
// the window exists, so it may be called at any time.
void CZTRemoteToolbar::reposition() {
  if (m_hWnd == nullptr || !IsWindow(m_hWnd)) return;
  RECT parent = {}, own = {};
  GetClientRect(GetParent(m_hWnd), &parent);
  GetWindowRect(m_hWnd, &own);
  int width = own.right - own.left, height = own.bottom - own.top;
  int x = (parent.left + parent.right - width) / 2;
  int y = m_collapsed ? kTabHeight - height : 0;
  SetWindowPos(m_hWnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Playback has nothing to record, so no timer is started there; onTimer checks the same flag
// again.
void CZTRemoteToolbar::startAutoRecordTimer() {
  if (!m_playback) SetTimer(kAutoRecordTimer, kAutoRecordDelayMs);
}

void CZTRemoteToolbar::showFullScreen(bool on) {
  m_fullScreen = on;
  setImages(L"btn_fullscreen", on ? L"screen_restore.png" : L"screen_full.png");
}

// A failed start (false) leaves the buttons as they were. Resume is enabled although hidden, so
// that a later click on pause only has to swap which of the two is visible.
void CZTRemoteToolbar::showRecordingStarted(bool started) {
  if (!started) return;
  setEnabled(L"btn_start_record", false);
  setEnabled(L"btn_pause_record", true);
  setVisible(L"btn_pause_record", true);
  setEnabled(L"btn_resume_record", true);
  setVisible(L"btn_resume_record", false);
  setEnabled(L"btn_stop_record", true);
  setEnabled(L"btn_play_record", false);
}

// Reached from the stop button as well as from the frame. Pause and resume return to the idle
// pair, pause visible and both disabled, whichever of them was showing.
void CZTRemoteToolbar::showRecordingStopped() {
  setEnabled(L"btn_start_record", true);
  setEnabled(L"btn_pause_record", false);
  setVisible(L"btn_pause_record", true);
  setEnabled(L"btn_resume_record", false);
  setVisible(L"btn_resume_record", false);
  setEnabled(L"btn_stop_record", false);
}

// Below one hour the text is minutes and seconds, from one hour on hours and minutes: 125000 ms
// gives "02:05" for 2 min 5 s, and 3725000 ms gives "01:02" for 1 h 2 min. Part seconds are cut
// off.
std::wstring CZTRemoteToolbar::formatRecordTime(uint32_t milliseconds) {
  uint32_t seconds = milliseconds / 1000;
  wchar_t out[32];
  if (seconds < 3600) {
    std::swprintf(out, 32, L"%02u:%02u", seconds / 60, seconds % 60);
  } else {
    std::swprintf(out, 32, L"%02u:%02u", seconds / 3600, (seconds % 3600) / 60);
  }
  return out;
}

// Steps at 1024 and 1048576: 1023 gives "1023Byte", 1536 gives "1.50KB" and 1048576 gives
// "1.00MB". Megabytes are the largest unit, so bigger sizes just get more digits.
std::wstring CZTRemoteToolbar::formatBytes(uint64_t bytes) {
  wchar_t out[48];
  if (bytes <= 1023) {
    std::swprintf(out, 48, L"%uByte", static_cast<unsigned>(bytes));
  } else if (bytes <= 0xFFFFF) {
    std::swprintf(out, 48, L"%.2fKB", static_cast<double>(bytes) / 1024);
  } else {
    std::swprintf(out, 48, L"%.2fMB", static_cast<double>(bytes) / 1048576);
  }
  return out;
}

void CZTRemoteToolbar::showRecordProgress(uint32_t milliseconds, uint64_t bytes) {
  setVisible(L"hor_record", true);
  if (m_recordTime != nullptr) m_recordTime->SetText(formatRecordTime(milliseconds).c_str());
  if (m_recordSize != nullptr) m_recordSize->SetText(formatBytes(bytes).c_str());
}

namespace {

// Splits the time into hours, minutes and seconds and hands them to the pattern in that order:
// 3725000 ms gives 1 hour and a rest of 125 s, so 1, 2 and 5. The pattern has to take exactly
// these three integers.
std::wstring Clock(const std::wstring& pattern, uint32_t milliseconds) {
  uint32_t hours = milliseconds / 3600000;
  uint32_t rest = (milliseconds % 3600000) / 1000;
  wchar_t out[128];
  std::swprintf(out, 128, pattern.c_str(), hours, rest / 60, rest % 60);
  return out;
}

}  // namespace

void CZTRemoteToolbar::showPlayLength(uint32_t milliseconds) {
  if (m_playSlider != nullptr) {
    // The slider counts in milliseconds, so its value can serve as a seek position unchanged. Its
    // range is an int, hence the cap at 0x7FFFFFFF.
    m_playSlider->SetMaxValue(static_cast<int>(std::min<uint32_t>(milliseconds, 0x7FFFFFFF)));
    m_playSlider->SetValue(0);
  }
  std::wstring pattern = text(L"sum", L"共 %02d:%02d:%02d");
  // A language file's text goes into a format: only the three numbers it is meant to hold.
  if (std::count(pattern.begin(), pattern.end(), L'%') != 3) pattern = L"共 %02d:%02d:%02d";
  if (m_totalTime != nullptr) m_totalTime->SetText(Clock(pattern, milliseconds).c_str());
  if (m_playTime != nullptr) m_playTime->SetText(text(L"played_tip", L"已播放 00:00:00").c_str());
}

void CZTRemoteToolbar::showPlayPosition(uint32_t milliseconds) {
  if (m_playSlider == nullptr) return;
  m_playSlider->SetValue(static_cast<int>(std::min<uint32_t>(milliseconds, 0x7FFFFFFF)));
  // At the end of the slider the playback buttons go back to their stopped state, as after a click
  // on stop: only start is enabled, and pause replaces resume.
  if (m_playSlider->GetValue() >= m_playSlider->GetMaxValue()) {
    setEnabled(L"btn_start_play", true);
    setEnabled(L"btn_pause_play", false);
    setVisible(L"btn_pause_play", true);
    setEnabled(L"btn_resume_play", false);
    setVisible(L"btn_resume_play", false);
    setEnabled(L"btn_stop_play", false);
  }
  if (m_playTime != nullptr) m_playTime->SetText(Clock(L"已播放 %02d:%02d:%02d", milliseconds).c_str());
}

void CZTRemoteToolbar::OnNotify(TNotifyUI& msg) {
  std::wstring name = msg.pSender != nullptr ? std::wstring(msg.pSender->GetName()) : L"";
  if (msg.sType == L"click") {
    onClick(name, msg.pSender);
  } else if (msg.sType == L"valuechanged" && name == L"slider_play" && m_playSlider != nullptr) {
    // The slider's unit is already the millisecond that requestSeek expects.
    m_frame->requestSeek(m_playSlider->GetValue());
  } else if (msg.sType == L"timer") {
    onTimer(static_cast<UINT>(msg.wParam));
  } else if (msg.sType == L"setfocus" || msg.sType == L"killfocus") {
    // Focus usually lands on a control inside a menu entry, so the walk goes up through the
    // parents to the entry named "5" or "6", the two that open a submenu, and highlights or
    // restores that one.
    for (CControlUI* c = msg.pSender; c != nullptr; c = c->GetParent()) {
      std::wstring n = c->GetName().GetData();
      if (n == L"5" || n == L"6") {
        c->SetBkImage(msg.sType == L"setfocus" ? L"menu_hot_bk.png" : L"toolbar_itembk.png");
        break;
      }
    }
  }
}

// Starts the automatic recording once. The timer would repeat, so it is killed before anything
// else; after that the "auto_record" setting must be exactly "1".
void CZTRemoteToolbar::onTimer(UINT id) {
  if (id != kAutoRecordTimer) return;
  KillTimer(kAutoRecordTimer);
  if (m_playback) return;
  const CZTConfigIni& ini = CZTConfig::GetInstance().GetIni();
  if (ini.GetString(L"Main", L"auto_record") != L"1") return;
  std::wstring folder = ini.GetString(L"Main", L"record_path");
  // Without a configured path the recording goes to the UserData folder beside the program module.
  if (folder.empty()) folder = GetModuleFolder() + L"UserData\\";
  // The path lives only until this function returns, so the frame has to copy what it wants to
  // keep.
  StringStorage path(folder.c_str());
  m_frame->startAutoRecording(&path);
}

// Detects a burst of Alt clicks while Ctrl is held. The first click only opens the window and sets
// the count to 0; the seventh one after it, within kAltGestureMs of that first click, toggles the
// toolbar. That makes eight clicks, an even number, so the Alt state ends as it began. A click
// without Ctrl restarts the count.
void CZTRemoteToolbar::altGesture() {
  std::lock_guard<std::mutex> guard(g_gestureLock);
  DWORD now = GetTickCount();
  // Unsigned subtraction keeps the elapsed time right when GetTickCount wraps to 0.
  if (!m_ctrlHeld || now - g_gestureStart > kAltGestureMs) {
    g_gestureStart = now;
    g_gestureClicks = 0;
    return;
  }
  if (++g_gestureClicks == kAltGestureClicks) {
    g_gestureClicks = 0;
    // Runs with the gesture lock held, and std::mutex is not recursive, so the frame must not get
    // back into altGesture from this call.
    m_frame->toggleClassicToolbar();
  }
}

// Dispatches on the control's skin name, so renaming a button in the skin cuts it off from its
// action. Unknown names are ignored.
void CZTRemoteToolbar::onClick(const std::wstring& name, CControlUI* control) {
  auto select = [&](int page) {
    CControlUI* pages = FindControl(L"switch");
    if (auto* tab = pages != nullptr ? static_cast<CTabLayoutUI*>(pages->GetInterface(L"TabLayout")) : nullptr) {
      tab->SelectItem(page);
    }
  };
  if (name == L"btn_record") {
    select(1);
  } else if (name == L"btn_normal") {
    select(0);
  } else if (name == L"btn_anchor") {
    m_collapsed = !m_collapsed;
    setImages(L"btn_anchor", m_collapsed ? L"pin_up.png" : L"pin_down.png");
    reposition();
  } else if (name == L"btn_ctrl") {
    // The request goes out before the flag flips: while the frame handles it, isCtrlHeld still
    // returns the old state. The Alt button below keeps the same order.
    m_frame->requestCommand(6);
    m_ctrlHeld = !m_ctrlHeld;
    control->SetBorderColor(m_ctrlHeld ? kHeldBorder : kReleasedBorder);
  } else if (name == L"btn_alt") {
    altGesture();
    m_frame->requestCommand(7);
    m_altHeld = !m_altHeld;
    control->SetBorderColor(m_altHeld ? kHeldBorder : kReleasedBorder);
  } else if (name == L"btn_switch") {
    // The caption names the mode the next click switches to. Leaving smooth mode sends 21 and then
    // offers smooth; leaving clear mode sends 22 and then offers clear.
    if (m_smooth) {
      control->SetText(text(L"smooth", L"切换至流畅").c_str());
      m_frame->requestCommand(21);
    } else {
      control->SetText(text(L"clear", L"切换至清晰").c_str());
      m_frame->requestCommand(22);
    }
    m_smooth = !m_smooth;
  } else if (name == L"btn_fullscreen") {
    // The button's picture is not changed here; that happens in showFullScreen.
    m_frame->requestCommand(0);
  } else if (name == L"btn_chatwindow") {
    m_frame->requestCommand(1);
  } else if (name == L"btn_windowtitle") {
    wchar_t title[256] = {};
    GetWindowTextW(GetParent(m_hWnd), title, 256);
    // At most one title dialog exists, so an earlier one is replaced. It starts with up to 255
    // characters of the frame's title, and the entered text arrives in OnInputText.
    delete m_inputDlg;
    m_inputDlg = new CZTSingleInputDlg(text(L"dlg_flag", L"窗口标识"), text(L"input_tip", L"请输入："), title, false,
                                       this);
    m_inputDlg->CreateWithStyle(m_hWnd, L"");
    m_inputDlg->CenterWindow();
    ShowWindow(m_inputDlg->GetHWND(), SW_SHOW);
  } else if (name == L"btn_operator") {
    popupOperatorMenu(control);
  } else if (name == L"btn_control") {
    popupViewMenu(control);
  } else if (name == L"btn_start_record") {
    // Only asks for a start; the buttons change when showRecordingStarted(true) is called. Pause,
    // resume and stop below switch their buttons at once.
    m_frame->requestCommand(23);
  } else if (name == L"btn_pause_record") {
    m_frame->requestCommand(24);
    setVisible(L"btn_resume_record", true);
    control->SetVisible(false);
  } else if (name == L"btn_resume_record") {
    m_frame->requestCommand(25);
    setVisible(L"btn_pause_record", true);
    control->SetVisible(false);
  } else if (name == L"btn_stop_record") {
    m_frame->requestCommand(26);
    showRecordingStopped();
  } else if (name == L"btn_start_play") {
    // The playback buttons switch without waiting for an answer. Resume is enabled while hidden,
    // so pause and resume later only trade visibility.
    m_frame->requestCommand(28);
    setEnabled(L"btn_pause_play", true);
    setVisible(L"btn_pause_play", true);
    setEnabled(L"btn_resume_play", true);
    setVisible(L"btn_resume_play", false);
    setEnabled(L"btn_stop_play", true);
    control->SetEnabled(false);
  } else if (name == L"btn_pause_play") {
    m_frame->requestCommand(29);
    setVisible(L"btn_resume_play", true);
    control->SetVisible(false);
  } else if (name == L"btn_resume_play") {
    m_frame->requestCommand(30);
    setVisible(L"btn_pause_play", true);
    control->SetVisible(false);
  } else if (name == L"btn_stop_play") {
    m_frame->requestCommand(31);
    setEnabled(L"btn_start_play", true);
    setEnabled(L"btn_pause_play", false);
    setVisible(L"btn_pause_play", true);
    setEnabled(L"btn_resume_play", false);
    setVisible(L"btn_resume_play", false);
    control->SetEnabled(false);
    // Puts the slider at its end, the position where showPlayPosition also shows the stopped
    // buttons.
    if (m_playSlider != nullptr) m_playSlider->SetValue(m_playSlider->GetMaxValue());
  }
}

// Opens a menu under a button or, with besideItem, to the right of a vertical menu entry. GetPos
// is relative to this window while the menu needs screen coordinates, so the point is converted. A
// button with left 100 and bottom 30 gives (95, 25) before that. The toolbar keeps no pointer to
// the menu.
void CZTRemoteToolbar::popup(int menuId, CControlUI* anchor, bool besideItem, int width,
                             const std::vector<ZTMenuItemInfo>& items) {
  const RECT& pos = anchor->GetPos();
  POINT at = besideItem ? POINT{pos.right, pos.top - 5} : POINT{pos.left - 5, pos.bottom - 5};
  ClientToScreen(m_hWnd, &at);
  auto* menu = new CZTMenuDlg(menuId, nullptr, this, false, false);
  menu->Popup(m_hWnd, at.x, at.y, width, items, true);
}

namespace {

ZTMenuItemInfo Item(int id, std::wstring text, bool enabled = true, bool checked = false) {
  ZTMenuItemInfo item(id, std::move(text));
  item.enabled = enabled;
  item.checked = checked;
  return item;
}

}  // namespace

// The item ids are the command numbers that OnMenuItemClick passes on. The service flag works both
// ways: with it, Ctrl+Alt+Del is enabled while show desktop and shut down are not; without it, the
// reverse. A mobile session gets its own three entries instead.
void CZTRemoteToolbar::popupOperatorMenu(CControlUI* button) {
  std::vector<ZTMenuItemInfo> items;
  if (m_chatModule) {
    items.push_back(Item(3, text(L"connect_info", L"连接信息")));
    items.push_back(Item(0, L""));
  }
  if (m_mobile) {
    items.push_back(Item(12, text(L"android_task", L"任务列表")));
    items.push_back(Item(13, text(L"android_home", L"桌面")));
    items.push_back(Item(14, text(L"android_back", L"返回")));
  } else {
    items.push_back(Item(4, text(L"display_desktop", L"显示桌面"), !m_runAsService));
    items.push_back(Item(5, text(L"send_ctrl_alt_delete", L"发送Ctrl+Alt+Del"), m_runAsService));
    items.push_back(Item(15, text(L"shutdown", L"关闭计算机"), !m_runAsService));
    items.push_back(Item(0, L""));
    items.push_back(Item(8, text(L"explore", L"资源管理器")));
    items.push_back(Item(9, text(L"task_manager", L"任务管理器")));
    items.push_back(Item(10, text(L"cmd_line", L"命令行")));
    items.push_back(Item(11, text(L"regedit", L"注册表")));
  }
  popup(0, button, false, 146, items);
}

// Original size can be picked only while the view is zoomed, and the fit entry carries a check
// mark; both follow what the frame last set through setZoomed and setFitMode.
void CZTRemoteToolbar::popupViewMenu(CControlUI* button) {
  std::vector<ZTMenuItemInfo> items = {
      Item(16, text(L"refresh", L"刷新")),
      Item(0, L""),
      Item(17, text(L"enlarger", L"放大")),
      Item(18, text(L"shrink", L"缩小")),
      Item(19, text(L"original", L"原始大小"), !m_atOriginalSize),
      Item(20, text(L"self_adaption", L"自适应"), true, m_fitMode),
  };
  popup(0, button, false, 106, items);
}

// Entry "5" opens the system commands and "6" the zoom commands. Held Ctrl and Alt show as check
// marks under ids 41 and 42, not the 6 and 7 that the buttons send.
void CZTRemoteToolbar::popupVerticalMenu(int menuId, CControlUI* item) {
  std::vector<ZTMenuItemInfo> items;
  if (menuId == 5) {
    items = {
        Item(5, text(L"send_ctrl_alt_delete", L"发送Ctrl+Alt+Del"), m_runAsService),
        Item(4, text(L"display_desktop", L"显示桌面"), !m_runAsService),
        Item(15, text(L"shutdown", L"关闭计算机"), !m_runAsService),
        Item(8, text(L"explore", L"资源管理器")),
        Item(9, text(L"task_manager", L"任务管理器")),
        Item(10, text(L"cmd_line", L"命令行")),
        Item(11, text(L"regedit", L"注册表")),
        Item(41, text(L"enter_ctrl", L"按住ctrl"), true, m_ctrlHeld),
        Item(42, text(L"enter_alt", L"按住alt"), true, m_altHeld),
    };
    popup(5, item, true, 138, items);
  } else {
    items = {
        Item(17, text(L"enlarger", L"放大")),
        Item(18, text(L"shrink", L"缩小")),
        Item(19, text(L"original", L"原始大小"), !m_atOriginalSize),
        Item(20, text(L"self_adaption", L"自适应"), true, m_fitMode),
    };
    popup(6, item, true, 121, items);
  }
}

// Item numbers are not command numbers: item 3 sends command 1, the chat window, and item 4 sends
// 16, the refresh of the view menu.
void CZTRemoteToolbar::onVerticalItem(int number) {
  CControlUI* record = FindControl(L"control_record");
  CControlUI* recordLabel = FindControl(L"label_record");
  switch (number) {
    case 0: {
      CControlUI* label = FindControl(L"label_screen");
      CControlUI* icon = FindControl(L"control_screen");
      // The label's tag remembers the mode, 0 for windowed and 1 for full screen, and the caption
      // names the next action. Without a label the switch counts as going to full screen.
      bool toFull = label == nullptr || label->GetTag() == 0;
      if (label != nullptr) {
        label->SetText(toFull ? text(L"esc_fullscreen", L"退出全屏").c_str() : text(L"fullscreen", L"全屏").c_str());
        label->SetTag(toFull ? 1 : 0);
      }
      if (icon != nullptr) icon->SetBkImage(toFull ? L"screen_restore.png" : L"screen_full.png");
      m_frame->requestCommand(0);
      break;
    }
    case 1:
      if (record == nullptr || recordLabel == nullptr || m_recordTime == nullptr) return;
      if (m_recordState == 0) {
        m_frame->requestCommand(23);
      } else if (m_recordState == 1) {
        // State 1 is running and 2 is paused. The picture and caption offer what the next click
        // does, here to continue.
        m_recordState = 2;
        record->SetBkImage(L"start_record.png");
        recordLabel->SetText(text(L"continue", L"继续 ").c_str());
        m_recordTime->SetText(L"");
        m_recordTime->SetVisible(true);
        m_frame->requestCommand(24);
      } else {
        m_recordState = 1;
        record->SetBkImage(L"pause_record.png");
        recordLabel->SetText(text(L"pause", L"暂停 ").c_str());
        m_frame->requestCommand(25);
      }
      break;
    case 2:
      // If the skin lacks one of these controls, nothing is changed and no command is sent.
      if (record == nullptr || recordLabel == nullptr || m_recordTime == nullptr) return;
      m_recordState = 0;
      record->SetBkImage(L"start_record.png");
      recordLabel->SetText(text(L"start_record", L"开始录像").c_str());
      m_recordTime->SetVisible(false);
      setEnabled(L"control_stoprecord", false);
      setEnabled(L"label_stoprecord", false);
      m_frame->requestCommand(26);
      break;
    case 3:
      m_frame->requestCommand(1);
      break;
    case 4:
      m_frame->requestCommand(16);
      break;
    default:
      break;
  }
}

LRESULT CZTRemoteToolbar::OnLButtonDown(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  CControlUI* menu = FindControl(L"ver_menu");
  if (menu != nullptr && menu->IsVisible() && PtInRect(&menu->GetPos(), point)) {
    CControlUI* hit = m_PaintManager.FindSubControlByPoint(menu, point);
    if (hit != nullptr) {
      std::wstring name = hit->GetName().GetData();
      CControlUI* item = hit;
      // Entries have one-character names, so a longer name belongs to a label or icon inside an
      // entry, and its parent's name is used instead. Only one level is climbed.
      if (name.size() > 1 && hit->GetParent() != nullptr) {
        item = hit->GetParent();
        name = item->GetName().GetData();
      }
      if (name == L"5" || name == L"6") {
        // The submenu entries use up the click; after the others the base class still gets the
        // message.
        popupVerticalMenu(name == L"5" ? 5 : 6, item);
        handled = TRUE;
        return 0;
      }
      onVerticalItem(NumberOf(name));
    }
  }
  return CZTWindowImplBase::OnLButtonDown(message, wParam, lParam, handled);
}

// Buttons and sliders answer HTCLIENT so that they get their mouse messages. Everything else
// counts as a title bar, which lets Windows drag the toolbar by it.
LRESULT CZTRemoteToolbar::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
  handled = TRUE;
  // Hit-test positions are screen coordinates and can be negative with several monitors; these
  // macros keep the sign.
  POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(m_hWnd, &point);
  CControlUI* control = m_PaintManager.FindControl(point);
  if (control != nullptr) {
    std::wstring cls = control->GetClass();
    if (cls == L"ButtonUI" || cls == L"FadeButtonUI" || cls == L"SliderUI") return HTCLIENT;
  }
  return HTCAPTION;
}

// The menu id can be ignored because an item id means the same command in each menu.
void CZTRemoteToolbar::OnMenuItemClick(int, int itemId) { m_frame->requestCommand(itemId); }

void CZTRemoteToolbar::OnInputText(const std::wstring& title) { SetWindowTextW(GetParent(m_hWnd), title.c_str()); }

// Deletes the dialog once it reports closing. The pointer is cleared first so that neither the
// destructor nor the next title click deletes it again.
void CZTRemoteToolbar::OnInputClosed(CZTSingleInputDlg* window) {
  if (window == m_inputDlg) m_inputDlg = nullptr;
  delete window;
}

void CZTRemoteToolbar::OnPaintBorder(HDC dc, int32_t width, int32_t height) {
  // The bar's outline with the tab under its right end, closed back at the top left corner.
  const LONG w = width, h = height;
  // The tab's sides slope at 45 degrees, 22 across and 22 down. For a bar of 400 by 60 the tab
  // runs (307,37), (329,59), (377,59), (399,37). In the collapsed position row h - 23 lies just
  // above the frame's edge, so only the tab remains visible.
  const POINT outline[] = {{0, 0},          {0, h - 23},     {w - 93, h - 23}, {w - 71, h - 1},
                           {w - 23, h - 1}, {w - 1, h - 23}, {w - 1, 0},       {0, 0}};
  HPEN pen = CreatePen(PS_SOLID, 1, kBorderColor);
  HGDIOBJ previous = SelectObject(dc, pen);
  Polyline(dc, outline, static_cast<int>(sizeof outline / sizeof outline[0]));
  // The pen has to leave the device context before it is deleted, since GDI does not free a
  // selected object.
  SelectObject(dc, previous);
  DeleteObject(pen);
}
