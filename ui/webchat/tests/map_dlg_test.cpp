// The agent position map: the page object's name table and answers, the window's pages (waiting,
// then the map page beside the program written into the empty page), the page's calls through
// window.external answered to its script, and the keys that would reload the page or open others.
#include <gtest/gtest.h>

#include "foundation/CZTLog.h"
#include "platform/win32/standin/testscreen.h"
#include "testing/support.h"
#include "ui/webchat/CZTMapDlg.h"
#include "webchat_fixture.h"

namespace {

using webchat_test::AppFile;
using webchat_test::UiDriver;

// Hands over both texts in one call, whichever of them the page wanted, and counts the calls so
// that a test can tell which ids reach the dialog.
struct Positions : CZTMapDlgExtenalCallback {
  int asked = 0;
  void GetSupportPositions(std::wstring& names, std::wstring& coordinates) override {
    ++asked;
    names = L"Max,nina";
    coordinates = L"116.40,39.90;121.48,31.24";
  }
};

TEST(MapDlgExtenalTest, NamesGetTheirIdsAndIdsTheirTexts) {
  CZTMapDlgExtenal external;
  DISPID ids[3] = {};
  EXPECT_EQ(external.GetIDsOfNames({L"CB_GetSupportName", L"CB_GetCoordinate"}, ids), S_OK);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], 2);
  // An unknown name in the middle fails the whole call but does not end the lookup: its slot gets
  // DISPID_UNKNOWN and the name after it still gets 2.
  EXPECT_EQ(external.GetIDsOfNames({L"CB_GetSupportName", L"cb_getcoordinate", L"CB_GetCoordinate"}, ids),
            DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN) << "names are exact";
  EXPECT_EQ(ids[2], 2) << "every name is looked up";
  // Both calls answer 1, so a script host's references do not rule the object's life; here it
  // belongs to the test's stack.
  EXPECT_EQ(external.AddRef(), 1u);
  EXPECT_EQ(external.Release(), 1u);

  VARIANT result;
  EXPECT_EQ(external.Invoke(1, DISPATCH_METHOD, nullptr, &result), S_OK);
  EXPECT_EQ(result.vt, VT_EMPTY) << "no answer without a dialog";
  Positions positions;
  external.SetCallback(&positions);
  EXPECT_EQ(external.Invoke(1, DISPATCH_METHOD, nullptr, &result), S_OK);
  EXPECT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(result.bstrVal, L"Max,nina");
  EXPECT_EQ(external.Invoke(2, DISPATCH_METHOD | DISPATCH_PROPERTYGET, nullptr, &result), S_OK);
  EXPECT_EQ(result.bstrVal, L"116.40,39.90;121.48,31.24");
  // A fresh variant, as the other still holds the coordinates. An unknown id succeeds with an
  // empty answer and does not ask the callback, so the count stays at the two calls for ids 1 and
  // 2.
  VARIANT other;
  EXPECT_EQ(external.Invoke(3, DISPATCH_METHOD, nullptr, &other), S_OK);
  EXPECT_EQ(other.vt, VT_EMPTY);
  EXPECT_EQ(positions.asked, 2);
}

// Runs the dialog on a browser whose navigation the test completes by hand, and keeps the scripts
// meant for the page instead of running them.
class MapDlgTest : public webchat_test::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The hook captures this fixture, so it must be cleared before the fixture goes.
    CZTMapDlg::UseForTest(true, [this](DuiLib::CWebBrowserUI*, const std::wstring& script) {
      m_scripts.push_back(script);
      return true;
    });
  }
  void TearDown() override {
    // A failed assertion, or a test that does not close its dialog, leaves the window open. It is
    // destroyed while the hook is still set, before the base class tears down.
    if (UiDriver::FindWindow(L"CZTMapDlg")) DestroyWindow(UiDriver::FindWindow(L"CZTMapDlg").hwnd());
    CZTMapDlg::UseForTest(false, nullptr);
    WindowTest::TearDown();
  }
  std::vector<std::wstring> m_scripts;
};

TEST_F(MapDlgTest, TheMapPageIsShownAndItsCallsAreAnsweredToItsScript) {
  // The page has to be beside the program before the empty page completes, for that is when the
  // dialog writes it into the document.
  ASSERT_TRUE(testing_support::InstallPrograms(AppFile(""), {"vmt_map.html"}));
  CZTMapDlg* dialog = CZTMapDlg::Open(L"Max,nina", L"116.40,39.90;121.48,31.24");
  ASSERT_TRUE(dialog);
  dui_testing::UiWindow window = UiDriver::FindWindow(L"CZTMapDlg");
  ASSERT_TRUE(window);
  EXPECT_NE(window.Dump().find(L"客服位置"), std::wstring::npos);
  EXPECT_EQ(dialog->GetPage(), 0) << "waiting until the page is there";
  DuiLib::CWebBrowserUI* browser = dialog->GetBrowser();
  ASSERT_TRUE(browser);
  // One navigation only, to the empty page: the map is written into that document, not navigated
  // to.
  ASSERT_EQ(browser->GetNavigations().size(), 1u);
  EXPECT_EQ(browser->GetNavigations()[0], L"about:blank");
  browser->CompleteNavigation();
  EXPECT_EQ(dialog->GetPage(), 1);
  EXPECT_NE(browser->GetDocument().find(L"window.external.CB_GetSupportName()"), std::wstring::npos);

  // The page's calls, as its script makes them.
  EXPECT_TRUE(browser->CallExternal(L"CB_GetSupportName"));
  EXPECT_TRUE(browser->CallExternal(L"CB_GetCoordinate"));
  // A name outside the object's table is refused and produces no script, so the count below stays
  // at two.
  EXPECT_FALSE(browser->CallExternal(L"eval", {L"1"}));
  ASSERT_EQ(m_scripts.size(), 2u);
  EXPECT_EQ(m_scripts[0], L"if (window.ZTMapAnswer) window.ZTMapAnswer('CB_GetSupportName','Max,nina');");
  EXPECT_EQ(m_scripts[1], L"if (window.ZTMapAnswer) window.ZTMapAnswer('CB_GetCoordinate','116.40,39.90;121.48,31.24');");

  // No context menu; F5 and Ctrl+O, P, N do not reach the page.
  auto* handler = static_cast<DuiLib::CWebBrowserEventHandler*>(dialog);
  EXPECT_EQ(handler->ShowContextMenu(browser, 0, POINT{}), DuiLib::CWebBrowserEventHandler::kDone);
  // The keys held together, in order; the last is the one the message reports and those before it
  // are modifiers.
  struct Keys {
    std::vector<int> down;
    bool swallowed;
  };
  for (const Keys& keys : {Keys{{VK_F5}, true}, Keys{{VK_CONTROL, 'N'}, true}, Keys{{VK_CONTROL, 'O'}, true},
                           Keys{{VK_CONTROL, 'P'}, true}, Keys{{'N'}, false}, Keys{{VK_CONTROL, 'C'}, false}}) {
    // The modifier is not part of the message, so the key state must be set before the handler is
    // asked.
    for (int key : keys.down) win32::testscreen::SetKeyDown(key, true);
    EXPECT_EQ(handler->TranslateAccelerator(browser, WM_KEYDOWN, static_cast<WPARAM>(keys.down.back())),
              keys.swallowed)
        << keys.down.back();
    // Only the key press is swallowed; the release passes even for F5.
    EXPECT_FALSE(handler->TranslateAccelerator(browser, WM_KEYUP, static_cast<WPARAM>(keys.down.back())));
    // A Ctrl left down would carry over into the next row and make the plain N look like Ctrl+N.
    for (int key : keys.down) win32::testscreen::SetKeyDown(key, false);
  }
  // Closing deletes the window.
  SendMessageW(window.hwnd(), WM_CLOSE, 0, 0);
  // After this the dialog and its browser are gone, so neither pointer may be used.
  UiDriver::Pump();
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTMapDlg"));
}

// No page is installed here. The empty page completes as before, but with nothing to write the
// dialog stays on page 0 and the document stays empty.
TEST_F(MapDlgTest, WithoutItsPageTheMapKeepsWaiting) {
  CZTMapDlg* dialog = CZTMapDlg::Open(L"Max", L"116.40,39.90");
  ASSERT_TRUE(dialog);
  dialog->GetBrowser()->CompleteNavigation();
  EXPECT_EQ(dialog->GetPage(), 0);
  EXPECT_EQ(dialog->GetBrowser()->GetDocument(), L"");
}

}  // namespace
