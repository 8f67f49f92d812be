// The window base: language sections, background image, caption buttons, OEM notices, close
// once, timers, placement, the control factory and the extension interface.
#include <gtest/gtest.h>

#include "foundation/CZTExtension.h"
#include "foundation/CZTOEM.h"
#include "foundation/CZTSkin.h"
#include "shell_fixture.h"
#include "ui/shell/CZTVerticalLayoutUI.h"
#include "ui/shell/CZTMessageBoxDlg.h"
#include "ui/shell/CZTWindowImplBase.h"
#include "ui/shell/ui_helpers.h"

namespace shell_test {
namespace {

using namespace DuiLib;

// The control names matter to the tests: bg takes the background image and is the sender of
// window-level notifications, CloseBtn and minbtn are the caption buttons, and the two labels and
// btn_go are targets for the language sections. The size of 200 x 120 is what the placement tests
// calculate with.
const char* kLayout = R"(<Window size="200,120">
  <VerticalLayout name="bg">
    <HorizontalLayout height="24">
      <Label name="label_title" text="skin title"/>
      <Button name="CloseBtn" width="20"/>
      <Button name="minbtn" width="20"/>
    </HorizontalLayout>
    <Label name="label_a" text="a from skin"/>
    <Label name="label_b" text="b"/>
    <Button name="btn_go" text="go" height="20"/>
  </VerticalLayout>
</Window>)";

// Records what the base class passes to its overridable hooks, so a test can compare the calls and
// their order. With deleteSelf true the object goes away when its window closes, so its members
// must be read before that.
class TestWindow : public CZTWindowImplBase {
 public:
  TestWindow(bool deleteSelf, int* deletions = nullptr) : CZTWindowImplBase(deleteSelf), m_deletions(deletions) {}
  ~TestWindow() override {
    if (m_deletions) ++*m_deletions;
  }
  std::vector<std::wstring> notes;
  std::vector<bool> oem;
  std::vector<std::wstring> skinImages;
  int closes = 0;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"ZTBaseTestWnd"; }
  CDuiString GetSkinFile() override { return L"basetest.xml"; }
  void OnNotify(TNotifyUI& msg) override {
    // An entry reads type:sender, such as click:btn_go. A notification without a sender gets an
    // empty name after the colon.
    notes.push_back(std::wstring(msg.sType) + L":" + std::wstring(msg.pSender ? msg.pSender->GetName() : L""));
  }
  void OnOEMInfoChanged(bool fromWeb) override { oem.push_back(fromWeb); }
  void OnSkinImage(std::wstring path) override { skinImages.push_back(path); }
  LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) override {
    ++closes;
    // Leaving the message unhandled lets the normal close go on and destroy the window; this
    // override only counts.
    bHandled = FALSE;
    return 0;
  }

 private:
  // Points to a counter owned by the test, which must outlive the window because the destructor
  // writes to it. May be null.
  int* m_deletions;
};

class WindowBaseTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    WriteSkinFile("basetest.xml", kLayout);
  }
  // With the default deleteSelf the window owns itself: the caller closes it and does not delete
  // it. The pump handles what creation left in the queue before the test looks at the window.
  TestWindow* Open(bool deleteSelf = true, int* deletions = nullptr) {
    auto* window = new TestWindow(deleteSelf, deletions);
    window->CreateWithStyle(nullptr, L"base");
    UiDriver::Pump();
    return window;
  }
};

TEST_F(WindowBaseTest, LanguageSectionsSetTextsTooltipsAndVisibilityAgainAfterASwitch) {
  // The sections are named after the skin file: the plain name holds texts, .tip the tooltips and
  // .show the visibility. The entry no_such matches no control in the layout and must be passed
  // over.
  WriteLanguage(L"One",
                L"[basetest.xml]\r\nlabel_a=A one\r\nno_such=x\r\n[basetest.xml.tip]\r\nbtn_go=tip one\r\n"
                L"[basetest.xml.show]\r\nlabel_b=0\r\nbtn_go=yes\r\n");
  WriteLanguage(L"Two", L"[basetest.xml]\r\nlabel_a=A two\r\n[basetest.xml.show]\r\nlabel_b=1\r\n");
  // Loaded before the window exists, so the first checks cover the texts applied during creation.
  // The later loads cover a window that is already open.
  CZTLanguage::GetInstance().LoadLanguage(L"One");
  TestWindow* window = Open();
  UiWindow ui(window->GetHWND());
  EXPECT_EQ(ui.Control(L"label_a").Text(), L"A one");
  EXPECT_EQ(ui.Control(L"btn_go").ToolTip(), L"tip one");
  EXPECT_FALSE(ui.Control(L"label_b").Visible());
  EXPECT_TRUE(ui.Control(L"btn_go").Visible());  // a value other than 0 and 1 changes nothing
  // Shown by hand against the language file, so that loading the same language again has something
  // to undo.
  ui.Control(L"label_b").get()->SetVisible(true);
  CZTLanguage::GetInstance().LoadLanguage(L"One");
  EXPECT_FALSE(ui.Control(L"label_b").Visible());  // hidden again by the next language change
  CZTLanguage::GetInstance().LoadLanguage(L"Two");
  EXPECT_EQ(ui.Control(L"label_a").Text(), L"A two");
  EXPECT_TRUE(ui.Control(L"label_b").Visible());
  EXPECT_EQ(ui.Control(L"btn_go").ToolTip(), L"tip one");  // a missing section leaves it
  ui.Close();
}

TEST_F(WindowBaseTest, CaptionButtonsAreRoutedWithoutReachingTheHook) {
  int deletions = 0;
  TestWindow* window = Open(true, &deletions);
  HWND hwnd = window->GetHWND();
  UiWindow ui(hwnd);
  ASSERT_TRUE(ui.Control(L"btn_go").Click());
  ASSERT_TRUE(ui.Control(L"minbtn").Click());
  EXPECT_TRUE(IsIconic(hwnd));
  // The click on minbtn is missing from the list although it minimised the window. The list has to
  // be read before CloseBtn is clicked, since that deletes the window object.
  EXPECT_EQ(window->notes, (std::vector<std::wstring>{L"windowinit:bg", L"click:btn_go"}));
  ASSERT_TRUE(ui.Control(L"CloseBtn").Click());
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(deletions, 1);
}

TEST_F(WindowBaseTest, CloseOnceClosesOnce) {
  // With deleteSelf false the object on the stack outlives its window, so the close count can
  // still be read after the window is gone.
  TestWindow window(false);
  window.CreateWithStyle(nullptr, L"base");
  window.CloseOnce();
  window.CloseOnce();
  UiDriver::Pump();
  EXPECT_FALSE(IsWindow(window.GetHWND()));
  EXPECT_EQ(window.closes, 1);
}

TEST_F(WindowBaseTest, BackgroundImageResolvesAgainstTheSkinFolder) {
  struct Case {
    const char* config;
    bool fileExists;
    const wchar_t* bkimage;
  };
  // A bare name gets the skin folder's full path only if the file is there; otherwise it is passed
  // on as written. A value that already contains a folder is resolved against the program folder
  // even though mine.jpg does not exist. Without a setting, bg0.png is used.
  const Case cases[] = {
      {"[Main]\r\nbkimage=bg3.png\r\n", true, L"file='C:\\app\\skin\\bg3.png' corner='4,4,4,4'"},
      {"[Main]\r\nbkimage=bg3.png\r\n", false, L"file='bg3.png' corner='4,4,4,4'"},
      {"[Main]\r\nbkimage=skin\\mine.jpg\r\n", false, L"file='C:\\app\\skin\\mine.jpg' corner='4,4,4,4'"},
      {"", true, L"file='C:\\app\\skin\\bg0.png' corner='4,4,4,4'"},
  };
  for (const Case& c : cases) {
    // Files written for an earlier row would make the next row's missing image exist, so both are
    // removed first.
    std::filesystem::remove(AppFile("skin/bg3.png"));
    std::filesystem::remove(AppFile("skin/bg0.png"));
    if (c.fileExists) {
      testing_support::WriteFile(AppFile("skin/bg3.png"), "");
      testing_support::WriteFile(AppFile("skin/bg0.png"), "");
    }
    WriteConfig(c.config);
    TestWindow* window = Open();
    UiWindow ui(window->GetHWND());
    EXPECT_EQ(ui.Control(L"bg").Image(), c.bkimage) << c.config;
    // Creating the window reports its background image to the hook exactly once.
    ASSERT_EQ(window->skinImages.size(), 1u);
    // An empty path clears the image and still reaches the hook.
    window->OnSkinChanged(L"");
    EXPECT_EQ(ui.Control(L"bg").Image(), L"");
    EXPECT_EQ(window->skinImages.back(), L"");
    ui.Close();
  }
}

TEST_F(WindowBaseTest, OEMNoticesReachWindowsOfOtherVendorsOnly) {
  for (const char* vendor : {"zanthe", "acme"}) {
    WriteConfig(std::string("[Main]\r\nvendorid=") + vendor + "\r\n");
    TestWindow* window = Open();
    // Setting web items announces an OEM change while the window is open. The window of vendor
    // acme has then heard false followed by true, the second being the web notice; the window of
    // zanthe has heard neither.
    CZTOEM::GetInstance().SetWebItems({{L"short_product_name", L"X"}});
    if (std::string(vendor) == "zanthe") {
      EXPECT_TRUE(window->oem.empty());
    } else {
      EXPECT_EQ(window->oem, (std::vector<bool>{false, true}));
    }
    UiWindow(window->GetHWND()).Close();
  }
}

TEST_F(WindowBaseTest, WindowTimersArriveAsTimerNotifications) {
  TestWindow* window = Open();
  // Drops the windowinit entry from creation so that only timer notifications are counted.
  window->notes.clear();
  window->SetTimer(256, 1500);
  UiDriver::Advance(1000);
  // The first setting would fire at 1500 ms. Set again at 1000 ms, the timer is due at 2500 ms, so
  // nothing has arrived at 2000 ms and one notification has at 2500 ms.
  window->SetTimer(256, 1500);  // restarts
  UiDriver::Advance(1000);
  EXPECT_TRUE(window->notes.empty());
  UiDriver::Advance(500);
  EXPECT_EQ(window->notes, (std::vector<std::wstring>{L"timer:bg"}));
  window->KillTimer(256);
  // Long enough for three more periods of 1500 ms, had the timer survived.
  UiDriver::Advance(5000);
  EXPECT_EQ(window->notes.size(), 1u);
  UiWindow(window->GetHWND()).Close();
}

TEST_F(WindowBaseTest, ShowAtPointKeepsPopupsInsideTheArea) {
  // The work area is made smaller than the monitor so that the results show which of the two a
  // placement was held to.
  win32::testscreen::SetWorkArea(RECT{0, 0, 1000, 700});
  struct Case {
    int x, y;
    bool above;
    int left, top;
  };
  // The window is 200 x 120; the monitor is 1920 x 1080, its work area 1000 x 700.
  const Case cases[] = {
      {100, 100, false, 100, 100},  {950, 100, false, 800, 100}, {100, 650, false, 100, 580},
      {990, 690, false, 800, 580},  {100, 650, true, 100, 530},  {1900, 1070, true, 1720, 950},
      {100, 50, true, 100, -70},
  };
  TestWindow* window = Open();
  for (const Case& c : cases) {
    // Opening below, the popup is pushed back into the work area: x 950 becomes 1000 - 200 = 800
    // and y 650 becomes 700 - 120 = 580. Opening above, its bottom sits on the point and the
    // monitor's right edge is the limit: 1900, 1070 gives 1920 - 200 = 1720 and 1070 - 120 = 950.
    // The top is not held in that case, so y 50 gives -70.
    window->ShowAtPoint(c.x, c.y, c.above);
    RECT rc = UiWindow(window->GetHWND()).Rect();
    EXPECT_EQ(rc.left, c.left) << c.x << "," << c.y;
    EXPECT_EQ(rc.top, c.top) << c.x << "," << c.y;
    EXPECT_EQ(rc.right - rc.left, 200);
  }
  // A popup taller than the area goes to the top.
  window->ResizeWindow(200, 900);
  window->ShowAtPoint(10, 100, false);
  EXPECT_EQ(UiWindow(window->GetHWND()).Rect().top, 0);
  UiWindow(window->GetHWND()).Close();
}

TEST_F(WindowBaseTest, ResizeCentredKeepsTheCentre) {
  TestWindow* window = Open();
  MoveWindow(window->GetHWND(), 100, 100, 200, 120, TRUE);
  // The odd width tests the rounding: (200 - 301) / 2 is -50, as integer division drops the
  // fraction, so left becomes 50. The top becomes 100 - 65 = 35.
  window->ResizeCentred(301, 250);
  RECT rc = UiWindow(window->GetHWND()).Rect();
  EXPECT_EQ(rc.left, 100 + (200 - 301) / 2);
  EXPECT_EQ(rc.top, 100 + (120 - 250) / 2);
  EXPECT_EQ(rc.right - rc.left, 301);
  UiWindow(window->GetHWND()).Close();
}

TEST_F(WindowBaseTest, NamedValuesAreCopiedOutAndFreed) {
  TestWindow* window = Open();
  // The calls go through the interface. GetValue hands out a buffer that the caller gives back
  // through FreeValue, which also sets the caller's pointer to null.
  IExtension* extension = window;
  wchar_t* buffer = nullptr;
  int length = 0;
  extension->GetValue(L"missing", &buffer, &length);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(length, 0);
  extension->SetValue(L"chat_id", L"first");
  extension->SetValue(L"chat_id", L"second");
  extension->GetValue(L"chat_id", &buffer, &length);
  ASSERT_NE(buffer, nullptr);
  // The length counts characters without the closing zero, and the second SetValue has replaced
  // the first.
  EXPECT_EQ(length, 6);
  EXPECT_STREQ(buffer, L"second");
  extension->FreeValue(&buffer);
  EXPECT_EQ(buffer, nullptr);
  extension->FreeValue(&buffer);  // nothing to free
  extension->SetValue(L"empty", L"");
  // Preset to a value no text can have, so the 0 below proves that GetValue writes the length for
  // an empty value too.
  length = -1;
  extension->GetValue(L"empty", &buffer, &length);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(extension->GetHWND(), window->GetHWND());
  EXPECT_EQ(window->GetPaintManager(), &window->GetPaintManagerUI());
  UiWindow(window->GetHWND()).Close();
}

TEST_F(WindowBaseTest, ExtensionControlsAreBuiltFromTheLibrarysXmlAndTheTextIsAlwaysFreed) {
  ASSERT_TRUE(testing_support::InstallPrograms(AppFile(""), {"Pellium.so"}));
  ASSERT_TRUE(CZTExtension::GetInstance().Load());
  std::string controls = AppFile("pellium_controls.txt"), trace = AppFile("pellium_trace.txt");
  // Each entry is a tag name, a tab and the XML to build. Only ZTControl_Banner is listed, so the
  // library declines any other tag it is asked for.
  testing_support::WriteFile(controls, "ZTControl_Banner\t<Label name=\"banner\" text=\"from the library\"/>\n");
  setenv("PELLIUM_CONTROLS", controls.c_str(), 1);
  setenv("PELLIUM_TRACE", trace.c_str(), 1);
  WriteSkinFile("basetest.xml", R"(<Window size="200,120"><VerticalLayout name="bg">
      <ZTControl_Banner/><ztcontrol_other/><ZTControlBanner/><Button name="btn_go" height="20"/>
    </VerticalLayout></Window>)");
  TestWindow* window = Open();
  UiWindow ui(window->GetHWND());
  EXPECT_EQ(ui.Control(L"banner").Text(), L"from the library");
  ASSERT_TRUE(ui.Control(L"btn_go").Click());
  // Closing comes before the trace is read because the before-close entry is part of the expected
  // text.
  ui.Close();
  unsetenv("PELLIUM_CONTROLS");
  unsetenv("PELLIUM_TRACE");
  // ztcontrol_other is offered to the library despite its lower case, but ZTControlBanner, without
  // the underscore, never appears. A declined request is followed by a free call as well, with no
  // text to free. Both controls are requested before the after-create entry, while the layout is
  // being built.
  const std::string expected =
      "create-control basetest.xml ZTControl_Banner built\n"
      "free-result text\n"
      "create-control basetest.xml ztcontrol_other declined\n"
      "free-result none\n"
      "after-create basetest.xml hwnd\n"
      "notify basetest.xml windowinit bg\n"
      "notify basetest.xml click btn_go\n"
      "before-close basetest.xml\n";
  EXPECT_EQ(testing_support::ReadFile(trace), expected);
}

// Keeps the size passed with each border call so the test can compare both the number of calls and
// their values.
class Painter : public CZTVerticalLayoutUICallback {
 public:
  void OnPaintBorder(HDC, int32_t width, int32_t height) override { calls.emplace_back(width, height); }
  std::vector<std::pair<int, int>> calls;
};

TEST_F(WindowBaseTest, OwnerDrawnBorderGoesToThePainter) {
  struct ToolbarWindow : TestWindow {
    using TestWindow::TestWindow;
    Painter painter;
    bool withPainter = true;
    CControlUI* CreateControl(LPCTSTR name) override {
      // The name is compared without regard to case, as the skin below writes the tag in lower
      // case. A null painter is a valid argument.
      if (EqualNoCase(name, L"ZTVerticalLayout")) return new CZTVerticalLayoutUI(withPainter ? &painter : nullptr);
      return TestWindow::CreateControl(name);
    }
  };
  WriteSkinFile("basetest.xml", R"(<Window size="200,120"><VerticalLayout name="bg">
      <ztverticallayout name="frame" bordersize="2" bordercolor="#FFFF0000" height="50"/>
    </VerticalLayout></Window>)");
  for (bool withPainter : {true, false}) {
    auto* window = new ToolbarWindow(true);
    // Must be set before CreateWithStyle, because CreateControl reads it while the layout is being
    // built.
    window->withPainter = withPainter;
    window->CreateWithStyle(nullptr, L"toolbar");
    UiWindow ui(window->GetHWND());
    ASSERT_TRUE(ui.Control(L"frame"));
    ui.Paint();
    if (withPainter) {
      // One paint gives one call with the control's size: the full window width of 200 and the
      // height of 50 from the skin.
      EXPECT_EQ(window->painter.calls, (std::vector<std::pair<int, int>>{{200, 50}}));
    } else {
      EXPECT_TRUE(window->painter.calls.empty());
    }
    ui.Close();
  }
}

}  // namespace
}  // namespace shell_test

namespace shell_test {
namespace {

TEST_F(WindowBaseTest, ADownloadedSkinReplacesTheArchiveAtStart) {
  // Without a skin_new.zip there is nothing to replace, and the function reports false.
  EXPECT_FALSE(ReplaceSkinArchive(L"C:\\app\\skin"));
  // The working archive is copied as the download before the installed one is spoiled. Only a real
  // replacement can then give back a usable skin.
  std::filesystem::copy_file(AppFile("skin/skin.zip"), AppFile("skin/skin_new.zip"));
  // The installed archive is a link to the build's: a new file takes its place, not its bytes.
  std::filesystem::remove(AppFile("skin/skin.zip"));
  testing_support::WriteFile(AppFile("skin/skin.zip"), "old and damaged");
  ASSERT_TRUE(ReplaceSkinArchive(L"C:\\app\\skin"));
  EXPECT_FALSE(std::filesystem::exists(AppFile("skin/skin_new.zip")));
  // Windows build from the new archive.
  auto* box = CreateMessageBox(L"new skin", nullptr, nullptr, 0);
  // The box takes its layout from the skin, so a box showing its text confirms that the new
  // archive can be read after the swap.
  ASSERT_NE(box, nullptr);
  UiWindow ui(box->GetHWND());
  EXPECT_EQ(ui.Control(L"text_message2").Text(), L"new skin");
  ui.Close();
}

}  // namespace
}  // namespace shell_test
