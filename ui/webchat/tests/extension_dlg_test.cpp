// The page window with the real browser host under Xvfb and pages with real script from
// webapisvc: a page and a piece of HTML shown, window.external's close, the session's window
// and its owner, the extension library's opener, and addresses that are not loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "dui_draw/CairoRenderer.h"
#include "dui_testing/UiDriver.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "platform/base/utf.h"
#include "testing/WebApiServer.h"
#include "testing/app_folder.h"
#include "testing/support.h"
#include "testing/xdisplay/x_display.h"
#include "testing/pagekit/page_host.h"
#include "ui/shell/CZTCEFWrapper.h"
#include "ui/webchat/CZTExtensionDlg.h"

namespace {

using namespace std::chrono_literals;
using dui_testing::UiDriver;
using dui_testing::UiWindow;
using foundation_test::AppFile;

std::string Page(const std::string& body, const std::string& script) {
  return "<!doctype html><html><head><meta charset=utf-8><title>Page</title></head><body>" + body + "<script>" +
         script + "</script></body></html>";
}

Json::Value Route(const std::string& path, const std::string& body) {
  Json::Value route;
  route["path"] = path;
  route["reply"]["body"] = body;
  return route;
}

std::string Scenario() {
  Json::Value scenario;
  Json::Value rand;
  rand["path"] = "/vmt2016/ztapi/getrand.php";
  rand["reply"] = "APIResult;R1234;";
  scenario["routes"].append(rand);
  // Reading close gives something true; a name the window does not have reaches no method.
  scenario["routes"].append(Route(
      "/ext/close", Page("<h1>done</h1>", "if (window.external.close) { window.external.nosuch(); "
                                          "setTimeout(function () { window.external.close(); }, 300); }")));
  scenario["routes"].append(
      Route("/ext/stay", "<!doctype html><html><body style='margin:0;background:#00c000'>stays</body></html>"));
  return Json::FastWriter().write(scenario);
}

using webchat_test::PumpUntil;

std::string LogText() { return foundation_test::LogFolderText(); }

struct Shared {
  testing_support::WebApiServer web{AppFile("web")};
};

// The owner a session's unit is: it deletes the window once it has gone.
struct Owner : CZTExtensionDlgCallback {
  CZTExtensionDlg* dialog = nullptr;
  int closed = 0;
  void OnExtensionDlgClosed() override {
    ++closed;
    delete dialog;
    dialog = nullptr;
  }
};

class ExtensionDlgPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_shared = new Shared;
    ASSERT_TRUE(webchat_test::StartPageDisplay()) << "Xvfb did not start";
    ASSERT_TRUE(s_shared->web.Start(Scenario()));
    ASSERT_TRUE(webchat_test::InstallPageProgram("[main]\r\nCurrAddr=127.0.0.1\r\nCurrPort=" +
                                                 std::to_string(s_shared->web.port()) + "\r\n"));
    CZTCEFWrapper* wrapper = CZTCEFWrapper::Instance();
    ASSERT_TRUE(wrapper);
    wrapper->SetCredentials(L"agent01", L"key-of-agent01");
  }
  static void TearDownTestSuite() {
    // The browser host stays for the next suite of the program (page_host.h).
    delete s_shared;
    s_shared = nullptr;
  }
  void SetUp() override {
    UiDriver::UseRealClock();
    ASSERT_TRUE(s_shared && CZTCEFWrapper::Instance());
    ASSERT_TRUE(PumpUntil([] { return IsWindow(CZTCEFWrapper::Instance()->GetHostWindow()); }));
  }
  static std::wstring Url(const std::string& path) { return utf::WideFromUtf8(s_shared->web.url(path)); }
  static size_t RequestsOf(const std::string& path) {
    size_t count = 0;
    for (const auto& request : s_shared->web.Requests()) count += request["path"].asString() == path;
    return count;
  }
  static bool Open() { return static_cast<bool>(UiDriver::FindWindow(L"CZTExtension")); }

  static Shared* s_shared;
};
Shared* ExtensionDlgPageTest::s_shared = nullptr;

TEST_F(ExtensionDlgPageTest, TheExtensionLibrarysPageClosesItsWindowThroughWindowExternal) {
  CZTExtensionDlg::RegisterOpener();
  CZTExtensionDlg base(false, L"", L"", 0, 0, nullptr);  // any window's extension interface
  base.OpenWebDialog(L"订单", Url("/ext/close").c_str(), nullptr, 500, 300);
  UiWindow window = UiDriver::FindWindow(L"CZTExtension");
  ASSERT_TRUE(window);
  EXPECT_NE(window.Dump().find(L"订单"), std::wstring::npos);
  RECT rc{};
  GetWindowRect(window.hwnd(), &rc);
  EXPECT_EQ(rc.right - rc.left, 500);
  EXPECT_EQ(rc.bottom - rc.top, 300);
  // The page loads in the host, reads close, calls a name it does not have, then closes.
  ASSERT_TRUE(PumpUntil([] { return !Open(); }));
  EXPECT_EQ(RequestsOf("/ext/close"), 1u);
  EXPECT_NE(LogText().find("window.external.nosuch"), std::string::npos);
  CZTWindowImplBase::SetWebDialogOpener(nullptr);
}

TEST_F(ExtensionDlgPageTest, HtmlTextIsWrittenIntoThePageAsItStandsAndItsScriptRuns) {
  Owner owner;
  // Quotes, a backslash and a closing script tag inside a string: the text stays text.
  const std::wstring html =
      L"<p id=t>it's \\ \"quoted\" '); window.external.close(); ('</p>"
      L"<script>if (document.getElementById('t').textContent.indexOf(\"it's \\\\ \") === 0) "
      L"setTimeout(function () { window.external.close(); }, 300);</script>";
  owner.dialog = new CZTExtensionDlg(false, L"html", html, 0, 0, &owner);
  ASSERT_TRUE(owner.dialog->CreateWithStyle(nullptr, L"html"));
  ASSERT_TRUE(PumpUntil([&] { return owner.closed == 1; }));
  EXPECT_EQ(owner.dialog, nullptr);
  EXPECT_FALSE(Open());
}

TEST_F(ExtensionDlgPageTest, ASessionsWindowGoesToItsOwnerAndOnlyWebAddressesAreLoaded) {
  Owner owner;
  owner.dialog = new CZTExtensionDlg(false, L"stay", L"file:///etc/passwd", 0, 0, &owner);
  ASSERT_TRUE(owner.dialog->CreateWithStyle(nullptr, L"stay"));
  ASSERT_TRUE(PumpUntil([] { return LogText().find("refused: file:///etc/passwd") != std::string::npos; }));
  // A page that stays: the owner's close takes the window away, and the owner is told.
  owner.dialog->GetBrowser()->Navigate2(Url("/ext/stay").c_str());
  ASSERT_TRUE(PumpUntil([] { return RequestsOf("/ext/stay") == 1; }));
  // The window's picture shows the page where its browser control sits.
  const HWND hwnd = owner.dialog->GetHWND();
  RECT place = owner.dialog->GetBrowser()->GetPos();
  const int x = (place.left + place.right) / 2, y = (place.top + place.bottom) / 2;
  const bool green = PumpUntil([&] {
    dui_draw::Picture picture;
    if (!dui_draw::RenderWindow(hwnd, &picture, nullptr) || x >= picture.width || y >= picture.height) return false;
    const uint32_t pixel = picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.width) + x];
    return (pixel & 0xFFFFFF) == 0x00C000;
  });
  EXPECT_TRUE(green);
  static_cast<CZTExtensionDlgInterface*>(owner.dialog)->Close();
  ASSERT_TRUE(PumpUntil([&] { return owner.closed == 1; }));
  EXPECT_FALSE(Open());
}

}  // namespace
