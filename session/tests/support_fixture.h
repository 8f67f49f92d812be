// Recording stand-ins of what a support session talks to: the support chat window, the
// after-service and appraisal windows, and the support hub's side of CZTSupportUnitCallback. Each
// records one line per call; calls that a real window makes later (its creation, closing, its
// timers, the agent's answers) are posted to a mailbox window and run when the test pumps.
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/encoding_helpers.h"
#include "testing/hubkit/hub_fixture.h"

namespace session_test {

// Lines are kept in call order, so a test can check both what happened and in which sequence. Has
// matches part of a line, while Count compares whole lines: after "[p1] chat hello", Has("chat")
// is true, Count("chat") is 0 and Count("[p1] chat hello") is 1.
struct Journal {
  std::vector<std::string> lines;
  // Each line also printed as it comes (an agent in a child process reports this way).
  bool echo = false;
  void Add(const std::string& line) {
    lines.push_back(line);
    if (!echo) return;
    std::printf("agent: %s\n", line.c_str());
    // When stdout is a pipe the C runtime buffers it, so without the flush a parent process
    // waiting for a line might not see it until much later.
    std::fflush(stdout);
  }
  void Add(const std::wstring& line) { lines.push_back(WideToUtf8(line)); }
  int Count(const std::string& line) const { return static_cast<int>(std::count(lines.begin(), lines.end(), line)); }
  bool Has(const std::string& part) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
  // Ends each line with a newline; an empty journal gives an empty string.
  std::string Text() const {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
  }
};

// Runs posted calls on this thread's message loop, and forwards window timers to them.
class Mailbox {
 public:
  // A message-only window is enough here, because it exists just to receive posted and timer
  // messages. It belongs to the creating thread, so posted calls run when that thread pumps its
  // messages.
  Mailbox() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Mailbox::Proc;
    wc.lpszClassName = L"SupportMailbox";
    // The class stays registered for the life of the process. A later Mailbox fails to register it
    // again, and the result is ignored because the window can be created from the existing class.
    RegisterClassExW(&wc);
    m_window = CreateWindowExW(0, L"SupportMailbox", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // Messages sent during window creation reach Proc before this pointer is stored, which is why
    // Proc tests self before it looks up a timer.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~Mailbox() { DestroyWindow(m_window); }
  // Moves the call to the heap and passes its address in lParam; Proc takes ownership when the
  // message arrives. Posted messages keep their order, so calls posted first run first. Whatever a
  // call captures by pointer must still exist when the test pumps.
  void Post(std::function<void()> call) {
    PostMessageW(m_window, WM_APP, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(call))));
  }
  // Timer `id` of the mailbox runs call when it fires (once).
  void OnTimer(UINT_PTR id, std::function<void()> call) { m_timers[id] = std::move(call); }
  HWND window() const { return m_window; }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Mailbox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_APP) {
      // Takes back the function allocated by Post, so it is freed after the call even if the call
      // throws.
      std::unique_ptr<std::function<void()>> call(reinterpret_cast<std::function<void()>*>(lParam));
      (*call)();
      return 0;
    }
    if (message == WM_TIMER && self && self->m_timers.count(wParam)) {
      // The call is moved out and its entry erased before it runs, so it may register the same
      // timer id again without its new entry being removed. If the window timer keeps ticking,
      // later ticks find no entry and go to DefWindowProcW.
      auto call = std::move(self->m_timers[wParam]);
      self->m_timers.erase(wParam);
      call();
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
  HWND m_window = nullptr;
  // Holds one call per timer id; registering an id again before it fires replaces the earlier
  // call.
  std::map<UINT_PTR, std::function<void()>> m_timers;
};

// How the recording windows answer what a real agent would answer.
struct WindowAnswers {
  // The answer to a colleague's hand-over request: 1 agree, 0 refuse, -1 never answer.
  int continueService = 1;
  // The chat window of a unit holding a hand-over record to a colleague asks it to send the request.
  bool askSwitchOnOpen = true;
  bool serviceExpired = false;
  std::wstring ticketId;
};

// Plays both the chat window and the agent in front of it. Calls from the unit become journal
// lines, and reactions go back to the owner through the mailbox, never from inside the unit's own
// call, so the unit sees them in the order a real window would give.
class RecordingSupportChat : public CZTSupportChatDlgInterface {
 public:
  RecordingSupportChat(Journal& journal, Mailbox& mailbox, ZTSessionClock& clock, const WindowAnswers& answers,
                       CZTChatDlgCallback* owner)
      : m_journal(journal), m_mailbox(mailbox), m_clock(clock), m_answers(answers), m_owner(owner) {
    // The window gets the general chat callback, so the support side is found by cast. Either
    // pointer is null when the owner is of another kind. The casts come before the first Add
    // because the line's label is read from m_unit.
    m_support = dynamic_cast<CZTSupportChatDlgCallback*>(owner);
    m_unit = dynamic_cast<CZTSupportUnit*>(owner);
    Add("created");
    // A window reports its creation once it exists.
    m_mailbox.Post([owner] { owner->OnChatDialogCreated(); });
    // This is posted after the creation report, so the unit hears that its window exists before it
    // is asked to send the hand-over request. It needs all three: the switch in the answers, a
    // hand-over record in the unit, and a colleague as peer.
    if (m_answers.askSwitchOnOpen && m_unit && m_unit->GetOperateInfo() && m_unit->IsColleague())
      m_mailbox.Post([support = m_support] { support->AskSwitchSupport(); });
  }
  void ShowChatMessage(double, const std::wstring& text, const std::wstring&, const std::vector<ZTChatImage>&,
                       const std::wstring&) override {
    Add("chat " + WideToUtf8(text));
  }
  void OnShakeReceived() override { Add("shake"); }
  void OnPictureReceived(const std::wstring&, const std::wstring&, const std::wstring&) override {}
  void AppendDisplayLine(const std::wstring& text) override { Add("line " + WideToUtf8(text)); }
  void ShowStatusMessage(const std::wstring& text, int, bool) override { Add("status " + WideToUtf8(text)); }
  void OnRemoteStarted() override { Add("remote started"); }
  void OnRemoteEnded() override {}
  void ShowChat() override {}
  // Closing takes two steps, as with a real window: the line is written now and the owner is told
  // at the next pump. m_closing makes repeated calls silent, so the owner gets one closed report.
  // The lambda captures the owner and not this window, so it does not depend on the window still
  // existing.
  void Close() override {
    if (m_closing) return;
    m_closing = true;
    Add("closed");
    m_mailbox.Post([owner = m_owner] { owner->OnChatDialogClosed(); });
  }
  HWND GetHWND() const override { return nullptr; }

  // The request is journaled whatever the answer. With continueService 1 the posted reply agrees,
  // with 0 it refuses, and with -1 nothing is posted, which leaves the asking side waiting.
  void OnAskContinueService(const std::wstring& account, const std::wstring& title, const ZTOperateInfo& record,
                            const std::wstring&) override {
    Add("ask continue " + WideToUtf8(account) + " " + WideToUtf8(title) + " " + WideToUtf8(record.user_unique_id));
    if (m_answers.continueService < 0) return;
    const bool agree = m_answers.continueService == 1;
    // The record is captured by copy because the reply runs after this call has returned, when the
    // reference may no longer be valid.
    m_mailbox.Post([support = m_support, agree, record] { support->ReplySwitchSupport(agree, record); });
  }
  void OnContinueServiceReply(bool accept, const std::wstring& account, const std::wstring&,
                              const ZTOperateInfo&) override {
    Add(std::string("continue reply ") + (accept ? "1 " : "0 ") + WideToUtf8(account));
  }
  void DisableSwitchButton() override { Add("switch disabled"); }
  void StartHandOverCloseTimer() override {
    Add("close timer");
    // The call is stored under id 257 before the clock starts the timer with the same id on the
    // mailbox window, so the tick finds it. The two ids must stay equal, or Proc would pass the
    // tick on and the unit would not be told to close.
    m_mailbox.OnTimer(257, [support = m_support] { support->CloseAfterHandOver(); });
    m_clock.StartTimer(m_mailbox.window(), 257, 5000);
  }
  void EnableServiceTypeButton() override { Add("service type enabled"); }
  void SetStartTime(const std::wstring& startTime) override { Add("start time " + WideToUtf8(startTime)); }
  void OnClientInfo(const ZTWebItems& items) override { Add("client info " + std::to_string(items.size())); }
  bool IsServiceExpired() override { return m_answers.serviceExpired; }
  void OnServiceOverdue() override { Add("overdue"); }
  void OnServiceInfoResult(bool ok, const ZTWebItems&, int) override { Add(Result("service info", ok)); }
  void OnProblemTypes(bool ok, const ZTWebItems&) override { Add(Result("problem types", ok)); }
  void OnPayStatusResult(bool ok, const ZTWebItems&) override { Add(Result("pay status", ok)); }
  void OnDeductFeeResult(bool ok, const ZTWebItems&) override { Add(Result("deduct fee", ok)); }
  void OnServiceChargeResult(bool ok, const ZTWebItems&) override { Add(Result("service charge", ok)); }
  void OnTokenResult(bool ok, int context, const ZTWebItems&) override {
    Add(Result("token " + std::to_string(context), ok));
  }
  void OnSearchCompanyResult(bool ok, const ZTWebItems&) override { Add(Result("company search", ok)); }
  void OnAddCompanyResult(bool ok, const ZTWebItems&, int) override { Add(Result("company added", ok)); }
  void OnBindResult(bool ok, const ZTWebItems&, int) override { Add(Result("bind", ok)); }
  void OnContact(int context, const ZTWebItems& items) override {
    // The second item is read just when there is one; with fewer than two items the line ends
    // after the context and a space, as in "contact 2 ".
    Add("contact " + std::to_string(context) + " " + (items.size() > 1 ? WideToUtf8(items[1]) : ""));
  }
  void EnableContactEdits() override { Add("contact edits enabled"); }
  // Stands for an agent who has filled in the contact fields: the fixed values come back to the
  // unit as a posted SaveContact, so a test can look for "Ann" and the number in what is saved.
  void SaveContactFields() override {
    Add("save contact fields");
    m_mailbox.Post([support = m_support] { support->SaveContact(L"Ann", L"13800000000", L"", L"", L"", false); });
  }
  void OnCrmContactResult(bool ok, const std::string& text) override { Add(Result("crm contact", ok) + " " + text); }
  void OnBindContactResult(bool ok, const std::string& text) override { Add(Result("crm bind", ok) + " " + text); }
  void OnTicketCreated(bool ok, const ZTWebItems&) override { Add(Result("ticket created", ok)); }
  void OnOldTicketsResult(bool ok, const ZTWebItems&) override { Add(Result("old tickets", ok)); }
  void OnRelateTicketResult(bool ok, const ZTWebItems&) override { Add(Result("relate ticket", ok)); }
  void SetRemotePhoto(const std::wstring& path) override { Add("photo " + WideToUtf8(path)); }
  // Journals just the "cmd" item; when it is absent the line is "file manager " with nothing after
  // it.
  void OnFileManagerReply(const std::map<std::wstring, std::wstring>& items) override {
    auto it = items.find(L"cmd");
    Add("file manager " + (it == items.end() ? std::string() : WideToUtf8(it->second)));
  }
  std::wstring GetTicketId() const override { return m_answers.ticketId; }

 private:
  static std::string Result(const std::string& what, bool ok) { return what + (ok ? " ok" : " failed"); }
  // Labels the line with the unit's peer id, so lines of several chat windows can be told apart:
  // "shake" from the unit of peer p1 becomes "[p1] shake". An owner that is not a support unit
  // gives "[?]".
  void Add(const std::string& line) { m_journal.Add("[" + (m_unit ? m_unit->GetPeerId() : std::string("?")) + "] " + line); }

  Journal& m_journal;
  Mailbox& m_mailbox;
  ZTSessionClock& m_clock;
  // Kept as a reference, so a test can change an answer while the session runs and the next
  // question to this window sees the new value.
  const WindowAnswers& m_answers;
  CZTChatDlgCallback* m_owner;
  CZTSupportChatDlgCallback* m_support = nullptr;
  CZTSupportUnit* m_unit = nullptr;
  bool m_closing = false;
};

// Makes a recording window for chats. Extension dialogs and message boxes come back as null, so
// code under test must cope without them; a message box still leaves its text in the journal as a
// "box" line.
class RecordingSupportWindows : public CZTSessionWindows {
 public:
  RecordingSupportWindows(Journal& journal, Mailbox& mailbox, ZTSessionClock& clock, const WindowAnswers& answers)
      : m_journal(journal), m_mailbox(mailbox), m_clock(clock), m_answers(answers) {}
  CZTChatDlgInterface* CreateChatDialog(CZTChatDlgCallback* owner, const CZTClient&, const CZTClient&) override {
    return new RecordingSupportChat(m_journal, m_mailbox, m_clock, m_answers, owner);
  }
  CZTExtensionDlgInterface* CreateExtensionDialog(const std::wstring&, const std::wstring&, int, int,
                                                  CZTExtensionDlgCallback*, HWND) override {
    return nullptr;
  }
  CZTMessageBoxInterface* CreateMessageBox(bool, const std::wstring& text, const std::wstring&, int, int, int,
                                           CZTSessionMessageBoxCallback*, HWND) override {
    m_journal.Add("box " + WideToUtf8(text));
    return nullptr;
  }

 private:
  Journal& m_journal;
  Mailbox& m_mailbox;
  ZTSessionClock& m_clock;
  const WindowAnswers& m_answers;
};

// Its lines start with "after-service" and carry no peer id, so with several sessions open a test
// must tell them apart by order or through the saveUserInfo list.
class RecordingSaveUserInfo : public CZTSaveUserInfoDlgInterface {
 public:
  RecordingSaveUserInfo(Journal& journal, Mailbox& mailbox, CZTSaveUserInfoDlgCallback* owner)
      : m_journal(journal), m_mailbox(mailbox), m_owner(owner) {}
  void Show() override { m_journal.Add("after-service shown"); }
  // HasWindow turns false at once, while the final message reaches the owner at the next pump. A
  // second Close does nothing, so the owner gets a single final message.
  void Close() override {
    if (!m_window) return;
    m_window = false;
    m_journal.Add("after-service closed");
    m_mailbox.Post([owner = m_owner] { owner->OnSaveUserInfoDlgFinalMessage(); });
  }
  bool HasWindow() const override { return m_window; }
  void SetConcurrentChats(int count) override { m_journal.Add("concurrent " + std::to_string(count)); }
  void OnToken(const std::wstring& token) override { m_journal.Add("after-service token " + WideToUtf8(token)); }
  void OnSecondToken(const std::wstring& token) override { m_journal.Add("after-service token2 " + WideToUtf8(token)); }
  // Writes two lines, the address as given and its plain form, so a test can check each by itself.
  void SetServiceViewUrl(const std::wstring& url, const std::wstring& plain) override {
    m_journal.Add("page " + WideToUtf8(url));
    m_journal.Add("page without pass " + WideToUtf8(plain));
  }
  void OnSearchCompanyResult(bool ok, const ZTWebItems&) override { m_journal.Add(std::string("after-service company search ") + (ok ? "ok" : "failed")); }
  void OnAddCompanyResult(bool ok, const ZTWebItems&) override { m_journal.Add(std::string("after-service company added ") + (ok ? "ok" : "failed")); }
  void OnBindResult(bool ok) override { m_journal.Add(std::string("after-service bind ") + (ok ? "ok" : "failed")); }
  void OnContact(int context, const ZTWebItems&) override { m_journal.Add("after-service contact " + std::to_string(context)); }
  void OnContacterResult(bool ok) override { m_journal.Add(std::string("after-service contact saved ") + (ok ? "ok" : "failed")); }
  void OnCrmContactResult(bool ok, const std::string& text) override {
    m_journal.Add(std::string("after-service crm contact ") + (ok ? "ok " : "failed ") + text);
  }
  void OnBindContactResult(bool ok, const std::string& text) override {
    m_journal.Add(std::string("after-service crm bind ") + (ok ? "ok " : "failed ") + text);
  }
  void OnTicketCreated(bool ok, const ZTWebItems&) override { m_journal.Add(std::string("after-service ticket ") + (ok ? "ok" : "failed")); }
  void OnOldTicketsResult(bool, const ZTWebItems&) override { m_journal.Add("after-service old tickets"); }
  void OnRelateTicketResult(bool, const ZTWebItems&) override { m_journal.Add("after-service relate ticket"); }

 private:
  Journal& m_journal;
  Mailbox& m_mailbox;
  CZTSaveUserInfoDlgCallback* m_owner;
  // True from construction, so HasWindow answers true even before Show is called.
  bool m_window = true;
};

class RecordingSupportDialogs : public CZTSupportDialogs {
 public:
  RecordingSupportDialogs(Journal& journal, Mailbox& mailbox) : m_journal(journal), m_mailbox(mailbox) {}
  CZTInputPasswordDlgInterface* CreateInputPasswordDialog(CZTInputPasswordDlgOwner*, HWND) override {
    return nullptr;
  }
  CZTSaveUserInfoDlgInterface* CreateSaveUserInfoDialog(CZTSaveUserInfoDlgCallback* owner, const CZTClient&,
                                                        const CZTClient&, ZTConnectUserInfo&,
                                                        const bool (&flags)[3], const std::wstring&,
                                                        const std::wstring& ticketId, HWND) override {
    // The three flags are written as digits in array order: {true, false, true} with ticket T1
    // gives "after-service made 101 ticket T1".
    m_journal.Add(std::string("after-service made ") + (flags[0] ? "1" : "0") + (flags[1] ? "1" : "0") +
                  (flags[2] ? "1" : "0") + " ticket " + WideToUtf8(ticketId));
    saveUserInfo.push_back(new RecordingSaveUserInfo(m_journal, m_mailbox, owner));
    return saveUserInfo.back();
  }
  CZTChatDlgInterface* CreateTicketChatDialog(CZTSupportChatDlgCallback* owner, const ZTConnectUserInfo&,
                                              const CZTClient&, const CZTClient&, const std::wstring& ticketId,
                                              const std::wstring& title) override {
    m_journal.Add("ticket chat " + WideToUtf8(ticketId) + " " + WideToUtf8(title));
    // Null until SetWindows is called, which MakeHub does not do; until then the request is
    // journaled and no window comes back.
    if (!m_windows) return nullptr;
    return m_windows->CreateChatDialog(owner, CZTClient(), CZTClient());
  }
  // Where ticket chat windows come from.
  void SetWindows(CZTSessionWindows* windows) { m_windows = windows; }
  bool ShowAppraiseDialog(CZTAppraiseDlgCallback* owner, const ZTAppraisal& appraisal, HWND) override {
    m_journal.Add("appraisal " + WideToUtf8(appraisal.account) + " " + std::to_string(appraisal.score) + " " +
                  WideToUtf8(appraisal.comment));
    // Confirms the appraisal with the values it was opened with, at the next pump. The appraisal
    // is copied for that later call. The third argument is built from the account, so account u1
    // gives "appraisal:u1", which a test can recognise in the upload line.
    m_mailbox.Post([owner, appraisal] { owner->OnAppraiseConfirmed(std::to_wstring(appraisal.score), appraisal.comment, L"appraisal:" + appraisal.account); });
    return true;
  }
  // Owned by their units (deleted after their final message or with the unit).
  std::vector<RecordingSaveUserInfo*> saveUserInfo;

 private:
  Journal& m_journal;
  Mailbox& m_mailbox;
  CZTSessionWindows* m_windows = nullptr;
};

// The support hub's side of a session, as the hub will answer it; the hub's own operations
// (connecting with a hand-over record) go to the real hub.
class RecordingSupportHub : public CZTSupportUnitCallback {
 public:
  // Takes a reference to the hub pointer, not its value, because this object is built before the
  // hub exists. Once the fixture sets the pointer, the calls here see the hub.
  RecordingSupportHub(Journal& journal, CZTContainerWithUI*& hub) : m_journal(journal), m_hub(hub) {}
  void OnCreatingSession() override {}
  void ResetConnectArea() override {}
  void OnWaitAccept(const std::string&) override {}
  void OnChatAccepted(const std::string& peer, const std::string&) override { Add("accepted " + peer); }
  void OnConnectRefused() override { Add("refused"); }
  void OnBeginService(const std::wstring&, const std::string& peer) override { Add("begin " + peer); }
  void UploadChatRecord(const std::string& peer, const std::wstring&, double) override { Add("upload " + peer); }
  void OnEndService(const std::wstring&, const std::string& peer) override { Add("end " + peer); }
  // Lets everyone in; the line shows which peer and which three values were checked.
  bool CheckUserAllowed(const std::string& peer, const std::wstring& a, const std::wstring& b,
                        const std::wstring& c) override {
    Add("check " + peer + " " + WideToUtf8(a + L"," + b + L"," + c));
    return true;
  }
  void UpdateContactInfo(const std::string& peer, const std::wstring& a, const std::wstring& b, const std::wstring& c,
                         const std::wstring& d) override {
    Add("contact info " + peer + " " + WideToUtf8(a + L"," + b + L"," + c + L"," + d));
  }
  void UploadAppraiseRecord(const std::wstring& score, const std::wstring& comment, const std::wstring& sessionId) override {
    Add("upload appraisal " + WideToUtf8(score + L" " + comment + L" " + sessionId));
  }
  std::wstring GetCustomerGroup(const std::string&) override { return L"g7"; }
  void OnCustomerSessionStarted(const std::string& peer) override { Add("session started " + peer); }
  void ShowSelectSupportDlg(const std::wstring& target, const ZTOperateInfo& record) override {
    Add("select " + WideToUtf8(target) + " for " + WideToUtf8(record.user_unique_id));
    // The select-agent dialog connects to the chosen colleague with the record.
    ZTOperateInfo copy = record;
    uint16_t index = 0;
    // With selectConnects false the choice is just journaled, as if the agent had picked nobody.
    // ConnectTo takes a pointer it may write through, hence the local copy of the record.
    if (m_hub && selectConnects) m_hub->ConnectTo(target, L"", &copy, &index, nullptr, false);
  }
  bool AddContinueServiceRequest(const std::string& peer, const ZTOperateInfo& record, const std::wstring&) override {
    Add("continue request " + peer + " " + WideToUtf8(record.user_unique_id));
    // Answers true for the first request with a given user id and false for a repeat, whichever
    // peer sends it. Ids are not removed, so the answer stays false for the life of this object.
    return m_requests.insert(record.user_unique_id).second;
  }
  void PlayRecording(const std::wstring& path) override { Add("play " + WideToUtf8(path)); }
  void OnSwitchAccepted() override { Add("switch accepted"); }
  void SendSwitchSupportOk(const ZTOperateInfo& record) override {
    Add("switch ok to " + WideToUtf8(record.source_support_unique_id));
  }
  bool ConnectForHandOver(const std::wstring& peer, const std::wstring& proxy, const ZTOperateInfo& record) override {
    Add("connect " + WideToUtf8(peer));
    ZTOperateInfo copy = record;
    uint16_t index = 0;
    // Unlike the select dialog, this passes the outcome back: false when there is no hub or when
    // the hub cannot connect.
    return m_hub && m_hub->ConnectTo(peer, proxy, &copy, &index, nullptr, false);
  }
  void ShowSwitchWaitDlg() override { Add("switch wait"); }
  void ShowSwitchSucceeded(const std::wstring& text) override { Add("switch succeeded " + WideToUtf8(text)); }
  void TakeOverWebVisitor(const std::wstring& visitor, const std::wstring& title) override {
    Add("visitor " + WideToUtf8(visitor) + " " + WideToUtf8(title));
  }
  void OnWebChatRecord(const std::map<std::wstring, std::wstring>& items) override {
    // A missing key reads as empty text, so one line format serves every record: type "text" with
    // text "hi" and nothing else gives "webchat type:text text:hi images:, id:".
    auto get = [&](const wchar_t* key) {
      auto it = items.find(key);
      return it == items.end() ? std::string() : WideToUtf8(it->second);
    };
    Add("webchat type:" + get(L"type") + " text:" + get(L"text") + " images:" + get(L"image0") + "," + get(L"image1") +
        " id:" + get(L"webchat_id"));
  }
  int GetUnitCount() override { return 3; }
  void RaiseViewer(const std::string& peer) override { Add("raise " + peer); }
  void OnCompanyAdded(const std::wstring& id, const std::wstring& name) override {
    Add("company " + WideToUtf8(id) + " " + WideToUtf8(name));
  }
  bool selectConnects = true;

 private:
  // The "hub " prefix separates these lines from those of the windows, which start with "[peer]"
  // or "after-service".
  void Add(const std::string& line) { m_journal.Add("hub " + line); }
  Journal& m_journal;
  CZTContainerWithUI*& m_hub;
  std::set<std::wstring> m_requests;
};

// A hub whose units report to the recording support hub and open the recording dialogs.
class SupportHub : public WatchedHub {
 public:
  SupportHub(ZTSessionClock* clock, CZTSupportUnitCallback& support, CZTSupportDialogs& dialogs, Journal& journal)
      : WatchedHub(clock), m_support(support), m_dialogs(dialogs), m_journal(journal) {}
  CZTUnit* CreateUnit(bool outgoing, CZTUnit** out) override {
    CZTUnit* unit = WatchedHub::CreateUnit(outgoing, out);
    // The support callback and dialogs are set before the unit is handed back, so they are in
    // place when the caller starts to use it. Units of other kinds pass through unchanged and are
    // not listed.
    if (auto* support = dynamic_cast<CZTSupportUnit*>(unit)) {
      support->SetSupportCallback(&m_support);
      support->SetSupportDialogs(&m_dialogs);
      units.push_back(support);
    }
    return unit;
  }
  void OnUnitFinalMessage(const std::string& peer, uint16_t chatIndex) override {
    // Written before the base class handles the message, so lines caused by that handling come
    // after it.
    m_journal.Add("hub final " + peer);
    WatchedHub::OnUnitFinalMessage(peer, chatIndex);
  }
  // A unit without stream, filed under (peer, 0) as the main window's ticket opening files it.
  CZTSupportUnit* MakeStreamlessUnit(const std::string& peer) {
    CZTUnit* unit = nullptr;
    CreateUnit(true, &unit);
    EnterCriticalSection(&m_unitsLock);
    m_units[{peer, 0}] = unit;
    LeaveCriticalSection(&m_unitsLock);
    return static_cast<CZTSupportUnit*>(unit);
  }
  // Every support unit made, in order (they may be gone).
  std::vector<CZTSupportUnit*> units;

 private:
  CZTSupportUnitCallback& m_support;
  CZTSupportDialogs& m_dialogs;
  Journal& m_journal;
};

// A fixture whose hub is a SupportHub with the recording windows, dialogs and support hub.
class SupportSessionTest : public HubTest {
 protected:
  std::unique_ptr<WatchedHub> MakeHub() override {
    auto hub = std::make_unique<SupportHub>(&m_clock, m_support, m_dialogs, m_journal);
    // Both pointers are set before ownership goes to the caller. m_hubRef is the one the recording
    // support hub follows, so without it hand-over connections would fail for want of a hub.
    m_supportHub = hub.get();
    m_hubRef = hub.get();
    return hub;
  }
  CZTSessionWindows& SessionWindows() override { return m_supportWindows; }
  // Pumps until some journal line contains the text, or until the timeout. Lines already written
  // count too, so it returns at once if the text appeared earlier; to wait for a second
  // occurrence, use Pump with Count.
  bool PumpFor(const std::string& line, std::chrono::milliseconds timeout = 30s) {
    return Pump([&] { return m_journal.Has(line); }, timeout);
  }

  // Declaration order matters from here on: the recorders below take references to the journal,
  // mailbox, answers and hub pointer, so those are declared first and are destroyed last.
  Journal m_journal;
  Mailbox m_mailbox;
  WindowAnswers m_answers;
  CZTContainerWithUI* m_hubRef = nullptr;
  RecordingSupportHub m_support{m_journal, m_hubRef};
  RecordingSupportDialogs m_dialogs{m_journal, m_mailbox};
  RecordingSupportWindows m_supportWindows{m_journal, m_mailbox, m_clock, m_answers};
  SupportHub* m_supportHub = nullptr;
};

}  // namespace session_test
