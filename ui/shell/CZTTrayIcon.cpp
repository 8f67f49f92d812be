/*
 * Maps login and message events to a tray icon, its tooltip and its animation. Each event method
 * sets m_key, the current state's name, through SetKey, then changes the icon or the animation;
 * the message icon and OnLanguageChanged later read m_key to know which state they are in. Icons
 * come from LoadFile, which caches the handles in m_icons for the whole life of the object. Create
 * must succeed before the icon can change; until then SetKey only records the key.
 */
#include "ui/shell/CZTTrayIcon.h"

#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTOEM.h"
#include "foundation/file_helpers.h"

namespace {

constexpr const wchar_t* kSection = L"UIContainer";


}  // namespace

CZTTrayIcon::~CZTTrayIcon() {
  // The icon leaves the tray before its handles are destroyed. m_linkFrames holds handles from the
  // same cache and must not destroy them again.
  Release();
  for (auto& [path, icon] : m_icons) DestroyIcon(icon);
}

std::wstring CZTTrayIcon::Text(const wchar_t* key, const wchar_t* defaultText) {
  return CZTLanguage::GetInstance().GetText(kSection, key, defaultText);
}

// Takes the first source that answers: the OEM value, then title_short in the ini, then the
// language text of the given section, then the built-in name.
std::wstring CZTTrayIcon::ShortProductName(const wchar_t* defaultSection) {
  std::wstring name = CZTOEM::GetInstance().GetValue(L"short_product_name", L"");
  if (!name.empty()) return name;
  return CZTConfig::GetInstance().GetIni().GetString(
      L"OEMInfo", L"title_short", CZTLanguage::GetInstance().GetText(defaultSection, L"title_short", L"托尔万"));
}

// The handles belong to m_icons, so callers must not destroy them. A failed load gives null and is
// not cached, so the next call tries the file again.
HICON CZTTrayIcon::LoadFile(const std::wstring& path) {
  auto found = m_icons.find(path);
  if (found != m_icons.end()) return found->second;
  auto icon = static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 32, 32, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  if (icon) m_icons.emplace(path, icon);
  return icon;
}

HICON CZTTrayIcon::LoadIcon(const wchar_t* oemValue, const std::wstring& builtIn) {
  const std::wstring image = CZTOEM::GetInstance().GetValue(oemValue, L"");
  if (!image.empty()) {
    const std::wstring path = GetModuleFolder() + L"skin\\" + image;
    if (FileExists(path)) return LoadFile(path);
  }
  return LoadFile(GetModuleFolder() + builtIn);
}

bool CZTTrayIcon::Create(HWND target) {
  const std::wstring tooltip = ShortProductName(kSection) + Text(L"agentdesk", L"-客服端");
  HICON icon = LoadIcon(L"support_logo_init_ico", L"icon\\logo_init.ico");
  if (!m_tray.Create(nullptr, target, kMessage, tooltip.c_str(), icon, kIconId, FALSE, nullptr, nullptr, 0, 10)) {
    return false;
  }
  m_key = L"agentdesk";
  m_linkFrames.clear();
  const std::wstring oemBase = CZTOEM::GetInstance().GetValue(L"support_logo_ico", L"");
  for (int i = 1; i <= kFrames; ++i) {
    HICON frame = nullptr;
    if (!oemBase.empty()) {
      // The number is appended to the whole OEM value, so a value x names the files x1 to x5.
      const std::wstring path = GetModuleFolder() + L"skin\\" + oemBase + std::to_wstring(i);
      if (FileExists(path)) frame = LoadFile(path);
    }
    // Each frame falls back on its own, so OEM and built-in frames can mix; one that loads from
    // neither place is left out.
    if (!frame) frame = LoadFile(GetModuleFolder() + L"icon\\logo_link" + std::to_wstring(i) + L".ico");
    if (frame) m_linkFrames.push_back(frame);
  }
  m_tray.SetIconList(m_linkFrames);
  return true;
}

void CZTTrayIcon::Release() { m_tray.RemoveIcon(); }

void CZTTrayIcon::SetKey(const std::wstring& key, const std::wstring& tooltip) {
  m_key = key;
  if (m_tray.Exists()) m_tray.SetTooltipText(tooltip.c_str());
}

void CZTTrayIcon::OnLoginStarted() {
  SetKey(L"logining", ShortProductName(kSection) + Text(L"logining", L"-客服端正在登录，请稍候..."));
  m_tray.Animate(kAnimationMs);
}

void CZTTrayIcon::OnLoginStopped() { m_tray.StopAnimation(); }

void CZTTrayIcon::OnTunnelLoggedIn() {
  SetKey(L"agentdesk", ShortProductName(kSection) + Text(L"agentdesk", L"-客服端"));
  // Stopped before the icon is set, or the next animation frame would replace it.
  m_tray.StopAnimation();
  SetTrayIcon(kOnline);
}

void CZTTrayIcon::OnTunnelLoginFailed() {
  SetKey(L"vpn_login_fail", Text(L"VPNLogin_fail", L"登录VPN失败，请重新启动程序"));
  SetTrayIcon(kNotLoggedIn);
}

void CZTTrayIcon::OnOffline() {
  SetKey(L"tell_offline", Text(L"tell_offline", L"您已离线，请等待重连或重新运行程序"));
  SetTrayIcon(kNotLoggedIn);
}

void CZTTrayIcon::OnKickout() {
  SetKey(L"tell_kickout", Text(L"tell_kickout", L"您的账号已在其他地方登录，如需继续使用请重新登录"));
  m_tray.StopAnimation();
  SetTrayIcon(kKickedOut);
}

void CZTTrayIcon::OnRelogin() {
  SetKey(L"relogining", Text(L"canceling", L"正在注销，请稍候..."));
  m_tray.Animate(kAnimationMs);
}

void CZTTrayIcon::OnExit() {
  SetKey(L"exit", Text(L"exit", L"正在退出，请稍候..."));
  m_tray.Animate(kAnimationMs);
}

void CZTTrayIcon::SetTrayIcon(int state) {
  struct Icon {
    const wchar_t* oemValue;
    const wchar_t* builtIn;
  };
  // The rows follow the order of State, which is the index: kKickedOut = 2 takes the third row.
  // Keep both in step when adding a state.
  static const Icon kIcons[] = {
      {L"support_logo_ico", L"icon\\logo.ico"},
      {L"support_logo_init_ico", L"icon\\logo_init.ico"},
      {L"support_logo_kickout_ico", L"icon\\kickout.ico"},
      {L"support_logo_msg_ico", L"icon\\logo_msg.ico"},
  };
  if (state < 0 || state >= static_cast<int>(std::size(kIcons)) || !m_tray.Exists()) return;
  m_tray.SetIcon(LoadIcon(kIcons[state].oemValue, kIcons[state].builtIn));
}

void CZTTrayIcon::SetTrayIconState(bool normal) {
  if (!m_tray.Exists()) return;
  m_tray.SetIcon(LoadFile(GetModuleFolder() + (normal ? L"icon\\logo_init.ico" : L"icon\\kickout.ico")));
}

void CZTTrayIcon::StartFlash() {
  // A second start could pick up the empty icon as the current one and then flash between two
  // empty icons.
  if (m_flashing || !m_tray.Exists()) return;
  // Alternates the icon shown now with an empty one, 400 ms each.
  m_tray.SetIconList({m_tray.GetIcon(), LoadFile(GetModuleFolder() + L"icon\\empty.ico")});
  m_tray.Animate(kFlashMs);
  m_flashing = true;
}

void CZTTrayIcon::StopFlash() {
  if (!m_tray.Exists()) return;
  m_tray.StopAnimation();
  m_flashing = false;
}

void CZTTrayIcon::StartMessageIcon() {
  if (m_key != L"agentdesk") return;
  m_messageIcon = true;
  SetTrayIcon(kNewMessage);
}

// Clears the flag in every state, but restores the icon only for these two keys; under another key
// the icon stays as it is.
void CZTTrayIcon::StopMessageIcon() {
  m_messageIcon = false;
  if (m_key == L"agentdesk") {
    SetTrayIcon(kOnline);
  } else if (m_key == L"tell_kickout") {
    SetTrayIcon(kKickedOut);
  }
}

void CZTTrayIcon::Show() { m_tray.ShowIcon(); }

void CZTTrayIcon::OnLanguageChanged() {
  if (m_key.empty() || !m_tray.Exists()) return;
  const auto section = CZTLanguage::GetInstance().GetSection(kSection);
  if (!section) return;
  const auto found = section->find(m_key);
  // A key without an entry in the section keeps its present tooltip.
  if (found == section->end()) return;
  // The "agentdesk" entry is only the part after the product name, so the name is put in front
  // again.
  const std::wstring tooltip = m_key == L"agentdesk" ? ShortProductName(L"Config") + found->second : found->second;
  m_tray.SetTooltipText(tooltip.c_str());
}
