// The agent position map with the real browser host under Xvfb: the map page beside the program
// asks for the names and coordinates through window.external as it loads, takes the answers and
// lists the agents it placed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "dui_testing/UiDriver.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "testing/pagekit/page_host.h"
#include "testing/app_folder.h"
#include "testing/support.h"
#include "ui/shell/CZTCEFWrapper.h"
#include "ui/shell/ZTWebBrowserEngine.h"
#include "ui/webchat/CZTMapDlg.h"

namespace {

using namespace std::chrono_literals;
using dui_testing::UiDriver;
using foundation_test::AppFile;

using webchat_test::PumpUntil;

class MapPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(webchat_test::StartPageDisplay()) << "Xvfb did not start";
    ASSERT_TRUE(webchat_test::InstallPageProgram("", {"vmt_map.html"}));
    CZTCEFWrapper* wrapper = CZTCEFWrapper::Instance();
    ASSERT_TRUE(wrapper);
    wrapper->SetCredentials(L"agent01", L"key-of-agent01");
  }
  void SetUp() override {
    UiDriver::UseRealClock();
    ASSERT_TRUE(CZTCEFWrapper::Instance());
    ASSERT_TRUE(PumpUntil([] { return IsWindow(CZTCEFWrapper::Instance()->GetHostWindow()); }));
    // The answers go to the page as they would; the test sees them on their way.
    CZTMapDlg::UseForTest(false, [this](DuiLib::CWebBrowserUI* browser, const std::wstring& script) {
      m_answers.push_back(script);
      return ZTWebBrowserEngine::Instance().RunScript(browser, script);
    });
  }
  void TearDown() override {
    if (UiDriver::FindWindow(L"CZTMapDlg")) DestroyWindow(UiDriver::FindWindow(L"CZTMapDlg").hwnd());
    UiDriver::Pump();
    CZTMapDlg::UseForTest(false, nullptr);
  }
  std::vector<std::wstring> m_answers;
};

TEST_F(MapPageTest, ThePageReadsThePositionsThroughWindowExternalAndListsTheAgents) {
  CZTMapDlg* dialog = CZTMapDlg::Open(L"Max,nina", L"116.40,39.90;121.48,31.24");
  ASSERT_TRUE(dialog);
  // The page asks for both texts as it loads.
  ASSERT_TRUE(PumpUntil([&] { return m_answers.size() >= 2; })) << m_answers.size();
  EXPECT_EQ(dialog->GetPage(), 1);
  EXPECT_NE(m_answers[0].find(L"'CB_GetSupportName','Max,nina'"), std::wstring::npos);
  EXPECT_NE(m_answers[1].find(L"'CB_GetCoordinate','116.40,39.90;121.48,31.24'"), std::wstring::npos);
  // The page placed both agents: then it asks once more.
  ASSERT_TRUE(ZTWebBrowserEngine::Instance().RunScript(
      dialog->GetBrowser(),
      L"var t = document.getElementById('list').textContent;"
      L"if (t.indexOf('Max (116.4, 39.9)') >= 0 && t.indexOf('nina (121.48, 31.24)') >= 0 &&"
      L"    document.querySelectorAll('circle').length === 2) window.external.CB_GetSupportName();"));
  EXPECT_TRUE(PumpUntil([&] { return m_answers.size() >= 3; })) << "the page did not list both agents";
}

}  // namespace
