// The peer container's dispatch of what other programs send: the input is a run of records, each
// one datagram from one of a few peers (agents, customers, through a proxy or not) or a tick of
// the keep-alive timer, so that answers, resends, time-outs and table changes meet every message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "transport/CZTUdpContainer.h"

namespace {

// Indexed by the low two bits of a record's first byte. The first three are registered before the
// input is read; the last is not, so its datagrams come from a peer the container was not told
// about.
const char* const kPeers[] = {"f00000002", "f00000003", "123456789", "987654321"};

// Answers what the container asks and checks what it sends.
class Hub : public CZTUdpContainerCallback {
 public:
  // The container takes the hub's address when it is built, so this is filled in afterwards.
  // Callbacks below use it without a null check.
  CZTUdpContainer* udp = nullptr;
  size_t ready = 0;

  void OnDataReady() override { ++ready; }
  int SendDatagram(const std::string& peer, const std::string&, const std::wstring& text) override {
    ZTKeyValueMessage message;
    // Checks the container's output: a peer id must have 9 characters and the text must parse as a
    // message. The abort makes the fuzzer report the input.
    if (peer.size() != 9 || !message.ParseText(text)) std::abort();
    // Reports the send as done, counting two bytes for each character: 20 characters give 40.
    return static_cast<int>(text.size() * 2);
  }
  void OnPeerOnline(const std::string&, int, bool, const std::wstring&, const std::wstring&) override {}
  void OnSupportOffline(const std::string&) override {}
  void OnSupportTimedOut(const std::string&) override {}
  void OnPeerState(const std::string&, int) override {}
  // Changes the peer table from inside the container's own callback, so the container must not
  // rely on that peer still being there when the call returns.
  void OnUserOffline(const std::string& peer) override { udp->RemoveUserPeer(peer); }
  void OnWaitInfoReply(const std::string&, const ZTKeyValueMessage&) override {}
  void OnWaitServiceReply(const std::string&, const ZTKeyValueMessage&) override {}
  void OnWaitInfoFromSupport(const std::string&, int, bool, const std::wstring&, int) override {}
  void OnBeginService(const std::string&, const std::wstring&) override {}
  void OnEndService(const std::string&, const std::wstring&) override {}
  void OnAskOperate(const std::string& peer, const std::wstring& title, const ZTOperateInfo& record,
                    const std::wstring& datetime, int) override {
    // Sends the answer while the request is still being handled, so the sending path is also
    // entered from within a callback.
    udp->SendReplyOperate(false, peer, title, record, datetime);
  }
  void OnReplyOperate(const std::string&, bool, const std::wstring&, const ZTOperateInfo&,
                      const std::wstring&) override {}
  void OnApplyVisit(const std::string&, const ZTKeyValueMessage&) override {}
  void OnWaitInfo(const std::string&, int& count, int&, std::wstring&) override { count = 1; }
  void OnUserJoinQueue(const std::string& customer, const std::string& proxy, const ZTWaitUserInfo&, int& position,
                       int&, std::wstring&) override {
    // Registers whatever customer and proxy the message brought, so the user peers can change in
    // the middle of an input.
    udp->AddUserPeer(customer, proxy);
    position = 0;
  }
  void OnUserQuitQueue(const std::string& customer, const std::wstring&, const std::wstring&) override {
    udp->RemoveUserPeer(customer);
  }
  void OnUrgeService(const std::string&, const ZTKeyValueMessage&) override {}
  void OnAppraiseService(const std::string&, uint16_t, const ZTKeyValueMessage&) override {}
  void OnNotifyClient(const std::string&, const std::wstring&, const std::wstring&, const std::wstring&,
                      const std::wstring&) override {}
  void OnNotifyReceipt(const std::string&, const std::wstring&, const std::wstring&) override {}
  void OnSwitchSupportOk(const std::string&, uint16_t) override {}
  void OnAnswerQuestion(const std::string&, const std::wstring&) override {}
  void OnCommitQuestion(const std::string&, const ZTKeyValueMessage&) override {}
  void OnApplyVisitReply(const std::string&, const ZTKeyValueMessage&) override {}
  void OnMessage(const std::string&, const std::wstring&, const std::wstring&) override {}
  void OnOrderAnswered(const std::string& peer, const std::wstring& id, const std::wstring& action,
                       const std::wstring&) override {
    // Only "new" is answered; other actions get no reply from here.
    if (action == L"new") udp->SendOrderReply(id, peer, L"accept");
  }
  void OnDealBill(const std::string&, const std::wstring&, const std::wstring&) override {}
  void OnCancelRemoteBill(const std::string&, const std::wstring&, const std::wstring&) override {}
  void OnDealUserApply(const std::string&, const ZTKeyValueMessage&) override {}
  void OnNewOrder(const std::string&, const std::wstring&) override {}
  void OnReliableDropped(const std::string&, const std::wstring&) override {}
  int GetTaskCount() override { return 2; }
  void OnTaskCountReply(const std::string&, int) override {}
};

}  // namespace

// libFuzzer calls this once, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The settings file that the queue answers read lives in a folder of the fuzzer's own; the log
  // is off (its lines would only pile up).
  const std::string folder = std::filesystem::current_path().string() + "/udp_container_fuzzer.drive";
  // Succeeds quietly when the folder is left from an earlier run.
  std::filesystem::create_directories(folder);
  // The last argument replaces a value already in the environment, so a run does not use another
  // folder set there.
  setenv("AGENTDESK_DRIVE_ROOT", folder.c_str(), 1);
  SetModuleFolderForTest(L"C:\\");
  CZTLog::GetInstance().Start(L"C:\\log", false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built anew for each input, so one input's peers and queue do not reach the next. The hub is
  // declared first and therefore destroyed last, staying valid while the container is torn down.
  Hub hub;
  CZTUdpContainer udp("f00000001", &hub);
  hub.udp = &udp;
  udp.AddSupportPeer("f00000002", "", false, true);
  udp.AddSupportPeer("f00000003", "", true, false);
  udp.AddUserPeer("123456789", "555555555");
  udp.AssignCheckGroups();
  // Sent before any record is read, so that the input can bring replies to messages already on
  // their way.
  udp.SendSupportOnline(1, 0);
  udp.SendOrderReply(L"1", "f00000002", L"new");

  // Record: one byte (peer, proxy and tick bits), a two-byte length, the datagram.
  size_t at = 0;
  // A record needs its three leading bytes; one or two bytes left at the end are ignored.
  while (at + 3 <= size) {
    const uint8_t kind = data[at];
    // Low byte first: 0x05 0x01 means 261 bytes.
    const size_t length = data[at + 1] | (static_cast<size_t>(data[at + 2]) << 8);
    at += 3;
    // A length beyond the input is cut to what is left, so a random length still gives a usable
    // datagram.
    const size_t take = length < size - at ? length : size - at;
    // Bit 0x80 makes the record a timer tick. Its length still counts, and the bytes it covers are
    // skipped below.
    if (kind & 0x80) {
      udp.OnTimer();
    } else {
      // A first byte of 0x45 has bits 0x40, 0x04 and 0x01: a datagram from "f00000003" through the
      // proxy, processed at once.
      const std::string proxy = (kind & 0x04) ? "555555555" : "";
      udp.PushReceived(kPeers[kind & 0x03], proxy, data + at, static_cast<int>(take));
      // Without this bit the datagram stays queued, so several can pile up, and ticks can come
      // between, before they are processed together.
      if (kind & 0x40) udp.ProcessReceived();
    }
    at += take;
  }
  // Handles what the last records left queued; after this call the container must hold no
  // datagram, or the input counts as a failure.
  udp.ProcessReceived();
  if (udp.QueuedDatagramCount() != 0) std::abort();
  return 0;
}
