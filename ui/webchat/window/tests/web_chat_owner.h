// The web visitor window's owner in the window's tests: what the window asks of it, kept.
#pragma once

#include <string>
#include <vector>

#include "ui/webchat/window/CZTSupportChatWithWebDlg.h"

namespace webchat_window_test {

// Stands in for the window's owner by writing down what the window asks for, so that a test can
// compare the recorded calls after driving the window. Requests go into lists in call order, some
// flattened to one string so that a single comparison covers several arguments; callbacks with
// empty bodies leave no trace. Nothing is answered from here: a test feeds replies to the window
// itself. The one real duty is ending the window's life when it reports that it is final.
class RecordingOwner : public CZTSupportChatWithWebDlgCallBack {
 public:
  void OnChatRead(const std::wstring&) override {}
  // Takes ownership: the window must come from new, and a test's own pointer to it dangles
  // afterwards, so finals is what tells whether it may still be used.
  void OnChatWindowFinal(CZTWebChatWindow* window) override {
    ++finals;
    delete window;
  }
  void SaveVisitorInfo(const std::wstring&, const std::wstring&, int) override {}
  void SaveContact(HWND, const std::wstring&) override {}
  void SearchContact(HWND, const std::wstring&, const std::wstring&) override {}
  void ReduceUnread(int) override {}
  void RequestPageToken(int kind, HWND, const std::wstring&) override { tokenKinds.push_back(kind); }
  void SearchCompanyName(HWND window, const std::wstring& name) override {
    searchWindows.push_back(window);
    searched.push_back(name);
  }
  void AddUserCompanyName(HWND, const std::wstring&, const std::wstring&) override {}
  void BindingUser(HWND, const std::wstring& user, const std::wstring& companyId) override {
    bound.push_back(user + L"->" + companyId);
  }
  void ShowTimeInfo(HWND, const std::wstring&) override {}
  void CreateTicket(const std::wstring& user, HWND) override { tickets.push_back(user); }
  // The separator tells the routes apart in the shared list: "visitor42: hi" went to the visitor,
  // "room> hi" to a room.
  void SendChatMessage(const std::wstring& user, const std::wstring& body, const std::wstring&) override {
    sent.push_back(user + L": " + body);
  }
  void SendRoomMessage(const std::wstring& room, const std::wstring& text) override {
    sent.push_back(room + L"> " + text);
  }
  void EndChatService(const std::wstring& room) override { ended.push_back(room); }
  void QueryContacts(CZTUserListUIDateChange* watcher, const std::vector<std::wstring>& keys, int flag,
                     int kind) override {
    watchers.push_back(watcher);
    std::wstring text;
    // Each key gets a trailing comma, so the single key C9 with flag 1 and kind 2 is recorded as
    // "C9,|1|2", and no keys as "|1|2".
    for (const std::wstring& key : keys) text += key + L",";
    queries.push_back(text + L"|" + std::to_wstring(flag) + L"|" + std::to_wstring(kind));
  }
  void NotifyContactChange(CZTUserListUIDateChange* watcher, const std::wstring& crmKey,
                           const std::wstring& crmContactId, const std::wstring& name,
                           const std::wstring& mobile) override {
    watchers.push_back(watcher);
    changes.push_back(crmKey + L"|" + crmContactId + L"|" + name + L"|" + mobile);
  }
  void RemoveContactWatcher(CZTUserListUIDateChange* watcher) override { removed.push_back(watcher); }

  // Matches part of a line, prefix included, across visitor and room messages; false while nothing
  // was sent.
  bool SentContaining(const std::wstring& text) const {
    for (const std::wstring& line : sent) {
      if (line.find(text) != std::wstring::npos) return true;
    }
    return false;
  }

  int finals = 0;
  std::vector<int> tokenKinds;
  std::vector<HWND> searchWindows;
  std::vector<std::wstring> searched;
  std::vector<std::wstring> bound;
  std::vector<std::wstring> tickets;
  std::vector<std::wstring> sent;
  std::vector<std::wstring> ended;
  // Filled by both contact queries and change notices, so its indexes need not match those of
  // either list.
  std::vector<CZTUserListUIDateChange*> watchers;
  std::vector<std::wstring> queries;
  std::vector<std::wstring> changes;
  // Kept for comparing addresses only, as the window behind one may already be deleted.
  std::vector<CZTUserListUIDateChange*> removed;
};

}  // namespace webchat_window_test
