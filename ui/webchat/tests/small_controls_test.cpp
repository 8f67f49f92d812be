// The small controls: the icon control of the transfer items and the external object of the
// extension window's page.
#include <gtest/gtest.h>

#include "platform/win32/standin/testscreen.h"
#include "ui/webchat/CUIIconImage.h"
#include "ui/webchat/CZTExtensionDlgExternal.h"
#include "webchat_fixture.h"

namespace {

using webchat_test::AppFile;

// A host window for the control under test. DuiLib asks CreateControl for tags it does not know
// itself, so without this override the IconImage tag of the skin would give no control.
class IconWindow : public DuiLib::WindowImplBase {
 public:
  DuiLib::CControlUI* CreateControl(LPCTSTR name) override {
    return std::wcscmp(name, L"IconImage") == 0 ? new DuiLib::CUIIconImage : nullptr;
  }

 protected:
  DuiLib::CDuiString GetSkinFolder() override { return L"skin"; }
  DuiLib::CDuiString GetSkinFile() override { return L"icon_test.xml"; }
  LPCTSTR GetWindowClassName() const override { return L"IconTestWnd"; }
  DuiLib::UILIB_RESOURCETYPE GetResourceType() const override { return DuiLib::UILIB_FILE; }
};

class SmallControlsTest : public webchat_test::WindowTest {};

TEST_F(SmallControlsTest, TheIconControlDrawsItsIconOrTheDefaultAt32Pixels) {
  ASSERT_TRUE(testing_support::WriteFile(AppFile("skin/file.ico"), "icon"));
  ASSERT_TRUE(testing_support::WriteFile(AppFile("skin/own.ico"), "icon"));
  // The spacers fix the drawing place checked below: 7 pixels of empty control to the left give x
  // 7, and the strip of height 10 above gives y 10. The control is 40 wide, so a drawn width of 32
  // comes from the control and not from the layout.
  ASSERT_TRUE(testing_support::WriteFile(AppFile("skin/icon_test.xml"), R"(<Window size="200,100"><VerticalLayout>
      <Control height="10"/><HorizontalLayout height="40"><Control width="7"/>
      <IconImage name="icon" width="40" defaultIco="file.ico"/></HorizontalLayout></VerticalLayout></Window>)"));
  // The path has to be set before Create, which loads the skin; the default icon named file.ico is
  // then found in the skin folder below it.
  DuiLib::CPaintManagerUI::SetInstancePath(L"C:\\app\\");
  auto* window = new IconWindow;
  window->Create(nullptr, L"icons", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, 0);
  webchat_test::UiDriver::Pump();
  webchat_test::UiWindow ui(window->GetHWND());
  auto* icon = ui.Control(L"icon").as<DuiLib::CUIIconImage>(L"IconImage");
  ASSERT_NE(icon, nullptr);
  HICON defaultIcon = icon->GetDefaultIcon();
  ASSERT_NE(defaultIcon, nullptr);
  EXPECT_EQ(GetIconFile(defaultIcon), L"C:\\app\\skin\\file.ico");

  // Drops the drawings made while the window opened, so that the count of one belongs to the next
  // paint alone.
  win32::testscreen::TakeIconDrawings();
  ui.Paint();
  auto drawn = win32::testscreen::TakeIconDrawings();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].file, L"C:\\app\\skin\\file.ico");
  EXPECT_EQ(drawn[0].x, 7);
  EXPECT_EQ(drawn[0].y, 10);
  EXPECT_EQ(drawn[0].width, 32);
  EXPECT_EQ(drawn[0].height, 32);
  EXPECT_EQ(drawn[0].flags, UINT(DI_NORMAL));

  // An icon of its own replaces what it drew; the default stays alive for later.
  icon->SetIcon(static_cast<HICON>(LoadImageW(nullptr, L"C:\\app\\skin\\own.ico", IMAGE_ICON, 16, 16, LR_LOADFROMFILE)));
  ui.Paint();
  drawn = win32::testscreen::TakeIconDrawings();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].file, L"C:\\app\\skin\\own.ico");
  EXPECT_EQ(GetIconFile(defaultIcon), L"C:\\app\\skin\\file.ico");
  // A file that gives no icon: the one it held is destroyed and the default shows again.
  HICON own = icon->GetIcon();
  // The handle was fetched before this call because GetIcon gives null after it; an empty file
  // name for the old handle is how the test sees that the icon was destroyed.
  icon->SetIconFile(L"C:\\app\\skin\\missing.ico");
  EXPECT_EQ(GetIconFile(own), L"");
  EXPECT_EQ(icon->GetIcon(), nullptr);
  ui.Paint();
  drawn = win32::testscreen::TakeIconDrawings();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].file, L"C:\\app\\skin\\file.ico");
  // A working icon is loaded first, so that the null call has something it could wrongly remove.
  icon->SetIconFile(L"C:\\app\\skin\\own.ico");
  icon->SetIconFile(nullptr);
  EXPECT_EQ(GetIconFile(icon->GetIcon()), L"C:\\app\\skin\\own.ico") << "null changes nothing";

  // Focus is kept for the painting; the mouse changes nothing.
  DuiLib::TEventUI event{};
  event.Type = DuiLib::UIEVENT_SETFOCUS;
  icon->DoEvent(event);
  EXPECT_TRUE(icon->IsIconFocused());
  event.Type = DuiLib::UIEVENT_KILLFOCUS;
  icon->DoEvent(event);
  EXPECT_FALSE(icon->IsIconFocused());
  // The window was made with new and is deleted here by hand, after its handle is destroyed.
  DestroyWindow(window->GetHWND());
  delete window;
}

// Drives the object the way a page's script does: names become ids first, then Invoke is called
// with flags that tell reading from calling.
TEST(ExtensionDlgExternal, ReadingCloseGivesTrueAndCallingItClosesTheWindow) {
  struct Owner : CZTExtensionDlgExternalCallback {
    int closes = 0;
    void OnClose() override { ++closes; }
  } owner;
  CZTExtensionDlgExternal external;
  DISPID ids[2] = {};
  // One unknown name makes the whole call report DISP_E_UNKNOWNNAME, yet the ids of the known
  // names are still filled in, and the unknown one gets DISPID_UNKNOWN.
  EXPECT_EQ(external.GetIDsOfNames({L"close", L"open"}, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], CZTExtensionDlgExternal::kClose);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);

  VARIANT result;
  DISPPARAMS none;
  EXPECT_EQ(external.Invoke(ids[0], DISPATCH_METHOD, &none, &result), S_OK);
  EXPECT_EQ(result.vt, VT_EMPTY) << "no owner: nothing happens";
  external.SetOwner(&owner);
  EXPECT_EQ(external.Invoke(ids[0], DISPATCH_PROPERTYGET, &none, &result), S_OK);
  EXPECT_EQ(result.vt, VT_BOOL);
  EXPECT_EQ(result.boolVal, VARIANT_TRUE);
  EXPECT_EQ(owner.closes, 0);
  // Script engines may pass the method and property flags together for one call, so the method
  // flag decides: these two calls bring closes from 0 to 2, while the read above left it at 0. A
  // null result must be accepted as well.
  EXPECT_EQ(external.Invoke(ids[0], DISPATCH_METHOD, &none, nullptr), S_OK);
  EXPECT_EQ(external.Invoke(ids[0], DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &result), S_OK);
  EXPECT_EQ(owner.closes, 2);
  // An id that the object never gave out is answered with S_OK and does not reach the owner.
  EXPECT_EQ(external.Invoke(7, DISPATCH_METHOD, &none, nullptr), S_OK);
  EXPECT_EQ(owner.closes, 2);
}

}  // namespace
