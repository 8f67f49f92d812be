// The main window with its visitor session list, and a stand-in of the web chat window (which
// records what the list asks of it) made by an installed window factory.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/main/CZTChatListUI.h"
#include "ui/main/tests/main_fixture.h"

namespace main_test {

// Keeps what the session list asks of a chat window in public fields that a test reads directly.
// Each instance adds itself to the factory's list when built and takes itself out when destroyed,
// so that list holds living windows alone.
class RecordingChatWindow : public CZTWebChatWindow {
 public:
  RecordingChatWindow(ZTChatWindowEntry* entry, CZTSupportChatWithWebDlgCallBack* owner, std::wstring initialText,
                      HWND handle, std::vector<RecordingChatWindow*>* alive)
      : entry(entry), owner(owner), initialText(std::move(initialText)), handle(handle), m_alive(alive) {
    m_alive->push_back(this);
  }
  // The erase needs the entry that the constructor pushed, and the list must still exist, so the
  // factory has to outlive its windows.
  ~RecordingChatWindow() override { m_alive->erase(std::find(m_alive->begin(), m_alive->end(), this)); }

  // The title is kept even when creatable is false and the creation is reported as failed.
  bool CreateChatWindow(const std::wstring& t) override {
    title = t;
    return creatable;
  }
  HWND GetHWND() const override { return handle; }
  bool IsVisible() const override { return visible; }
  void Show(bool show, bool) override { visible = show; }
  void CenterWindow() override {}
  // closed is set before the callback because the object may be gone once OnChatWindowFinal
  // returns; nothing may touch a member after that call. Without an owner the window stays in the
  // list until the factory's destructor frees it.
  void Close(UINT) override {
    closed = true;
    // As a window does after its final message: it tells the owner, which deletes it.
    if (owner) owner->OnChatWindowFinal(this);
    else m_detachedClosed = true;
  }
  // A window added with show false counts as hidden, and its call ends in "pending" instead of
  // "shown".
  void AddToFrame(const std::wstring& t, const std::wstring& head, bool show) override {
    calls.push_back(L"frame " + t + L" " + head + (show ? L" shown" : L" pending"));
    visible = show;
  }
  void ShowChat() override { visible = true; }
  void SetFrameTitle(const std::wstring& t) override { title = t; }
  void ShowFromNotice() override { visible = true; }
  // After this, Close no longer calls back, so nobody deletes the window through it.
  void DetachOwner() override { owner = nullptr; }
  // An empty stamp leaves just "Alice: hello"; a stamped line reads "Alice: early @2026-12-27
  // 09:59:00".
  void OnVisitorMessage(const std::wstring& sender, const std::wstring& text, const std::wstring& stamp) override {
    lines.push_back(sender + L": " + text + (stamp.empty() ? L"" : L" @" + stamp));
  }
  // Kept apart from lines, so a test can tell a notice from the chat text of the same message.
  void ShowVisitorMessage(const std::wstring& sender, const std::wstring& text) override {
    notices.push_back(sender + L": " + text);
  }
  void StartTimer256() override { ++timers; }
  void SetIMRequester(CZTIMWebRequester* requester) override { imRequester = requester; }
  void SetEarlierLines(const std::vector<ZTIMQueueItem>& l) override { earlier = l; }
  void ClearChat() override { lines.clear(); }
  void ShowHistoryRecord(const std::map<std::wstring, std::wstring>&) override { calls.push_back(L"history"); }
  void OnPictureReady(const std::wstring& file, const std::wstring&) override { calls.push_back(L"picture " + file); }
  void SetVisitorFields(const std::wstring& n, const std::wstring&, const std::wstring&) override {
    calls.push_back(L"fields " + n);
  }
  void LoadSidePages(int, const std::wstring& token, const std::wstring&) override { calls.push_back(L"pages " + token); }
  void OnTicketCreated(const ZTWebRows& rows) override { calls.push_back(L"ticket " + std::to_wstring(rows.size())); }
  void OnCompanySearchResult(bool, const ZTWebRows&) override {}
  void OnAddCompanyResult(bool, const ZTWebRows&) override {}
  void OnBindingResult(bool, const std::wstring&) override {}
  // A failed reply leaves no trace here, unlike OnSaveContactResult, which records both outcomes.
  void OnCompanyResult(bool ok, const ZTWebRows& rows, HWND) override {
    if (ok) contactResults.push_back(rows);
  }
  void OnServiceInfoResult(bool, const ZTWebRows&, HWND) override {}
  void OnSaveContactResult(bool ok, const ZTWebRows&) override { saveResults.push_back(ok); }

  // Borrowed and not freed here; the factory's For reads the visitor's name through it.
  ZTChatWindowEntry* entry;
  CZTSupportChatWithWebDlgCallBack* owner;
  std::wstring initialText;
  HWND handle;
  std::wstring title;
  bool creatable = true;
  bool visible = true;
  bool closed = false;
  int timers = 0;
  CZTIMWebRequester* imRequester = nullptr;
  std::vector<ZTIMQueueItem> earlier;
  std::vector<std::wstring> lines;
  std::vector<std::wstring> notices;
  std::vector<std::wstring> calls;
  // The contact searches and saves answered to the window.
  std::vector<ZTWebRows> contactResults;
  std::vector<bool> saveResults;

 private:
  std::vector<RecordingChatWindow*>* m_alive;
  bool m_detachedClosed = false;
};

class RecordingChatFactory : public CZTWebChatWindowFactory {
 public:
  // A refusal returns before made is raised, so made counts windows really built. The handle is a
  // made-up number that differs per window: the first gets 0x7001, the second 0x7002.
  CZTWebChatWindow* NewChatWindow(CZTClient*, CZTChatRecord*, const std::wstring& initialText, ZTChatWindowEntry* entry,
                                  CZTSupportChatWithWebDlgCallBack* owner) override {
    if (refuse) return nullptr;
    ++made;
    return new RecordingChatWindow(entry, owner, initialText, reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7000 + made)),
                                   &alive);
  }
  CZTWebChatRecordView* NewRecordView(DuiLib::CContainerUI*, HWND, DuiLib::CPaintManagerUI*) override { return nullptr; }

  // Gives the earliest built living window of that visitor, or null when there is none.
  RecordingChatWindow* For(const std::wstring& user) {
    for (RecordingChatWindow* w : alive) {
      if (w->entry && IsSameVisitor(w->entry->user, user)) return w;
    }
    return nullptr;
  }
  // Windows a detached close left behind: the test frees them.
  ~RecordingChatFactory() override {
    while (!alive.empty()) delete alive.back();
  }

  // In order of creation. Deleting a window shortens this list, which is what ends the loop in the
  // destructor.
  std::vector<RecordingChatWindow*> alive;
  int made = 0;
  bool refuse = false;
};

class ChatListTest : public MainWindowTest {
 protected:
  // The factory goes in after the base set-up and before the test body can open a chat.
  void SetUp() override {
    MainWindowTest::SetUp();
    SetWebChatWindowFactory(&m_factory);
  }
  // The base tears down while the factory is still installed; the pointer is then cleared because
  // m_factory dies with the fixture.
  void TearDown() override {
    MainWindowTest::TearDown();
    SetWebChatWindowFactory(nullptr);
  }
  CZTChatListUI& List() { return *m_window->GetChatListUI(); }
  // The window open on its page of web visitors.
  UiWindow OpenSessions() {
    UiWindow ui = Open();
    m_window->ShowPage(CZTMainDlg::kPageAsk);
    UiDriver::Pump();
    return ui;
  }

  // A visitor's message as the main window makes it from a room record.
  static ZTIMQueueItem RoomLine(const std::string& room, const std::string& nick, const std::string& text,
                                const std::string& stamp = "") {
    // The room name doubles as the visitor's user name. An empty stamp makes a live line, a filled
    // one a line from the room's history.
    ZTIMQueueItem item;
    item.user = room;
    item.roomName = room;
    item.nick = nick;
    item.text = text;
    item.time = stamp;
    return item;
  }
  // The text is passed on unchecked, so tests can send broken JSON too.
  static ZTIMQueueItem Control(const std::string& custom) {
    ZTIMQueueItem item;
    item.user = "imservice";
    item.custom = custom;
    return item;
  }
  // The user name yields the other fields: "u2_carol" gives the chat id "c-u2_carol" and, without
  // a nick, the nick "u2_carol". Tests place history lines before or after the default time.
  static ZTIMQueueItem Queued(const std::string& user, const std::string& nick = "",
                              const std::string& time = "2026-12-27 10:00:00") {
    ZTIMQueueItem item;
    item.user = user;
    item.roomName = user;
    item.roomJid = user + "@conference.test.local";
    item.chatId = "c-" + user;
    item.nick = nick.empty() ? user : nick;
    item.time = time;
    item.custom.clear();
    return item;
  }

  RecordingChatFactory m_factory;
};

}  // namespace main_test
