// Chat messages per second and picture bytes per second from the customer's program through the
// hub and a unit on loopback, beside the raw stream throughput of the same tunnel between two
// plain stream ends, and the cost of putting each message in the log.
//
// Run: bench_session_chat [MB]   (default 32 MB of 64 KB pictures)
// It starts tunnelsvc and copies of itself (the customer, and a plain stream end as the raw
// sink), runs the hub in this process, prints the figures and the target with pass or fail, and
// exits 0 when the target is met.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/CZTExtension.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "session/CZTChatDlgInterface.h"
#include "session/CZTSessionWindows.h"
#include "session/CZTSupportContainer.h"
#include "session/unit_frame.h"
#include "testing/customersim/CustomerChat.h"
#include "testing/support.h"
#include "testing/tunnel_service.h"
#include "testing/streampeer/StreamTunnelPeer.h"

namespace {

namespace ts = testing_support;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kAgent = "f00000001";
const std::string kSink = "f00000009";
const std::string kCustomer = "123456789";
constexpr size_t kPictureBytes = 64 * 1024;
constexpr int kMessages = 20000;
constexpr int kLogLines = 50000;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ---- the raw sink: a plain stream end that reads frames and acknowledges the last ----

int RunSink(const std::vector<std::string>& args) {
  const int frames = std::atoi(args.at(0).c_str());
  StreamTunnelPeer peer;
  peer.AcceptIncoming(60000);
  if (!peer.LogIn(kSink)) return 3;
  std::printf("ready\n");
  std::fflush(stdout);
  CZTJingleSocket* stream = nullptr;
  if (!peer.Pump([&] { return (stream = peer.Find(kCustomer, 20)) && stream->GetState() == kJingleStateOpen; },
                 60s)) {
    return 4;
  }
  std::vector<char> buffer(kPictureBytes + 1024);
  for (int i = 0; i < frames; ++i) {
    unsigned char h[4];
    if (stream->Receive(h, 4, true, false) != 4) return 5;
    const int n = h[0] | h[1] << 8 | h[2] << 16 | h[3] << 24;
    if (n < 0 || static_cast<size_t>(n) > buffer.size() || stream->Receive(buffer.data(), n, true, false) != n) {
      return 5;
    }
  }
  stream->SendFrame("k", 1);
  peer.Pump([&] { return stream->GetQueuedBytes() == 0; }, 10s);
  return 0;
}

// ---- the customer ----

int RunCustomer(const std::vector<std::string>& args) {
  const int pictures = std::atoi(args.at(0).c_str());
  customersim::CustomerChat chat;
  if (!chat.LogIn(kCustomer)) return 3;
  const std::string picture(kPictureBytes, 'p');

  // Raw: the same frames to the plain stream end.
  CZTJingleSocket* raw = chat.tunnel().Connect(kSink, 20, 60000);
  if (!chat.Pump([&] { return raw->GetState() == kJingleStateOpen; }, 30s)) return 4;
  const auto rawStart = Clock::now();
  for (int i = 0; i < pictures; ++i) {
    while (raw->SendFrame(picture.data(), static_cast<int>(picture.size())) < 0) {
      chat.Pump([&] { return raw->GetQueuedBytes() < 4 * 1024 * 1024; }, 10s);
    }
  }
  if (!chat.Pump([&] { return raw->GetReceivedSize() >= 5; }, 120s)) return 5;
  const double rawSeconds = Seconds(Clock::now() - rawStart);
  std::printf("raw %.6f\n", rawSeconds);
  std::fflush(stdout);

  // Through the hub. Each phase ends when the agent has answered a picture request sent after
  // it, so that everything before has been handled.
  if (!chat.Open(kAgent, 7) || !chat.WaitForCommand(L"connected")) return 6;
  // The agent asks for the picture of a line it has handled: everything before it has been too.
  int syncs = 0;
  auto sync = [&] {
    const std::wstring name = L"sync" + std::to_wstring(syncs) + L".png";
    if (!chat.SendChat(L"sync", {{name, 0, 0}})) return false;
    ++syncs;
    return chat.Pump([&] { return std::count_if(chat.received().begin(), chat.received().end(), [&](auto& m) {
                                    return m.GetCommand() == L"ask_chat_image" && m.Get(L"image") == name;
                                  }) != 0; },
                     120s);
  };
  if (!sync()) return 6;
  const auto messagesStart = Clock::now();
  for (int i = 0; i < kMessages; ++i) {
    if (!chat.SendChat(L"message " + std::to_wstring(i))) return 7;
  }
  if (!sync()) return 7;
  std::printf("messages %.6f\n", Seconds(Clock::now() - messagesStart));
  // Pictures go as the agent asks for them: each line names one, the agent asks, the customer
  // answers from its pictures.
  constexpr int kPictureNames = 8;
  for (int i = 0; i < kPictureNames; ++i) chat.AddPicture(L"bench" + std::to_wstring(i) + L".png", picture);
  const size_t asksBefore = chat.CountReceived(L"ask_chat_image");
  const auto picturesStart = Clock::now();
  for (int i = 0; i < pictures; ++i) {
    if (!chat.SendChat(L"picture", {{L"bench" + std::to_wstring(i % kPictureNames) + L".png", 0, 0}})) return 8;
  }
  if (!chat.Pump([&] { return chat.CountReceived(L"ask_chat_image") >= asksBefore + pictures; }, 300s)) return 8;
  if (!sync()) return 8;
  std::printf("pictures %.6f\n", Seconds(Clock::now() - picturesStart));
  std::fflush(stdout);
  chat.Disconnect();
  chat.WaitClosed(30s);
  return 0;
}

const bool kModes = ts::RegisterChildMode("sink", RunSink) && ts::RegisterChildMode("customer", RunCustomer);

// ---- the hub's side ----

// The chat window of the benchmark's unit: it shows nothing.
class QuietWindow : public CZTChatDlgInterface {
 public:
  void ShowChatMessage(double, const std::wstring&, const std::wstring&, const std::vector<ZTChatImage>&,
                       const std::wstring&) override {}
  void OnShakeReceived() override {}
  void OnPictureReceived(const std::wstring&, const std::wstring&, const std::wstring&) override {}
  void AppendDisplayLine(const std::wstring&) override {}
  void ShowStatusMessage(const std::wstring&, int, bool) override {}
  void OnRemoteStarted() override {}
  void OnRemoteEnded() override {}
  void ShowChat() override {}
  void Close() override { closed = true; }
  HWND GetHWND() const override { return nullptr; }
  bool closed = false;
};

class QuietWindows : public CZTSessionWindows {
 public:
  CZTChatDlgInterface* CreateChatDialog(CZTChatDlgCallback* owner, const CZTClient&, const CZTClient&) override {
    m_owner = owner;
    m_window = new QuietWindow();
    return m_window;
  }
  CZTExtensionDlgInterface* CreateExtensionDialog(const std::wstring&, const std::wstring&, int, int,
                                                  CZTExtensionDlgCallback*, HWND) override {
    return nullptr;
  }
  CZTMessageBoxInterface* CreateMessageBox(bool, const std::wstring&, const std::wstring&, int, int, int,
                                           CZTSessionMessageBoxCallback*, HWND) override {
    return nullptr;
  }
  // The window's final message, which a real window sends when it is destroyed.
  void FinishClose() {
    if (!m_window || !m_window->closed || !m_owner) return;
    CZTChatDlgCallback* owner = m_owner;
    m_owner = nullptr;
    m_window = nullptr;
    owner->OnChatDialogClosed();
  }

 private:
  CZTChatDlgCallback* m_owner = nullptr;
  QuietWindow* m_window = nullptr;
};

bool Pump(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  return ts::WaitFor(
      [&] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        return cond();
      },
      timeout, 0ms);
}

double LogCostMicroseconds() {
  const std::wstring sep(1, L'\0');
  const std::wstring text = L"header:chat_message" + sep + L"time:46000.500000" + sep + L"text:message 1234" + sep +
                            L"font_name:x" + sep + L"font_size:12";
  const auto start = Clock::now();
  for (int i = 0; i < kLogLines; ++i) WriteLog(L"<== " + ProtocolLogText(text), L"bench_unit");
  return Seconds(Clock::now() - start) * 1e6 / kLogLines;
}

}  // namespace

int main(int argc, char** argv) {
  const int child = ts::RunChildModeIfAsked(argc, argv);
  if (child >= 0) return child;
  const int megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 32;
  const int pictures = megabytes * 1024 * 1024 / static_cast<int>(kPictureBytes);

  ts::TempRoot root;
  const std::string app = root.path() + "/app";
  if (!ts::InstallPrograms(app, {"natlink.so", "Pellium.so"}) || chdir(app.c_str()) != 0) return 2;
  SetModuleFolderForTest(L"C:\\app\\");
  if (!CZTExtension::GetInstance().Load()) return 2;
  // The picture the customer asks for to learn that the hub has handled everything before.
  CreateDirectories(L"C:\\app\\UserData\\" + Utf8ToWide(kAgent) + L"\\Image\\");
  ts::WriteFile(app + "/UserData/" + kAgent + "/Image/sync.png", "sync");
  CZTConfig::GetInstance().SetUniqueId(Utf8ToWide(kAgent));
  ts::TunnelService tunnel;
  if (!tunnel.Start()) return 2;
  setenv("NATLINK_SERVICE", tunnel.address().c_str(), 1);

  QuietWindows windows;
  CZTSupportContainer hub;
  hub.SetSessionWindows(&windows);
  if (!hub.Start(GetModuleHandleW(nullptr)) || !Pump([&] { return hub.GetTunnelState() == 1; }, 20s)) {
    std::fprintf(stderr, "no tunnel login\n");
    return 2;
  }
  ts::ChildProcess sink, customer;
  const std::string sinkOut = app + "/sink.out", customerOut = app + "/customer.out";
  sink.startChild("sink", {std::to_string(pictures)}, {tunnel.environmentEntry()}, sinkOut);
  if (!ts::WaitFor([&] { return ts::ReadFile(sinkOut).find("ready") != std::string::npos; }, 20s)) return 2;
  customer.startChild("customer", {std::to_string(pictures)}, {tunnel.environmentEntry()}, customerOut);
  const bool done = Pump([&] { windows.FinishClose(); return !customer.running(); }, 300s) && customer.wait(1s) == 0;
  if (!done) {
    std::fprintf(stderr, "the hub did not get everything: %s\n", ts::ReadFile(customerOut).c_str());
    return 1;
  }
  const std::string out = ts::ReadFile(customerOut);
  auto figure = [&](const char* name) { return std::atof(out.substr(out.find(name) + std::strlen(name)).c_str()); };
  const double rawSeconds = figure("raw ");
  const double bytes = static_cast<double>(pictures) * kPictureBytes;
  const double messageRate = kMessages / figure("messages ");
  const double pictureRate = bytes / figure("pictures ") / 1e6;
  const double rawRate = bytes / rawSeconds / 1e6;
  const double logCost = LogCostMicroseconds();
  std::printf("raw stream, 64 KB frames:            %8.1f MB/s\n", rawRate);
  std::printf("pictures through hub and unit:       %8.1f MB/s (%d pictures of 64 KB)\n", pictureRate, pictures);
  std::printf("chat messages through hub and unit:  %8.0f messages/s\n", messageRate);
  std::printf("log line per message:                %8.2f us\n", logCost);
  const bool pass = pictureRate >= 0.5 * rawRate;
  std::printf("target: pictures at least 50%% of the raw stream: %s (%.0f%%)\n", pass ? "pass" : "FAIL",
              100.0 * pictureRate / rawRate);
  hub.Shutdown();
  return pass ? 0 : 1;
}
