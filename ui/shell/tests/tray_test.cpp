// The tray icon through the login's course: tooltip, tray key and icon per event, the link
// animation, flashing and the message icon.
#include <gtest/gtest.h>

#include "shell_fixture.h"
#include "ui/shell/CZTTrayIcon.h"

namespace shell_test {
namespace {

// Each test gets a bare window as the tray's message target and a program folder with every icon
// file the expectations name, except the OEM message image, which is left out on purpose. The
// tests call the login events straight on m_tray, move time on with UiDriver::Advance and then
// read the key, tooltip and icon file back from the tray and its kit.
class TrayTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    std::filesystem::create_directories(AppFile("icon"));
    for (const char* name : {"logo.ico", "logo_init.ico", "kickout.ico", "logo_msg.ico", "empty.ico", "logo_link1.ico",
                             "logo_link2.ico", "logo_link3.ico", "logo_link4.ico", "logo_link5.ico"}) {
      testing_support::WriteFile(AppFile(std::string("icon/") + name), "icon");
    }
    WriteSkinFile("oem_kick.ico", "icon");
    // One OEM icon exists in the skin folder and the other does not, so a single configuration
    // covers both the override and the fall back to the built-in file.
    WriteConfig("[OEM]\nsupport_logo_kickout_ico=oem_kick.ico\nsupport_logo_msg_ico=absent.ico\n");
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = L"TrayTestTarget";
    RegisterClassExW(&windowClass);
    m_target = CreateWindowExW(0, L"TrayTestTarget", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_target, nullptr);
  }
  // The icon is released while its target window still exists. The window may be null here if
  // SetUp stopped early.
  void TearDown() override {
    m_tray.Release();
    if (m_target) DestroyWindow(m_target);
    ShellTest::TearDown();
  }
  // The shown icon's file below the program folder.
  std::wstring Icon() const {
    std::wstring file = GetIconFile(m_tray.Kit().GetIcon());
    const std::wstring folder = L"C:\\app\\";
    // The rfind at position 0 is a prefix test: C:\app\icon\logo.ico becomes icon\logo.ico, while
    // a path outside the folder comes back whole.
    return file.rfind(folder, 0) == 0 ? file.substr(folder.size()) : file;
  }

  HWND m_target = nullptr;
  CZTTrayIcon m_tray;
};

TEST_F(TrayTest, TooltipKeyAndIconPerEvent) {
  ASSERT_TRUE(m_tray.Create(m_target));
  EXPECT_EQ(m_tray.Kit().GetTooltipText(), L"托尔万-客服端");
  EXPECT_EQ(Icon(), L"icon\\logo_init.ico");
  EXPECT_EQ(m_tray.Kit().GetIconList().size(), 5u);
  EXPECT_EQ(m_tray.Kit().GetId(), 301u);
  EXPECT_EQ(m_tray.Kit().GetCallbackMessage(), 2035u);

  struct Case {
    void (CZTTrayIcon::*event)();
    const wchar_t* key;
    const wchar_t* tooltip;
    const wchar_t* icon;  // null: one of the link frames (animating)
  };
  // The rows share one tray, so each event starts from the state the row before it left. The
  // second row, for example, must also end the animation that OnLoginStarted began.
  const Case cases[] = {
      {&CZTTrayIcon::OnLoginStarted, L"logining", L"托尔万-客服端正在登录，请稍候...", nullptr},
      {&CZTTrayIcon::OnTunnelLoggedIn, L"agentdesk", L"托尔万-客服端", L"icon\\logo.ico"},
      {&CZTTrayIcon::OnOffline, L"tell_offline", L"您已离线，请等待重连或重新运行程序", L"icon\\logo_init.ico"},
      {&CZTTrayIcon::OnTunnelLoginFailed, L"vpn_login_fail", L"登录VPN失败，请重新启动程序", L"icon\\logo_init.ico"},
      {&CZTTrayIcon::OnKickout, L"tell_kickout", L"您的账号已在其他地方登录，如需继续使用请重新登录", L"skin\\oem_kick.ico"},
      {&CZTTrayIcon::OnRelogin, L"relogining", L"正在注销，请稍候...", nullptr},
      {&CZTTrayIcon::OnExit, L"exit", L"正在退出，请稍候...", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.key));
    (m_tray.*c.event)();
    // One animation period lets an animating tray put up a link frame. For the still events it
    // shows that no leftover animation step replaces their icon.
    UiDriver::Advance(CZTTrayIcon::kAnimationMs);
    EXPECT_EQ(m_tray.GetKey(), c.key);
    EXPECT_EQ(m_tray.Kit().GetTooltipText(), c.tooltip);
    EXPECT_EQ(m_tray.Kit().IsAnimating(), c.icon == nullptr);
    if (c.icon) {
      EXPECT_EQ(Icon(), c.icon);
    } else {
      // Any link frame will do, so only the start of the file name is compared.
      EXPECT_EQ(Icon().rfind(L"icon\\logo_link", 0), 0u);
    }
  }
}

TEST_F(TrayTest, FlashingAndTheMessageIcon) {
  ASSERT_TRUE(m_tray.Create(m_target));
  // Offline the message icon is not shown; stopping it after a kick-out shows the kicked-out icon.
  m_tray.OnOffline();
  m_tray.StartMessageIcon();
  EXPECT_EQ(Icon(), L"icon\\logo_init.ico");
  m_tray.OnTunnelLoggedIn();
  m_tray.StartMessageIcon();
  EXPECT_EQ(Icon(), L"icon\\logo_msg.ico");  // the OEM image is missing: the built-in one
  // The kick-out arrives while the message icon is up over logo.ico. Stopping must choose the icon
  // from the present state; restoring the earlier image would give logo.ico.
  m_tray.OnKickout();
  m_tray.StopMessageIcon();
  EXPECT_EQ(Icon(), L"skin\\oem_kick.ico");

  m_tray.OnTunnelLoggedIn();
  m_tray.StartFlash();
  m_tray.StartFlash();  // once
  EXPECT_TRUE(m_tray.IsFlashing());
  std::vector<std::wstring> shown;
  for (int i = 0; i < 3; ++i) {
    UiDriver::Advance(CZTTrayIcon::kFlashMs);
    shown.push_back(Icon());
  }
  EXPECT_EQ(shown, (std::vector<std::wstring>{L"icon\\logo.ico", L"icon\\empty.ico", L"icon\\logo.ico"}));
  // By the alternation above, this fourth period brings up empty.ico, so the flash is stopped on
  // the blank image and has to put logo.ico back.
  UiDriver::Advance(CZTTrayIcon::kFlashMs);
  m_tray.StopFlash();
  EXPECT_FALSE(m_tray.IsFlashing());
  EXPECT_EQ(Icon(), L"icon\\logo.ico");

  m_tray.SetTrayIconState(false);
  EXPECT_EQ(Icon(), L"icon\\kickout.ico");  // never the OEM image
}

TEST_F(TrayTest, LongProductNamesAreCutAndNoIconMeansNoTray) {
  // The name must be in the configuration before Create sets the tooltip. Of its 150 characters
  // 127 remain, because the shell's tooltip field holds 128 including the closing zero.
  WriteConfig("[OEM]\nshort_product_name=" + std::string(150, 'p') + "\n");
  ASSERT_TRUE(m_tray.Create(m_target));
  EXPECT_EQ(m_tray.Kit().GetTooltipText(), std::wstring(127, L'p'));
  m_tray.Release();
  // After a failed Create the events must still be harmless, and a flash must not count as
  // started.
  CZTTrayIcon none;
  EXPECT_FALSE(none.Create(nullptr));
  none.OnTunnelLoggedIn();
  none.StartFlash();
  EXPECT_FALSE(none.IsFlashing());
  EXPECT_FALSE(none.Exists());
}

TEST_F(TrayTest, ALanguageChangeRenamesOnlyKeysItKnows) {
  ASSERT_TRUE(m_tray.Create(m_target));
  // A value with a leading hyphen is joined to the product name, giving 托尔万-Agent, while the
  // offline text replaces the whole tooltip.
  WriteLanguage(L"Test", L"[UIContainer]\r\nagentdesk=-Agent\r\ntell_offline=Offline\r\n");
  struct Case {
    void (CZTTrayIcon::*event)();
    const wchar_t* tooltip;
  };
  const Case cases[] = {
      {&CZTTrayIcon::OnTunnelLoggedIn, L"托尔万-Agent"},
      {&CZTTrayIcon::OnOffline, L"Offline"},
      {&CZTTrayIcon::OnTunnelLoginFailed, L"登录VPN失败，请重新启动程序"},  // its key is not in the file
  };
  for (const Case& c : cases) {
    // The test writes no language file called None, so the event first sets its built-in text.
    // Test is loaded only afterwards, which makes OnLanguageChanged responsible for any new
    // wording.
    CZTLanguage::GetInstance().LoadLanguage(L"None");
    (m_tray.*c.event)();
    CZTLanguage::GetInstance().LoadLanguage(L"Test");
    m_tray.OnLanguageChanged();
    EXPECT_EQ(m_tray.Kit().GetTooltipText(), c.tooltip);
  }
}

}  // namespace
}  // namespace shell_test
