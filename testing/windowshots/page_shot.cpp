/*
 * Opens two dialogs that host a web page and hands back a window's handle once the page can be
 * seen in its rendered picture. Each opener fills a static holder with demo account data, creates
 * the dialog on it, then repeats until a deadline: pump messages, render the window, compare one
 * pixel near the top of the browser control with the title colour, sleep briefly. The holders
 * outlive the calls, so a returned handle still has its dialog behind it. Ending the browser host
 * is a separate call that belongs after the last picture.
 */
#include "testing/windowshots/page_shot.h"

#include <chrono>
#include <memory>
#include <thread>

#include "dui_draw/CairoRenderer.h"
#include "UIlib.h"
#include "session/CZTClient.h"
#include "session/ZTConnectUserInfo.h"
#include "ui/chat/CZTSaveUserInfoDlg.h"
#include "ui/shell/CZTCEFWrapper.h"
#include "ui/webchat/CZTCrmBindUserDlg.h"
#include "ui/webchat/CZTWebUI.h"

namespace {

// The CRM page's title strip: drawn, the page has arrived in the window's picture.
constexpr uint32_t kPageTitleColour = 0x2D8CF0;
constexpr auto kPageWait = std::chrono::seconds(60);

// Holds the bind dialog by raw pointer: OpenCrmBindShot allocates it, and the closing callback
// deletes it. A null pointer means that there is no dialog at present.
struct BindShot : CZTCrmBindUserDlgCallBack {
  CZTClient agent;
  CZTCrmBindUserDlg* dialog = nullptr;
  // Can run from inside PumpMessages, when a dispatched message closes the dialog; clearing the
  // pointer is what lets the waiting loop notice.
  void OnCrmBindUserDlgClosed() override {
    delete dialog;
    dialog = nullptr;
  }
  void OnCompanySelected(const std::wstring&, const std::wstring&) override {}
  void OnCreateCompany(const std::wstring&, bool) override {}
};

BindShot& Shot() {
  static BindShot shot;
  return shot;
}

// Empties the thread's message queue without blocking. The cap on the count lets the caller get
// back to its deadline even if windows keep posting new messages.
void PumpMessages() {
  MSG msg;
  for (int i = 0; i < 100000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    // DuiLib gets each message first; one it reports as handled must not be dispatched a second
    // time.
    if (DuiLib::CPaintManagerUI::TranslateMessage(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Samples the middle of the control's width, 10 pixels below its top: a control spanning 0 to 480
// with its top at 30 gives x = 240, y = 40.
bool PageDrawn(CZTCrmBindUserDlg* dialog) {
  DuiLib::CWebBrowserUI* browser = dialog->GetBrowser();
  if (!browser) return false;
  const RECT place = browser->GetPos();
  const int x = (place.left + place.right) / 2, y = place.top + 10;
  dui_draw::Picture picture;
  if (!dui_draw::RenderWindow(dialog->GetHWND(), &picture, nullptr) || x >= picture.width || y >= picture.height) {
    return false;
  }
  // Rows lie one after another, so in a picture 480 wide the point (240, 40) is at index 40 * 480
  // + 240 = 19440.
  const uint32_t pixel = picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.width) + x];
  // The mask drops the top byte, so 0xFF2D8CF0 and 0x002D8CF0 both match.
  return (pixel & 0xFFFFFF) == kPageTitleColour;
}

// The after-service window in page mode; its owner does nothing.
struct AfterServiceShot : CZTSaveUserInfoDlgCallback {
  // These three are declared before the window because members are destroyed in reverse order: the
  // dialog goes before the objects it was constructed with.
  CZTClient agent;
  CZTClient customer;
  ZTConnectUserInfo record;
  std::unique_ptr<CZTSaveUserInfoDlg> window;
  void SearchCompanyName(const std::wstring&) override {}
  void AddUserCompanyName(const std::wstring&, bool) override {}
  void BindingUser(int, const std::wstring&, const std::wstring&) override {}
  void QueryMobile(const std::wstring&) override {}
  void SaveContact(const std::wstring&, const std::wstring&, const std::wstring&, const std::wstring&,
                   const std::wstring&) override {}
  void OnSaveUserInfo(const std::wstring&) override {}
  void OnSaveUserInfoDlgFinalMessage() override {}
  std::wstring GetDefaultText() override { return std::wstring(); }
  void ShowPendingAppraisal() override {}
  void QueryMobileOnCrm(const std::wstring&) override {}
  void BindCrmContact(const std::wstring&, const std::wstring&, const std::wstring&, const std::wstring&, int) override {}
  void SaveCrmContact(const std::wstring&, const std::wstring&, const std::wstring&, const std::wstring&,
                      const std::wstring&) override {}
  void ReservedOperation() override {}
  void UpdateContactInfo(const std::wstring&, const std::wstring&, const std::wstring&, const std::wstring&) override {}
  void TicketCreate() override {}
  void RequestToken(int) override {}
  void GetTicketRecent() override {}
  void TicketReplyOnStart(const std::wstring&) override {}
};

AfterServiceShot& ServiceShot() {
  static AfterServiceShot shot;
  return shot;
}

}  // namespace

// Gives null when the window cannot be created, when it has no page control, or when the time runs
// out. The holder keeps the dialog in all three cases; a later call replaces it.
HWND OpenAfterServicePageShot(const std::wstring& pageHost) {
  AfterServiceShot& shot = ServiceShot();
  shot.agent.login_name = L"wangxm";
  shot.customer.SetAccount(L"123456789");
  shot.window = std::make_unique<CZTSaveUserInfoDlg>(shot.agent, shot.customer, shot.record, false, true, false, L"",
                                                     L"", &shot);
  if (!shot.window->CreateWithStyle(nullptr, L"")) return nullptr;
  ShowWindow(shot.window->GetHWND(), SW_SHOW);
  const std::wstring page = L"http://" + pageHost +
                            L"/vmt2016/ztapi/embed/custServesView_v5.php?contacter=%E5%BC%A0%E4%B8%89&SessionID=S100";
  shot.window->LoadPage(page, page);
  CZTWebUI* control = shot.window->GetPageControl();
  if (!control) return nullptr;
  const auto deadline = std::chrono::steady_clock::now() + kPageWait;
  while (std::chrono::steady_clock::now() < deadline) {
    PumpMessages();
    // The loaded state alone is not enough, as the picture can lag behind it; the pixel test below
    // decides.
    if (control->GetLoadState() == CCEFControlUI::kLoaded) {
      const RECT place = control->GetPos();
      const int x = (place.left + place.right) / 2, y = place.top + 10;
      dui_draw::Picture picture;
      if (dui_draw::RenderWindow(shot.window->GetHWND(), &picture, nullptr) && x < picture.width && y < picture.height &&
          (picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.width) + x] & 0xFFFFFF) ==
              kPageTitleColour) {
        return shot.window->GetHWND();
      }
    }
    // Leaves the browser time to work between tries; at 20 ms a round, 60 seconds allow at most
    // about 3000 tries.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

HWND OpenCrmBindShot(const std::wstring& pageHost) {
  BindShot& shot = Shot();
  shot.agent.login_name = L"wangxm";
  // The page's address, code and size go into the agent's texts before the dialog is constructed
  // with that agent.
  shot.agent.m_crmTexts[CZTCrmBindUserDlg::kPageAddressText] = L"http://" + pageHost + L"/crm/bindcontact.php";
  shot.agent.m_crmTexts[CZTCrmBindUserDlg::kAuthCodeText] = L"demo-crm-code";
  shot.agent.m_crmTexts[CZTCrmBindUserDlg::kPageWidthText] = L"480";
  shot.agent.m_crmTexts[CZTCrmBindUserDlg::kPageHeightText] = L"320";
  shot.dialog = new CZTCrmBindUserDlg(&shot, &shot.agent);
  if (!shot.dialog->CreateWithStyle(nullptr, L"")) {
    delete shot.dialog;
    shot.dialog = nullptr;
    return nullptr;
  }
  const auto deadline = std::chrono::steady_clock::now() + kPageWait;
  while (std::chrono::steady_clock::now() < deadline) {
    PumpMessages();
    // The pointer is tested again after each pumping, since the closing callback may have deleted
    // the dialog. If it has, the loop runs on to the deadline and the result is null.
    if (shot.dialog && PageDrawn(shot.dialog)) return shot.dialog->GetHWND();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

void EndPageShots() { CZTCEFWrapper::Release(); }
