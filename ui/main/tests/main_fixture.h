// The main window in a private program folder "C:\app\" with the packed skin, on the virtual
// clock at a chosen local time, with its web requests recorded and its owner's calls listed.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dui_testing/UiDriver.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "platform/win32/standin/testclock.h"
#include "platform/win32/standin/testkeyboard.h"
#include "platform/win32/standin/testscreen.h"
#include "session/CZTClient.h"
#include "session/ZTConnectUserInfo.h"
#include "testing/app_folder.h"
#include "testing/support.h"
#include "ui/main/CZTMainDlg.h"

namespace main_test {

using dui_testing::UiControl;
using dui_testing::UiDriver;
using dui_testing::UiWindow;
using foundation_test::AppFile;

// What the window sent, in order: the page of each request (its path without the API folder
// and query) and the request as queued.
class RecordingWeb : public CZTInteractToWebInterface {
 public:
  bool AddRequest(CZTInteractToWebGetData*, const ZTWebRequestSpec& spec) override {
    specs.push_back(spec);
    return true;
  }
  void CancelRequests(CZTInteractToWebGetData*) override { ++cancels; }
  std::wstring GetUserName() const override { return L"agent01"; }
  std::wstring GetVendorId() const override { return L"100200"; }
  std::wstring GetSupportId() const override { return L"5001"; }

  std::vector<std::string> Pages() const {
    std::vector<std::string> pages;
    for (const ZTWebRequestSpec& spec : specs) pages.push_back(Page(spec));
    return pages;
  }
  static std::string Page(const ZTWebRequestSpec& spec) {
    std::string path = spec.target.substr(0, spec.target.find('?'));
    const std::string folder = "/vmt2016/ztapi/";
    return path.rfind(folder, 0) == 0 ? path.substr(folder.size()) : path;
  }
  size_t Count(const std::string& page) const {
    size_t count = 0;
    for (const ZTWebRequestSpec& spec : specs) count += Page(spec) == page ? 1 : 0;
    return count;
  }

  std::vector<ZTWebRequestSpec> specs;
  int cancels = 0;
};

struct RecordingOwner : CZTMainDlgCallback {
  void OnExit() override { calls.push_back(L"exit"); }
  void ActivateChat(const std::wstring& peer, uint16_t index) override {
    calls.push_back(L"chat " + peer + L" " + std::to_wstring(index));
  }
  bool GetTrayIconRect(RECT* rect) override { return rect != nullptr; }
  int messageIcons = 0;
  void StartTrayMessageIcon() override { ++messageIcons; }
  void StopTrayMessageIcon() override {}
  bool ConnectById(const std::wstring& id, const std::wstring& proxy, bool, uint16_t* index,
                   ZTConnectUserInfo* record, bool flag) override {
    calls.push_back(L"connect " + id + (proxy.empty() ? L"" : L" by " + proxy) + (flag ? L" auto" : L""));
    lastRecord = record ? *record : ZTConnectUserInfo{};
    hadRecord = record != nullptr;
    if (index) *index = 7;
    return connects;
  }
  void CancelConnect(const std::wstring& id, const std::wstring& proxy, uint16_t index) override {
    calls.push_back(L"cancel " + id + (proxy.empty() ? L"" : L" by " + proxy) + L" " + std::to_wstring(index));
  }
  void OnShowMenu(HWND, int, int) override { calls.push_back(L"menu"); }
  void SaveAndSendNotification(const std::wstring&, const std::wstring&, const std::wstring&,
                               const std::wstring&) override {}
  void SendAnswerQuestion(const std::wstring&, const std::wstring&) override {}
  void SendOrderReply(const std::wstring&, const std::wstring&, const std::wstring&) override {}
  void OnMessagesViewed() override {}
  void FlashTray(bool) override {}
  void OnMainDlgFinalMessage() override {
    calls.push_back(L"final");
    if (onFinal) onFinal();
  }
  void ShowSelectSupportDlg(HWND, const ZTOperateInfo&, const std::wstring&) override {}
  int CountVisibleChatWindows() override { return visibleChats; }
  void OnConnectFailed(const std::wstring& id, uint16_t index) override {
    calls.push_back(L"failed " + id + L" " + std::to_wstring(index));
  }
  HWND GetChatFrameWindow() override { return chatFrame; }

  std::vector<std::wstring> calls;
  bool connects = true;  // ConnectById's answer
  ZTConnectUserInfo lastRecord;
  bool hadRecord = false;
  int visibleChats = 0;
  HWND chatFrame = nullptr;
  // What the controller does then: deletes the window.
  std::function<void()> onFinal;
};

// A web result as the client hands it over.
inline ZTWebResult Reply(bool ok, std::vector<std::wstring> items) {
  ZTWebResult result;
  result.ok = ok;
  result.items = std::move(items);
  return result;
}

// Clicks the entry of this id in whichever open menu window holds it (a menu and its submenus
// are all menu windows); false when none does.
inline bool ChooseMenuEntry(int entry) {
  for (DuiLib::CPaintManagerUI* manager : DuiLib::CPaintManagerUI::AllManagers()) {
    dui_testing::UiWindow menu(manager->GetPaintWindow());
    if (!menu.Exists() || menu.ClassName() != L"CZTMenuDlg") continue;
    auto* list = menu.Control(L"_list_menu").as<DuiLib::CListUI>(L"List");
    for (int i = 0; list && i < list->GetCount(); ++i) {
      if (static_cast<int>(list->GetItemAt(i)->GetTag()) != entry) continue;
      menu.Paint();
      const bool clicked = dui_testing::UiControl(list->GetItemAt(i), menu.hwnd()).Click();
      dui_testing::UiDriver::Pump();
      return clicked;
    }
  }
  return false;
}

inline SYSTEMTIME LocalTime(int hour, int minute, int second = 0) {
  SYSTEMTIME time{};
  time.wYear = 2026;
  time.wMonth = 12;
  time.wDay = 27;
  time.wHour = static_cast<WORD>(hour);
  time.wMinute = static_cast<WORD>(minute);
  time.wSecond = static_cast<WORD>(second);
  return time;
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(AppFile(""));
    std::filesystem::create_directories(AppFile("skin"));
    std::filesystem::create_directories(AppFile("log"));
    ASSERT_TRUE(testing_support::InstallPrograms(AppFile(""), {"skin/skin.zip"}));
    SetModuleFolderForTest(L"C:\\app\\");
    DuiLib::CResourceStore::Instance().Reset();
    CZTLog::GetInstance().Start(L"C:\\app\\log\\", true);
    CZTLanguage::GetInstance().LoadLanguage(L"None");  // every text its built-in default
    // The profile reads the settings: made once the program folder is the test's.
    m_self = std::make_unique<CZTClient>();
    m_self->company_id = L"100200";
    m_self->client_id = L"5001";
    m_self->login_name = L"agent01";
    m_self->real_name = L"王小明";
    m_self->m_companyHostPrefix = L"acme";
    m_self->m_rights.ask = m_self->m_rights.remote = m_self->m_rights.visit = true;
    m_self->m_rights.callCenter = true;
    SetClock(LocalTime(11, 0));
    WriteConfig("");
  }

  void TearDown() override {
    // As the controller ends the run: closed for good, then deleted after the final message.
    if (m_window && m_window->Handle()) m_window->CloseWindow(true);
    UiDriver::Pump();
    m_window.reset();
    for (int i = 0; i < 100; ++i) {
      bool any = false;
      for (DuiLib::CPaintManagerUI* manager : DuiLib::CPaintManagerUI::AllManagers()) {
        if (manager->GetPaintWindow() && IsWindow(manager->GetPaintWindow())) {
          DestroyWindow(manager->GetPaintWindow());
          any = true;
          break;
        }
      }
      if (!any) break;
    }
    UiDriver::Pump();
    win32::testscreen::ResetWorkArea();
    UiDriver::UseRealClock();
    SetModuleFolderForTest(L"");
  }

  // Before the window exists: timers then run on this clock.
  void SetClock(const SYSTEMTIME& local) { win32::testclock::UseVirtualClock(1000000, &local); }

  void WriteConfig(const std::string& text) {
    testing_support::WriteFile(AppFile("config.ini"), text);
    CZTConfig::GetInstance().Load();
  }
  std::string Config() const { return testing_support::ReadFile(AppFile("config.ini")); }

  // The window built, initialised and shown; the requests it sent on the way are recorded.
  UiWindow Open(int accountIndex = 0) {
    ZTMainDlgParts parts;
    parts.profile = m_self.get();
    parts.web = &m_web;
    parts.udp = m_udp;
    parts.chatRecord = m_chatRecord;
    m_window = std::make_unique<CZTMainDlg>(parts, accountIndex, &m_owner);
    m_owner.onFinal = [this] { m_window.reset(); };
    EXPECT_TRUE(m_window->Build());
    m_window->Center();
    m_window->SetVisible(true);
    UiDriver::Pump();
    return UiWindow(m_window->Handle());
  }

  // For what other threads do (web results, downloads, the tunnel): in real time.
  static bool PumpUntil(const std::function<bool()>& cond) {
    return testing_support::WaitFor(
        [&] {
          UiDriver::Pump();
          return cond();
        },
        std::chrono::seconds(20), std::chrono::milliseconds(1));
  }

  // The server confirms the state of the window's last state request, as the web API answers it.
  void ConfirmLastState() {
    for (auto spec = m_web.specs.rbegin(); spec != m_web.specs.rend(); ++spec) {
      if (RecordingWeb::Page(*spec) != "updateBusyIdleState.php") continue;
      const size_t at = spec->target.find("State=");
      ZTWebResult result;
      result.ok = true;
      result.items.push_back(Utf8ToWide(spec->target.substr(at + 6, spec->target.find('&', at) - at - 6)));
      m_window->OnUpdateBusyIdleState(result);
      return;
    }
    ADD_FAILURE() << "no state request was sent";
  }
  // The states the window sent the server, in order.
  std::vector<std::string> SentStates() const {
    std::vector<std::string> states;
    for (const ZTWebRequestSpec& spec : m_web.specs) {
      if (RecordingWeb::Page(spec) != "updateBusyIdleState.php") continue;
      const size_t at = spec.target.find("State=");
      states.push_back(spec.target.substr(at + 6, spec.target.find('&', at) - at - 6));
    }
    return states;
  }

  // Everything the log folder holds, as text.
  std::wstring Log() const {
    std::wstring text;
    for (const auto& entry : std::filesystem::directory_iterator(AppFile("log"))) {
      text += foundation_test::FromUtf16Le(testing_support::ReadFile(entry.path().string()));
    }
    return text;
  }
  static size_t Occurrences(const std::wstring& text, const std::wstring& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + part.size())) ++count;
    return count;
  }

  std::unique_ptr<CZTClient> m_self;
  RecordingWeb m_web;
  RecordingOwner m_owner;
  CZTUdpContainer* m_udp = nullptr;  // the peer protocol a test hands the window, if any
  CZTChatRecord* m_chatRecord = nullptr;  // the local chat records a test hands the window, if any
  std::unique_ptr<CZTMainDlg> m_window;
};

}  // namespace main_test
