// A hub stand-in for tests that speak the peer protocol: every callback of CZTUdpContainer becomes one
// line of text ("OnNewOrder f00000002 A-1"), handed to Event. The queue questions are answered
// with the values of its fields.
#pragma once

#include <string>

#include "foundation/string_helpers.h"
#include "transport/CZTUdpContainer.h"

// Turns what a CZTUdpContainer reports into plain text that a test can compare, and leaves keeping
// or printing the lines to a derived class. A recording callback joins its own name, the peer and
// chosen arguments with single spaces, wide text converted to UTF-8, and passes the result to
// Event before it returns. Callbacks with reference parameters for the answer also fill them from
// the public fields, so a test steers the replies by setting those fields first. There is no
// locking here: fields and Event are used on whichever thread makes the callback.
class UdpEventRecorder : public CZTUdpContainerCallback {
 public:
  int taskCount = 4;
  // Both OnWaitInfo and OnUserJoinQueue answer with these. A join does not advance position, so
  // two customers joining in a row are both told 3 of 20 unless the test changes it in between.
  int position = 3, maximum = 20;
  std::wstring tip = L"请稍候";

  void OnPeerOnline(const std::string& peer, int state, bool mobile, const std::wstring& location,
                    const std::wstring& address) override {
    // A false flag is written as "-" so that the later fields keep their places. Empty texts get
    // no such mark: peer p1, state 1, not mobile, with both texts empty, gives "OnPeerOnline p1 1
    // -" followed by two spaces.
    Event("OnPeerOnline " + peer + " " + std::to_string(state) + " " + (mobile ? "mobile" : "-") + " " +
          Utf8(location) + " " + Utf8(address));
  }
  void OnSupportOffline(const std::string& peer) override { Event("OnSupportOffline " + peer); }
  void OnSupportTimedOut(const std::string& peer) override { Event("OnSupportTimedOut " + peer); }
  void OnPeerState(const std::string& peer, int state) override {
    Event("OnPeerState " + peer + " " + std::to_string(state));
  }
  void OnUserOffline(const std::string& peer) override { Event("OnUserOffline " + peer); }
  void OnWaitInfoReply(const std::string& peer, const ZTKeyValueMessage& m) override {
    // Only the command is kept from the message; a test that needs its other values has to
    // override this callback.
    Event("OnWaitInfoReply " + peer + " " + Utf8(m.GetCommand()));
  }
  void OnWaitServiceReply(const std::string& peer, const ZTKeyValueMessage&) override {
    Event("OnWaitServiceReply " + peer);
  }
  void OnWaitInfoFromSupport(const std::string& peer, int count, bool setWaitCount, const std::wstring& tipText,
                             int maxCount) override {
    // Texts are neither quoted nor escaped, so a tip with spaces blurs the fields: count 3, set,
    // "please wait", 20 ends in "3 set please wait 20". Compare whole lines instead of splitting
    // them at spaces.
    Event("OnWaitInfoFromSupport " + peer + " " + std::to_string(count) + " " + (setWaitCount ? "set" : "-") + " " +
          Utf8(tipText) + " " + std::to_string(maxCount));
  }
  void OnBeginService(const std::string& peer, const std::wstring& customer) override {
    Event("OnBeginService " + peer + " " + Utf8(customer));
  }
  void OnEndService(const std::string& peer, const std::wstring& customer) override {
    Event("OnEndService " + peer + " " + Utf8(customer));
  }
  void OnAskOperate(const std::string& peer, const std::wstring& title, const ZTOperateInfo& r,
                    const std::wstring& datetime, int flag) override {
    Event("OnAskOperate " + peer + " " + Utf8(title) + " " + Utf8(r.user_unique_id) + " " +
          std::to_string(r.socket_index) + " " + Utf8(datetime) + " " + std::to_string(flag));
  }
  void OnReplyOperate(const std::string& peer, bool accept, const std::wstring& title, const ZTOperateInfo& r,
                      const std::wstring& datetime) override {
    // Unlike the line of OnAskOperate, this one leaves out socket_index, so two replies that
    // differ only there look the same.
    Event("OnReplyOperate " + peer + " " + (accept ? "accept" : "refuse") + " " + Utf8(title) + " " +
          Utf8(r.user_unique_id) + " " + Utf8(datetime));
  }
  void OnApplyVisit(const std::string& peer, const ZTKeyValueMessage& m) override {
    Event("OnApplyVisit " + peer + " " + Utf8(m.Get(L"address")));
  }
  void OnWaitInfo(const std::string& peer, int& count, int& max, std::wstring& tipText) override {
    Event("OnWaitInfo " + peer);
    count = position;
    max = maximum;
    tipText = tip;
  }
  void OnUserJoinQueue(const std::string& customer, const std::string& proxy, const ZTWaitUserInfo& record, int& pos,
                       int& max, std::wstring& tipText) override {
    // Must stay ahead of the assignments below: pos is recorded as the caller passed it in. After
    // them the line would show the answer instead, 3 by default.
    Event("OnUserJoinQueue " + customer + " " + proxy + " " + Utf8(record.support_id) + " " +
          Utf8(record.contact_person) + " " + std::to_string(pos));
    pos = position;
    max = maximum;
    tipText = tip;
  }
  void OnUserQuitQueue(const std::string& customer, const std::wstring& supportId,
                       const std::wstring& companyId) override {
    Event("OnUserQuitQueue " + customer + " " + Utf8(supportId) + " " + Utf8(companyId));
  }
  void OnUrgeService(const std::string& peer, const ZTKeyValueMessage&) override { Event("OnUrgeService " + peer); }
  void OnAppraiseService(const std::string& peer, uint16_t index, const ZTKeyValueMessage& m) override {
    Event("OnAppraiseService " + peer + " " + std::to_string(index) + " " + Utf8(m.Get(L"score")));
  }
  void OnNotifyClient(const std::string& peer, const std::wstring& sender, const std::wstring& title,
                      const std::wstring& content, const std::wstring& datetime) override {
    Event("OnNotifyClient " + peer + " " + Utf8(sender) + " " + Utf8(title) + " " + Utf8(content) + " " +
          Utf8(datetime));
  }
  void OnNotifyReceipt(const std::string& peer, const std::wstring& title, const std::wstring& datetime) override {
    Event("OnNotifyReceipt " + peer + " " + Utf8(title) + " " + Utf8(datetime));
  }
  void OnSwitchSupportOk(const std::string& peer, uint16_t index) override {
    Event("OnSwitchSupportOk " + peer + " " + std::to_string(index));
  }
  void OnAnswerQuestion(const std::string& peer, const std::wstring& q) override {
    Event("OnAnswerQuestion " + peer + " " + Utf8(q));
  }
  void OnCommitQuestion(const std::string& peer, const ZTKeyValueMessage&) override {
    Event("OnCommitQuestion " + peer);
  }
  void OnApplyVisitReply(const std::string& peer, const ZTKeyValueMessage&) override {
    Event("OnApplyVisitReply " + peer);
  }
  void OnMessage(const std::string& peer, const std::wstring& name, const std::wstring& content) override {
    Event("OnMessage " + peer + " " + Utf8(name) + " " + Utf8(content));
  }
  void OnOrderAnswered(const std::string& peer, const std::wstring& id, const std::wstring& action,
                       const std::wstring& reason) override {
    Event("OnOrderAnswered " + peer + " " + Utf8(id) + " " + Utf8(action) + " " + Utf8(reason));
  }
  void OnDealBill(const std::string& peer, const std::wstring& customer, const std::wstring& proxy) override {
    Event("OnDealBill " + peer + " " + Utf8(customer) + " " + Utf8(proxy));
  }
  void OnCancelRemoteBill(const std::string& peer, const std::wstring& customer, const std::wstring& proxy) override {
    Event("OnCancelRemoteBill " + peer + " " + Utf8(customer) + " " + Utf8(proxy));
  }
  void OnDealUserApply(const std::string& peer, const ZTKeyValueMessage&) override { Event("OnDealUserApply " + peer); }
  void OnNewOrder(const std::string& peer, const std::wstring& id) override {
    Event("OnNewOrder " + peer + " " + Utf8(id));
  }
  void OnReliableDropped(const std::string& peer, const std::wstring& id) override {
    Event("OnReliableDropped " + peer + " " + Utf8(id));
  }
  // Leaves no line, so this question cannot be seen or counted in the recorded text.
  int GetTaskCount() override { return taskCount; }
  void OnTaskCountReply(const std::string& peer, int count) override {
    Event("OnTaskCountReply " + peer + " " + std::to_string(count));
  }

 protected:
  // Runs inside the callback, and in OnWaitInfo and OnUserJoinQueue before the answer is filled
  // in, so an implementation that changes position, maximum or tip here alters that very reply.
  // The line has no newline at its end and is a temporary of the caller: copy it to keep it.
  virtual void Event(const std::string& line) = 0;

 private:
  static std::string Utf8(const std::wstring& text) { return WideToUtf8(text); }
};
