/*
 * Gives every window its common life cycle. OnCreate builds the controls from the skin, applies
 * texts, background and branding, and only then registers for later changes, which arrive through
 * the same methods. Notify handles the caption buttons itself and passes other events to the
 * derived window and then to the extension library. OnFinalMessage detaches the window and may
 * delete it, and the destructor ends the registrations. The values and controls exchanged with the
 * extension library have their own allocation and release rules.
 */
#include "ui/shell/CZTWindowImplBase.h"

#include <cstring>
#include <mutex>

#include "foundation/CZTConfig.h"
#include "foundation/CZTExtension.h"
#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "ui/shell/ui_helpers.h"

using namespace DuiLib;

namespace {

// Guards the opener below, which is shared by all windows.
std::mutex g_openerLock;
CZTWindowImplBase::WebDialogOpener g_webDialogOpener;

// The library's errors (broken layouts, missing images) go to the program's log.
void RouteLibraryLog() {
  // The sink is shared by the whole process, so only the first window created installs it.
  static std::once_flag once;
  std::call_once(once, [] { SetLogSink([](const std::wstring& text) { WriteLog(text, L"ui"); }); });
}

}  // namespace

CZTWindowImplBase::CZTWindowImplBase(bool deleteSelf) : m_deleteSelf(deleteSelf) {}

// The singletons hold plain pointers to this object, so it must be removed from them before it is
// gone.
CZTWindowImplBase::~CZTWindowImplBase() {
  CZTSkin::GetInstance().RemoveCallback(this);
  CZTLanguage::GetInstance().RemoveCallback(this);
  CZTOEM::GetInstance().RemoveCallback(&m_oem);
  if (m_bigIcon) DestroyIcon(m_bigIcon);
  if (m_smallIcon) DestroyIcon(m_smallIcon);
}

HWND CZTWindowImplBase::CreateWithStyle(HWND parent, LPCTSTR title) {
  return Create(parent, title, kCreateStyle, 0, 0, 0, 0, 0, nullptr);
}

std::wstring CZTWindowImplBase::SkinFileName() { return GetSkinFile(); }

CControlUI* CZTWindowImplBase::FindControl(LPCTSTR name) { return m_PaintManager.FindControl(name); }

bool CZTWindowImplBase::SetTimer(UINT id, UINT milliseconds) {
  // Timers belong to the root control, so before the layout is loaded there is nothing to attach
  // them to and the call returns false.
  CControlUI* root = m_PaintManager.GetRoot();
  return root && m_PaintManager.RestartTimer(root, id, milliseconds);
}

bool CZTWindowImplBase::KillTimer(UINT id) {
  CControlUI* root = m_PaintManager.GetRoot();
  return root && m_PaintManager.KillTimer(root, id);
}

void CZTWindowImplBase::CloseOnce() {
  if (m_closed) return;
  // The flag is set before Close so that a nested call returns at once. A direct Close, as in
  // OnCloseButton, does not set it, and IsClosing then stays false.
  m_closed = true;
  Close(IDOK);
}

void CZTWindowImplBase::SetIconFile(const std::wstring& icoPath) {
  HICON big = static_cast<HICON>(LoadImageW(nullptr, icoPath.c_str(), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                            GetSystemMetrics(SM_CYICON), LR_LOADFROMFILE));
  HICON small = static_cast<HICON>(LoadImageW(nullptr, icoPath.c_str(), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                              GetSystemMetrics(SM_CYSMICON), LR_LOADFROMFILE));
  // The window gets the new icon before the old one is destroyed, so it never refers to a dead
  // handle. If loading fails, the present icon stays.
  if (big) {
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    if (m_bigIcon) DestroyIcon(m_bigIcon);
    m_bigIcon = big;
  }
  if (small) {
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    if (m_smallIcon) DestroyIcon(m_smallIcon);
    m_smallIcon = small;
  }
}

void CZTWindowImplBase::ResizeWindow(int width, int height) {
  SetWindowPos(m_hWnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOREDRAW | SWP_NOZORDER);
  InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CZTWindowImplBase::ResizeCentred(int width, int height) {
  RECT rc;
  if (!GetWindowRect(m_hWnd, &rc)) return;
  // Half the size difference moves the corner so that the centre stays: a window at left 100, 400
  // wide and growing to 600, moves to 100 + (400 - 600) / 2 = 0, with its centre still at 300.
  int left = rc.left + ((rc.right - rc.left) - width) / 2;
  int top = rc.top + ((rc.bottom - rc.top) - height) / 2;
  SetWindowPos(m_hWnd, nullptr, left, top, width, height, SWP_NOZORDER);
  UpdateWindow(m_hWnd);
}

void CZTWindowImplBase::ShowAtPoint(int x, int y, bool above) {
  RECT rc;
  if (!GetWindowRect(m_hWnd, &rc)) return;
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  int left = x;
  int top = above ? y - height : y;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT area = above ? monitor.rcMonitor : monitor.rcWork;
  // A popup that would pass the bottom is moved up to end there: with a bottom of 1040, a top of
  // 900 and a height of 300, the top becomes 740. One that does not fit the area at all starts at
  // 0. The next line does the same for the right edge.
  if (top + height > area.bottom) top = height < area.bottom - area.top ? area.bottom - height : 0;
  if (left + width > area.right) left = width < area.right - area.left ? area.right - width : 0;
  SetWindowPos(m_hWnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
  ::ShowWindow(m_hWnd, SW_SHOW);
  // The popup's owner keeps its active caption while the popup is open.
  HWND owner = GetAncestor(m_hWnd, GA_ROOTOWNER);
  if (owner) ::SendMessageW(owner, WM_NCACTIVATE, TRUE, 0);
}

void CZTWindowImplBase::SetWebDialogOpener(WebDialogOpener opener) {
  std::lock_guard<std::mutex> guard(g_openerLock);
  g_webDialogOpener = std::move(opener);
}

LRESULT CZTWindowImplBase::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  RouteLibraryLog();
  // The path has to be set before the base class loads the skin, which is looked up relative to
  // it.
  CPaintManagerUI::SetInstancePath(GetModuleFolder().c_str());
  LRESULT result = WindowImplBase::OnCreate(uMsg, wParam, lParam, bHandled);
  // The controls exist only from here on. OnInitWindow follows the language texts, so a derived
  // window can replace them there.
  OnLanguageChanged();
  OnInitWindow();
  OnSkinChanged(CZTSkin::GetInstance().GetBkImagePath());
  if (CZTConfig::GetInstance().GetVendorId() != kOwnVendor) {
    // The first call applies the branding already known; the registration after it covers later
    // changes.
    m_oem.OnOEMInfoChanged(false);
    CZTOEM::GetInstance().AddCallback(&m_oem);
  }
  CZTSkin::GetInstance().AddCallback(this);
  CZTLanguage::GetInstance().AddCallback(this);
  // The extension library is told last, when the window is fully set up.
  CZTExtension::GetInstance().OnAfterCreateWindow(SkinFileName(), this);
  return result;
}

LRESULT CZTWindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  CZTExtension::GetInstance().OnBeforeCloseWindow(SkinFileName(), this);
  // Leaving the message unhandled lets the normal destruction go on.
  bHandled = FALSE;
  return 0;
}

void CZTWindowImplBase::OnFinalMessage(HWND) {
  m_PaintManager.RemovePreMessageFilter(this);
  m_PaintManager.RemoveNotifier(this);
  if (m_PaintManager.GetRoot()) m_PaintManager.ReapObjects(m_PaintManager.GetRoot());
  // This must stay the last statement. A derived override that calls the base may not touch
  // members afterwards if the window deletes itself.
  if (m_deleteSelf) delete this;
}

bool CZTWindowImplBase::OnSkinChanged(const std::wstring& imagePath) {
  if (!IsWindow(m_hWnd)) return false;
  if (CControlUI* bg = FindControl(L"bg")) {
    // The temporary string lives until SetBkImage returns, so the pointer is valid for the call.
    // The corners of 4 keep the image's edges unstretched.
    bg->SetBkImage(imagePath.empty() ? L"" : (L"file='" + imagePath + L"' corner='4,4,4,4'").c_str());
    bg->NeedUpdate();
  }
  OnSkinImage(imagePath);
  return true;
}

void CZTWindowImplBase::OnLanguageChanged() {
  if (!IsWindow(m_hWnd)) return;
  // For the skin file "versioninfo.xml" the sections are "versioninfo.xml", "versioninfo.xml.tip"
  // and "versioninfo.xml.show".
  const std::wstring section = SkinFileName();
  ApplyLanguageTexts(section, false);
  ApplyLanguageTexts(section + L".tip", true);
  ApplyLanguageVisibility(section + L".show");
}

void CZTWindowImplBase::ApplyLanguageTexts(const std::wstring& section, bool tooltips) {
  auto texts = CZTLanguage::GetInstance().GetSection(section);
  if (!texts) return;
  for (const auto& [key, value] : *texts) {
    // Each key is a control's name; keys without a matching control are skipped.
    CControlUI* control = FindControl(key.c_str());
    if (!control) continue;
    if (tooltips) {
      control->SetToolTip(value.c_str());
    } else {
      control->SetText(value.c_str());
    }
  }
}

void CZTWindowImplBase::ApplyLanguageVisibility(const std::wstring& section) {
  auto values = CZTLanguage::GetInstance().GetSection(section);
  if (!values) return;
  for (const auto& [key, value] : *values) {
    CControlUI* control = FindControl(key.c_str());
    if (!control) continue;
    // Values other than "0" and "1" leave the control as the skin or the program set it.
    if (value == L"0") control->SetVisible(false);
    if (value == L"1") control->SetVisible(true);
  }
}

void CZTWindowImplBase::OEMForwarder::OnOEMInfoChanged(bool fromWeb) {
  // A notice can come when the window is already destroyed but the object is not, and the hooks
  // expect a live window.
  if (IsWindow(m_window.m_hWnd)) m_window.OnOEMInfoChanged(fromWeb);
}

void CZTWindowImplBase::OEMForwarder::OnOEMImagesChanged() {
  if (IsWindow(m_window.m_hWnd)) m_window.OnOEMImagesChanged();
}

void CZTWindowImplBase::Notify(TNotifyUI& msg) {
  // Clicks on the caption buttons end here, so neither OnNotify nor the extension library sees
  // them.
  if (EqualNoCase(msg.sType, L"click") && msg.pSender) {
    const std::wstring name = msg.pSender->GetName();
    if (EqualNoCase(name, L"closebtn")) {
      OnCloseButton(msg);
      return;
    }
    static const std::pair<const wchar_t*, WPARAM> kCaptionButtons[] = {
        {L"minbtn", SC_MINIMIZE}, {L"maxbtn", SC_MAXIMIZE}, {L"restorebtn", SC_RESTORE}};
    for (const auto& [button, command] : kCaptionButtons) {
      if (EqualNoCase(name, button)) {
        ::SendMessageW(m_hWnd, WM_SYSCOMMAND, command, 0);
        return;
      }
    }
  }
  OnNotify(msg);
  CZTExtension::GetInstance().OnNotify(SkinFileName(), msg.sType, msg.pSender ? std::wstring(msg.pSender->GetName()) : L"",
                                       this);
}

void CZTWindowImplBase::OnCloseButton(TNotifyUI&) { Close(IDOK); }

void CZTWindowImplBase::ShowMessage(const wchar_t* text, HWND parent) {
  CreateMessageBox(text ? text : L"", parent, nullptr, 0);
}

void CZTWindowImplBase::OpenWebDialog(const wchar_t* title, const wchar_t* url, HWND parent, int width, int height) {
  WebDialogOpener opener;
  {
    std::lock_guard<std::mutex> guard(g_openerLock);
    // The opener is copied and called outside the lock, so a page window that stays open blocks no
    // one, and the opener may itself register another.
    opener = g_webDialogOpener;
  }
  if (!opener) {
    WriteLog(L"page window asked for but none can be opened: " + std::wstring(url ? url : L""), L"ui");
    return;
  }
  opener(title ? title : L"", url ? url : L"", parent, width, height);
}

void CZTWindowImplBase::SetValue(const wchar_t* name, const wchar_t* value) {
  if (!name) return;
  // A null value is stored as an empty string.
  m_values[name] = value ? value : L"";
}

void CZTWindowImplBase::GetValue(const wchar_t* name, wchar_t** buffer, int* length) {
  if (!name || !buffer || !length) return;
  auto it = m_values.find(name);
  // An unknown name leaves both outputs untouched, while an empty value sets the length to 0 and
  // leaves the buffer alone.
  if (it == m_values.end()) return;
  *length = static_cast<int>(it->second.size());
  if (*length <= 0) return;
  // The length excludes the terminator but the copy includes it: "abc" reports 3 and allocates 4
  // characters. The caller owns the copy and returns it through FreeValue, so the memory is
  // released where it was allocated.
  auto* copy = new wchar_t[it->second.size() + 1];
  std::wmemcpy(copy, it->second.c_str(), it->second.size() + 1);
  *buffer = copy;
}

void CZTWindowImplBase::FreeValue(wchar_t** buffer) {
  // The pointer is cleared after the release, so a second call with it does nothing.
  if (!buffer || !*buffer) return;
  delete[] *buffer;
  *buffer = nullptr;
}

CControlUI* CZTWindowImplBase::CreateControl(LPCTSTR pstrClass) {
  std::wstring className(pstrClass ? pstrClass : L"");
  // The prefix is compared without regard to case; all other classes go to the base class.
  if (!StartsWithNoCase(className, L"ZTControl_")) return WindowImplBase::CreateControl(pstrClass);
  wchar_t* xml = nullptr;
  int reserved = 0;
  CControlUI* control = nullptr;
  CZTExtension& extension = CZTExtension::GetInstance();
  if (extension.OnCreateControl(SkinFileName(), className, this, &xml, &reserved) && xml) {
    CDialogBuilder builder;
    control = builder.Create(xml, nullptr, nullptr, &m_PaintManager, nullptr);
  }
  // The XML is released only after the builder has used it, and also when the library reported
  // failure. Without XML the result is a null control.
  extension.FreeResult(&xml);
  return control;
}
