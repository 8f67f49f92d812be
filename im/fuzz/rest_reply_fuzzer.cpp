// Replies of the IM agents service: any bytes, for every request kind, with and without a context.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/CZTLog.h"
#include "im/CZTChatListRest.h"

namespace {

// Fills in the hooks with empty bodies, so that the reply handling runs without windows, rooms or
// a network.
class NullList : public CZTChatListRest {
 protected:
  // The task is handed over for good; deleting it here keeps it from leaking.
  void PostTask(ZTWebCallbackBase* task) override { delete task; }
  void JoinRoom(const std::wstring&, const std::wstring&) override {}
  void SetNoUnread(bool) override {}
  void ActivateMainWindow() override {}
  void ShowMessageBox(const std::wstring&, bool) override {}
  void AddToCurList(const ZTChatSessionItem&, const std::wstring&, const std::wstring&) override {}
  void ShowQueueList(int) override {}
  void UpdateQueueTip() override {}
  void UpdateCounters() override {}
  void ClearChat(ZTChatWindowEntry&) override {}
  void AcceptSession(const ZTChatSessionItem&, const std::vector<ZTIMQueueItem>&) override {}
  void OnIMControlMessage(const ZTIMQueueItem&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A static's initializer runs once per process, so the log is set up for the first input only.
  static const bool logOff = [] {
    CZTLog::GetInstance().Start(L"C:\\log", false);
    return true;
  }();
  (void)logOff;
  NullList list;  // no request worker: resends are built but not queued
  // Five kinds, each without and with a context, make ten calls on the same list, so a reply also
  // meets the state that earlier ones left.
  for (int kind = 2; kind <= 6; ++kind) {
    for (bool withContext : {false, true}) {
      // Built anew for each call, so that none sees changes an earlier one made to the text.
      std::string reply(reinterpret_cast<const char*>(data), size);
      ZTChatSessionItem* context = nullptr;
      if (withContext) {
        // Nothing here deletes it: ownership goes to OnRESTReply() along with the pointer.
        context = new ZTChatSessionItem();
        context->user = L"u2_a";
        context->roomName = L"u2_a";
        context->chatId = L"c";
        context->robotChatId = kind == 6 ? 5 : 0;
      }
      list.OnRESTReply(kind, reply, reinterpret_cast<intptr_t>(context));
    }
  }
  return 0;
}
