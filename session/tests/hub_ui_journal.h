// A user-interface controller for the hub's tests that writes down, as one line each, what the
// hub asks of it and its main window; a message-only window stands in for the main window.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/string_helpers.h"
#include "session/CZTUIContainerCallback.h"
#include "transport/ZTKeyValueMessage.h"
#include "transport/ZTOperateInfo.h"

namespace session_test {

// Gives a hub test a user interface whose calls can be checked afterwards as plain text. UIEvents
// belongs to the test and works in both directions: its flags are the answers the hub gets back,
// its lists are what the hub asked for. EventsUI keeps only a reference to it, so the record must
// outlive the controller and can still be read once the controller is gone. The recorded callbacks
// turn their arguments into one UTF-8 line through Note; callbacks with empty bodies leave no
// trace, so a test cannot count on seeing them. Nothing here is locked, so calls and checks must
// not overlap between threads.
struct UIEvents {
  std::vector<std::string> lines;
  bool loginDialog = true;
  bool connectResult = true;
  bool linkUsed = true;  // ConnectForLink's answer
  bool appraisalsShownOnce = true;
  std::vector<std::string> appraisalsShown;
  // Compares whole lines: after OnPeerState("p1", 2) the line "state p1 2" is found, "state p1" is
  // not.
  bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  int Count(const std::string& line) const { return static_cast<int>(std::count(lines.begin(), lines.end(), line)); }
  std::string All() const {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
  }
};

class EventsUI : public CZTUIContainerInterface {
 public:
  explicit EventsUI(UIEvents& events) : m_events(events) {
    // A window class name can be registered only once per process, so the static runs this for the
    // first controller and later ones reuse the class.
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = L"EventsUIMain";
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    // HWND_MESSAGE makes the window message-only: it is never visible and gets no broadcasts, yet
    // the hub receives a real handle it can post to.
    m_main = CreateWindowExW(0, L"EventsUIMain", L"main", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }
  ~EventsUI() override {
    // Windows lets only the creating thread destroy a window, so the controller must be destroyed
    // on the thread that constructed it.
    if (m_main) DestroyWindow(m_main);
  }
  bool Init(HINSTANCE, CZTUIContainerCallback*) override { return true; }
  void Release() override {}
  HWND GetMainWindow() override { return m_main; }
  // Stays as the test set it, since no callback here changes the flag.
  bool IsShowingLoginDialog() override { return m_events.loginDialog; }
  void ShowMainOrLoginWindow() override { Note("show"); }
  void ShowMessage(const std::wstring& text) override { Note("message " + WideToUtf8(text)); }
  void OnLoginFailed() override {}
  void ResetLogin() override {}
  void CreateMainDialog() override {}
  void OnTunnelLoginResult(bool) override {}
  void OnOffline() override {}
  void OnKickout() override {}
  void CloseDialogs(bool) override {}
  void OnWaitingAccept() override {}
  void ForwardToUserList() override {}
  void OnOpenManagementPage(const std::wstring&, const std::wstring&, const std::wstring&) override {}
  void SetOwnCompanySupports(const std::vector<std::wstring>&) override {}
  void SetParentCompanySupports(const std::vector<std::wstring>&) override {}

  bool ConnectByStartLink(const std::wstring& customer, const std::wstring& info) override {
    Note("connect " + U(customer) + " " + U(info));
    return m_events.connectResult;
  }
  bool ConnectForLink(const std::wstring& id, const std::wstring& token, int, const std::wstring& info,
                      const std::wstring& session) override {
    // The integer argument is left out of the line, so a wrong value there goes unnoticed by a
    // test.
    Note("connect for link " + U(id) + " " + U(token) + " " + U(info) + " " + U(session));
    return m_events.linkUsed;
  }
  void LoginWith(const std::wstring& user, const std::wstring& password) override {
    Note("login " + U(user) + " " + U(password));
  }
  void HideTicketCount() override { Note("hide ticket count"); }
  void OpenTicket(const std::wstring& id, const std::wstring& extra, bool callCenter) override {
    Note("ticket " + U(id) + " " + U(extra) + (callCenter ? " callcenter" : " chat"));
  }
  void OnPeerOnline(const std::string& peer, int state, bool, const std::wstring&, const std::wstring&) override {
    Note("online " + peer + " " + std::to_string(state));
  }
  void OnSupportOffline(const std::string& peer) override { Note("support offline " + peer); }
  void OnPeerState(const std::string& peer, int state) override { Note("state " + peer + " " + std::to_string(state)); }
  void OnUserOffline(const std::string& peer) override { Note("user offline " + peer); }
  void OnPeerBeginService(const std::string& peer, const std::wstring& customer) override {
    Note("begin service " + peer + " " + U(customer));
  }
  void OnPeerEndService(const std::string& peer, const std::wstring& customer) override {
    Note("end service " + peer + " " + U(customer));
  }
  // True only the first time a peer and index come together: "p1" with 3 stores "p1_3", and a
  // second call finds it and returns false. A test can fill the list beforehand to play an
  // appraisal already shown. No line is noted.
  bool AddShownAppraisal(const std::string& peer, uint16_t index) override {
    const std::string key = peer + "_" + std::to_string(index);
    if (std::find(m_events.appraisalsShown.begin(), m_events.appraisalsShown.end(), key) !=
        m_events.appraisalsShown.end())
      return false;
    m_events.appraisalsShown.push_back(key);
    return true;
  }
  void ShowAppraiseDlg(const std::string& peer, uint16_t index, const ZTKeyValueMessage& values) override {
    // Of all the values only the score is written down.
    Note("appraisal " + peer + " " + std::to_string(index) + " " + U(values.Get(L"score")));
  }
  void ShowClientNotify(const std::string& peer, const std::wstring&, const std::wstring& title, const std::wstring&,
                        const std::wstring&) override {
    Note("client notify " + peer + " " + U(title));
  }

 private:
  static std::string U(const std::wstring& text) { return WideToUtf8(text); }
  void Note(const std::string& line) { m_events.lines.push_back(line); }
  UIEvents& m_events;
  HWND m_main = nullptr;
};

}  // namespace session_test
