// What the hub's tests share: a virtual clock, recording chat windows, a hub whose unit and
// kick-out handling can be watched, and a fixture that runs the hub on this thread against the
// tunnel service with the customer's program in a child process.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/CZTConfig.h"
#include "foundation/CZTExtension.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "platform/base/utf.h"
#include "session/CZTSessionWindows.h"
#include "session/CZTSupportContainer.h"
#include "session/CZTSupportUnit.h"
#include "testing/support.h"
#include "testing/tunnel_service.h"
#include "transport/CZTJingleSocketByVnc.h"

namespace session_test {

namespace ts = testing_support;
using namespace std::chrono_literals;

constexpr const char* kAgent = "f00000001";
constexpr const char* kCustomer = "123456789";

// Time that passes only when a test says so; due window timers are posted as WM_TIMER.
class VirtualClock : public ZTSessionClock {
 public:
  DWORD Now() override { return m_now.load(); }
  UINT_PTR StartTimer(HWND window, UINT_PTR id, UINT periodMs) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_timers[{window, id}] = {periodMs, m_now.load() + periodMs};
    return id;
  }
  void StopTimer(HWND window, UINT_PTR id) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_timers.erase({window, id});
  }
  void Advance(DWORD ms) {
    std::lock_guard<std::mutex> lock(m_lock);
    const DWORD now = m_now += ms;
    for (auto& [key, timer] : m_timers) {
      if (timer.due > now) continue;
      PostMessageW(key.first, WM_TIMER, key.second, 0);
      while (timer.due <= now) timer.due += timer.period;
    }
  }
  bool Runs(HWND window, UINT_PTR id) {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_timers.count({window, id}) != 0;
  }

 private:
  struct Timer {
    UINT period;
    DWORD due;
  };
  std::atomic<DWORD> m_now{100000};
  std::mutex m_lock;
  std::map<std::pair<HWND, UINT_PTR>, Timer> m_timers;
};

// What the chat windows of one test were asked to do.
struct ChatJournal {
  struct Shown {
    std::wstring text;
    std::vector<ZTChatImage> pictures;
    std::wstring title;
  };
  std::vector<Shown> shown;
  std::vector<std::wstring> picturesReceived;  // paths
  std::vector<std::wstring> lines;
  // The service buttons and figures: "started", "end refused", "closed", "charge 20", ...
  std::vector<std::wstring> service;
  // Message boxes: their texts, and the caller ids of the questions.
  std::vector<std::wstring> boxes;
  std::vector<int> questions;
  int shakes = 0;
  int showChats = 0;
  int shownFromViewer = 0;
  int created = 0;
  int closed = 0;
};

// A chat window that records; Close delivers its final message later, as a window's destruction does.
class RecordingChatWindow : public CZTChatDlgInterface {
 public:
  RecordingChatWindow(ChatJournal& journal, CZTChatDlgCallback* owner, HWND mailbox)
      : m_journal(journal), m_owner(owner), m_mailbox(mailbox) {
    ++m_journal.created;
  }
  void ShowChatMessage(double, const std::wstring& text, const std::wstring&, const std::vector<ZTChatImage>& pictures,
                       const std::wstring& title) override {
    m_journal.shown.push_back({text, pictures, title});
  }
  void OnShakeReceived() override { ++m_journal.shakes; }
  void OnPictureReceived(const std::wstring&, const std::wstring& path, const std::wstring&) override {
    m_journal.picturesReceived.push_back(path);
  }
  void AppendDisplayLine(const std::wstring& text) override { m_journal.lines.push_back(text); }
  void ShowStatusMessage(const std::wstring& text, int, bool) override { m_journal.lines.push_back(text); }
  void OnRemoteStarted() override { m_journal.service.push_back(L"remote started"); }
  void OnRemoteEnded() override { m_journal.service.push_back(L"remote ended"); }
  void ShowChat() override { ++m_journal.showChats; }
  void ShowFromViewer() override { ++m_journal.shownFromViewer; }
  void OnServiceStarted(bool endRefused) override {
    m_journal.service.push_back(endRefused ? L"end refused" : L"started");
  }
  void OnServiceClosed() override { m_journal.service.push_back(L"closed"); }
  void OnRemoteNotifyClosed() override { m_journal.service.push_back(L"notice closed"); }
  void SetHeadRemote(bool on) override { m_journal.service.push_back(on ? L"head remote" : L"head chat"); }
  void SetRemainServiceCharge(const std::wstring& text) override { m_journal.service.push_back(L"remain " + text); }
  void AddServiceCharge(const std::wstring& sum) override { m_journal.service.push_back(L"charge " + sum); }
  void OnRemoteShown() override { m_journal.service.push_back(L"remote shown"); }
  void Close() override {
    if (m_closing) return;
    m_closing = true;
    ++m_journal.closed;
    PostMessageW(m_mailbox, WM_APP, 0, reinterpret_cast<LPARAM>(m_owner));
  }
  HWND GetHWND() const override { return nullptr; }

 private:
  ChatJournal& m_journal;
  CZTChatDlgCallback* m_owner;
  HWND m_mailbox;
  bool m_closing = false;
};

class RecordingWindows : public CZTSessionWindows {
 public:
  RecordingWindows() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &RecordingWindows::Proc;
    wc.lpszClassName = L"RecordingWindows";
    RegisterClassExW(&wc);
    m_mailbox = CreateWindowExW(0, L"RecordingWindows", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }
  ~RecordingWindows() override { DestroyWindow(m_mailbox); }
  CZTChatDlgInterface* CreateChatDialog(CZTChatDlgCallback* owner, const CZTClient&, const CZTClient&) override {
    return new RecordingChatWindow(journal, owner, m_mailbox);
  }
  CZTExtensionDlgInterface* CreateExtensionDialog(const std::wstring&, const std::wstring&, int, int,
                                                  CZTExtensionDlgCallback*, HWND) override {
    return nullptr;
  }
  CZTMessageBoxInterface* CreateMessageBox(bool selfDeleting, const std::wstring& text, const std::wstring&, int,
                                           int, int callerId, CZTSessionMessageBoxCallback*, HWND) override {
    journal.boxes.push_back(text);
    if (!selfDeleting) journal.questions.push_back(callerId);
    return nullptr;
  }
  ChatJournal journal;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_APP) return DefWindowProcW(window, message, wParam, lParam);
    reinterpret_cast<CZTChatDlgCallback*>(lParam)->OnChatDialogClosed();
    return 0;
  }
  HWND m_mailbox = nullptr;
};

// A password dialog that records; Close delivers its final message later, as a window's
// destruction does.
class RecordingPasswordDialog : public CZTInputPasswordDlgInterface {
 public:
  RecordingPasswordDialog(CZTInputPasswordDlgOwner* owner, HWND mailbox) : m_owner(owner), m_mailbox(mailbox) {}
  void AddSession(const std::wstring&, const std::wstring& userName, int, const std::wstring& sessionName,
                  const std::wstring& sessionId) override {
    sessions.push_back(userName + L"@" + sessionName + L"#" + sessionId);
  }
  void Show() override { ++shown; }
  void Close() override {
    if (!m_window) return;
    m_window = false;
    PostMessageW(m_mailbox, WM_APP, 0, reinterpret_cast<LPARAM>(m_owner));
  }
  bool HasWindow() const override { return m_window; }
  std::vector<std::wstring> sessions;
  int shown = 0;

 private:
  CZTInputPasswordDlgOwner* m_owner;
  HWND m_mailbox;
  bool m_window = true;
};

// A remote notice that records what it shows; Close delivers its final message at once, as the
// window's destruction does.
class RecordingRemoteNotice : public CZTRemoteNotifyDlgInterface {
 public:
  explicit RecordingRemoteNotice(CZTRemoteNotifyDlgOwner* owner) : m_owner(owner) {}
  void ShowMessage(const std::wstring& text) override {
    shown.push_back(text);
    visible = true;
  }
  void HideAway() override {
    ++hidden;
    visible = false;
  }
  bool IsVisible() const override { return visible; }
  void Close() override {
    if (closed) return;
    closed = true;
    m_owner->OnRemoteNotifyFinal();
  }
  std::vector<std::wstring> shown;
  int hidden = 0;
  bool visible = false;
  bool closed = false;

 private:
  CZTRemoteNotifyDlgOwner* m_owner;
};

// The proxy-child chooser as the unit sees it: what it was made with and how often shown, in the
// dialogs' record; closing posts its final message as the window does.
struct ProxyChooserRecord {
  int made = 0;
  int shown = 0;
  int open = 0;
  std::wstring mainId;
  std::wstring message;
  CZTSelectProxyChildDlgCallback* owner = nullptr;
  CZTSelectProxyChildDlgInterface* last = nullptr;  // while open
};

class RecordingProxyChooser : public CZTSelectProxyChildDlgInterface {
 public:
  RecordingProxyChooser(ProxyChooserRecord& record, HWND mailbox) : m_record(record), m_mailbox(mailbox) {
    ++m_record.open;
    m_record.last = this;
  }
  ~RecordingProxyChooser() override {
    --m_record.open;
    if (m_record.last == this) m_record.last = nullptr;
  }
  void Show() override { ++m_record.shown; }
  void Close() override {
    if (m_closed) return;
    m_closed = true;
    PostMessageW(m_mailbox, WM_APP + 1, 0, reinterpret_cast<LPARAM>(this));
  }
  CZTSelectProxyChildDlgCallback* owner() const { return m_record.owner; }

 private:
  ProxyChooserRecord& m_record;
  HWND m_mailbox;
  bool m_closed = false;
};

class RecordingDialogs : public CZTSupportDialogs {
 public:
  RecordingDialogs() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &RecordingDialogs::Proc;
    wc.lpszClassName = L"RecordingDialogs";
    RegisterClassExW(&wc);
    m_mailbox = CreateWindowExW(0, L"RecordingDialogs", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }
  ~RecordingDialogs() override { DestroyWindow(m_mailbox); }
  CZTInputPasswordDlgInterface* CreateInputPasswordDialog(CZTInputPasswordDlgOwner* owner, HWND) override {
    made.push_back(std::make_unique<RecordingPasswordDialog>(owner, m_mailbox));
    return made.back().get();
  }
  CZTRemoteNotifyDlgInterface* CreateRemoteNotifyDialog(const std::wstring&, CZTRemoteNotifyDlgOwner* owner,
                                                        HWND) override {
    notices.push_back(std::make_unique<RecordingRemoteNotice>(owner));
    return notices.back().get();
  }
  CZTSelectProxyChildDlgInterface* CreateSelectProxyChildDialog(CZTSelectProxyChildDlgCallback* owner,
                                                                const std::wstring& mainId,
                                                                const std::wstring& childMessage, HWND) override {
    ++chooser.made;
    chooser.mainId = mainId;
    chooser.message = childMessage;
    chooser.owner = owner;
    return new RecordingProxyChooser(chooser, m_mailbox);
  }
  RecordingPasswordDialog* Last() const { return made.empty() ? nullptr : made.back().get(); }
  RecordingRemoteNotice* LastNotice() const { return notices.empty() ? nullptr : notices.back().get(); }
  std::vector<std::unique_ptr<RecordingPasswordDialog>> made;
  std::vector<std::unique_ptr<RecordingRemoteNotice>> notices;
  ProxyChooserRecord chooser;  // the proxy-child choosers (the units delete them)

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP + 1) {
      auto* closed = reinterpret_cast<RecordingProxyChooser*>(lParam);
      closed->owner()->OnSelectProxyChildDlgFinal(closed);
      return 0;
    }
    if (message != WM_APP) return DefWindowProcW(window, message, wParam, lParam);
    reinterpret_cast<CZTInputPasswordDlgOwner*>(lParam)->OnInputPasswordDlgFinalMessage();
    return 0;
  }
  HWND m_mailbox = nullptr;
};

// A unit whose windows never close: the hub's exit has to end without it.
class StuckUnit : public CZTSupportUnit {
 public:
  using CZTSupportUnit::CZTSupportUnit;
  void TryDelete(bool) override {}
};

class WatchedHub : public CZTSupportContainer {
 public:
  using CZTSupportContainer::CZTSupportContainer;
  CZTUnit* CreateUnit(bool outgoing, CZTUnit** out) override {
    ++unitsCreated;
    if (!stuckUnits) return CZTSupportContainer::CreateUnit(outgoing, out);
    CZTUnit* unit = new StuckUnit(outgoing, this, this);
    if (out) *out = unit;
    return unit;
  }
  void OnUnitFinalMessage(const std::string& peer, uint16_t chatIndex) override {
    ++finalMessages;
    CZTSupportContainer::OnUnitFinalMessage(peer, chatIndex);
  }
  void OnKickedOut() override {
    ++kickOuts;
    CZTSupportContainer::OnKickedOut();
  }
  // What the connect requests of the user interface do: a chat stream to the party and an
  // outgoing unit on it.
  CZTUnit* ConnectToParty(const std::string& peer) {
    CZTJingleSocketByVnc* stream = CreateChatSocket(peer);
    CZTUnit* unit = nullptr;
    CreateUnit(true, &unit);
    {
      EnterCriticalSection(&m_unitsLock);
      m_units[{peer, stream->GetIndex()}] = unit;
      LeaveCriticalSection(&m_unitsLock);
    }
    unit->ConnectTo(stream, false);
    return unit;
  }
  bool stuckUnits = false;
  int unitsCreated = 0;
  int finalMessages = 0;
  int kickOuts = 0;
};

// The program folder C:\app\ of the test's drive root, as a native path.
// Every log file of the program folder app, as text.
inline std::string ProgramLogs(const std::string& app) {
  std::string all;
  DIR* folder = opendir((app + "/log").c_str());
  if (!folder) return all;
  while (dirent* entry = readdir(folder)) {
    const std::string bytes = ts::ReadFile(app + "/log/" + entry->d_name);
    all += WideToUtf8(utf::WideFromUtf16Le(bytes, utf::Surrogates::kKeep));
  }
  closedir(folder);
  return all;
}

inline std::string ProgramFolder() { return std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/app"; }

// Makes the program folder (the process's, the same for every test) ready for a hub as a test's
// first run finds it: empty of what an earlier test of the process left there (logs, databases,
// peers' scripts and the files that gate their steps), with the tunnel and extension libraries,
// the settings read again from it and the extension loaded; the working folder is the program's.
inline ::testing::AssertionResult PrepareProgramFolder(const std::string& app) {
  if (!ts::EmptyFolder(app)) return ::testing::AssertionFailure() << app << " could not be emptied";
  if (!ts::InstallPrograms(app, {"natlink.so", "Pellium.so"})) return ::testing::AssertionFailure() << "no libraries";
  if (chdir(app.c_str()) != 0) return ::testing::AssertionFailure() << "cannot enter " << app;
  SetModuleFolderForTest(L"C:\\app\\");
  CZTConfig::GetInstance().Load();
  if (!CZTExtension::GetInstance().IsLoaded() && !CZTExtension::GetInstance().Load())
    return ::testing::AssertionFailure() << "the extension library did not load";
  return ::testing::AssertionSuccess();
}

class HubTest : public ::testing::Test {
 protected:
  virtual std::vector<std::string> TunnelOptions() { return {}; }
  // A fixture's own hub and windows; called once by SetUp, before the hub starts.
  virtual std::unique_ptr<WatchedHub> MakeHub() { return std::make_unique<WatchedHub>(&m_clock); }
  virtual CZTSessionWindows& SessionWindows() { return m_windows; }

  void SetUp() override {
    m_app = ProgramFolder();
    ASSERT_TRUE(PrepareProgramFolder(m_app));
    CZTConfig::GetInstance().SetUniqueId(Utf8ToWide(kAgent));
    ASSERT_TRUE(m_tunnel.Start(TunnelOptions()));
    setenv("NATLINK_SERVICE", m_tunnel.address().c_str(), 1);
    m_hub = MakeHub();
    m_hub->SetSessionWindows(&SessionWindows());
    ASSERT_TRUE(m_hub->Start(GetModuleHandleW(nullptr)));
    ASSERT_TRUE(Pump([&] { return m_hub->GetTunnelState() == 1; }, 20s)) << "no tunnel login";
  }
  void TearDown() override {
    if (m_hub) m_hub->Shutdown();
    m_hub.reset();
  }

  // Handles this thread's messages (the hub's and the units') until cond holds.
  bool Pump(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 30s) {
    return ts::WaitFor(
        [&] {
          MSG msg;
          while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) m_quit = true;
            DispatchMessageW(&msg);
          }
          return cond();
        },
        timeout, 1ms);
  }

  // The customer's program in a child process, running the steps of a script.
  void StartCustomer(const std::string& script, const std::string& account = kCustomer) {
    const std::string file = m_app + "/customer" + std::to_string(++m_customers) + ".script";
    ASSERT_TRUE(ts::WriteFile(file, script));
    m_customerOutput = file + ".out";
    ASSERT_TRUE(m_customer.startChild("customer", {account, file}, {m_tunnel.environmentEntry()}, m_customerOutput));
  }
  // Its exit code, with the hub served meanwhile.
  int WaitCustomer(std::chrono::milliseconds timeout = 60s) {
    if (!Pump([&] { return !m_customer.running(); }, timeout)) return -1;
    return m_customer.wait(1s);
  }
  std::string CustomerOutput() const { return ts::ReadFile(m_customerOutput); }
  std::string NativePath(const std::string& relative) const { return m_app + "/" + relative; }
  std::string Log() const { return ProgramLogs(m_app); }

  VirtualClock m_clock;
  ts::TunnelService m_tunnel;
  RecordingWindows m_windows;
  std::unique_ptr<WatchedHub> m_hub;
  ts::ChildProcess m_customer;
  std::string m_customerOutput;
  std::string m_app;
  int m_customers = 0;
  bool m_quit = false;
};

}  // namespace session_test
