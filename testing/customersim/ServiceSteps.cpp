/*
 * Gives a chat script the customer's side of service, payment, deposit and remote-view dealings.
 * The answer steps only install handlers, which reply later when the agent's request arrives, so
 * they must run before that request is handled. The other steps send a message at once or pump the
 * chat until something is seen. A remote view is relayed by a worker thread held in a single
 * process-wide bridge: remote-bridge starts it, and wait-remote-closed or EndRemoteBridge joins it
 * and closes its socket.
 */
#include "testing/customersim/ServiceSteps.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "foundation/string_helpers.h"
#include "testing/customersim/CustomerRelay.h"
#include "testing/customersim/RfbServerLink.h"
#include "transport/CZTJingleSocket.h"

namespace customersim {

namespace {

using Args = std::vector<std::string>;

// Builds a message from the command and its items, in the order given, and sends it on the chat
// stream rather than as a datagram.
bool Send(CustomerChat& chat, const std::wstring& command,
          std::initializer_list<std::pair<const wchar_t*, std::wstring>> items) {
  ZTKeyValueMessage message(command);
  for (const auto& [key, value] : items) message.Add(key, value);
  return chat.SendMessage(message);
}

// One remote view relayed to the RFB server on a thread of its own.
struct Bridge {
  // A joinable worker marks the bridge as in use, and the other fields are set up before it
  // starts. Only done is atomic, because the script's thread polls it while the worker runs; error
  // is read after the join.
  std::unique_ptr<CustomerRelay> relay;
  std::thread worker;
  std::atomic<bool> done{false};
  std::string error;
  int fd = -1;

  // Waits for the relay to finish, so a caller first makes sure that it will. The socket is closed
  // only after the join: closed earlier, its number could be given to another file while the
  // worker still used it.
  void End() {
    if (!worker.joinable()) return;
    worker.join();
    close(fd);
    std::printf("customersim: relayed %llu bytes to the server, %llu to the agent%s%s\n",
                static_cast<unsigned long long>(relay->toServer()), static_cast<unsigned long long>(relay->toAgent()),
                error.empty() ? "" : "; ", error.c_str());
    std::fflush(stdout);
  }
};

// One bridge for the whole process, so that steps and EndRemoteBridge reach the same one. A thread
// still joinable when it is destroyed at exit would terminate the program, so a started bridge has
// to be ended before that.
Bridge& TheBridge() {
  static Bridge bridge;
  return bridge;
}

bool Usage(std::string* error, const char* text) {
  *error = std::string("usage: ") + text;
  return false;
}

}  // namespace

// Ends a running relay from outside the script's steps. It does nothing when no bridge was started
// or the last one was already joined, so it may be called more than once.
void EndRemoteBridge() {
  Bridge& bridge = TheBridge();
  if (!bridge.worker.joinable()) return;
  // The server's side ends first: the relay then closes the agent's stream.
  if (!bridge.done.load()) shutdown(bridge.fd, SHUT_RDWR);
  bridge.End();
}

const std::map<std::string, ChatStep>& ServiceSteps() {
  static const std::map<std::string, ChatStep> steps = {
      {"ask-remote",
       [](CustomerChat& chat, const Args&, std::string* error) {
         // Succeeds as soon as the request is sent; the agent's reaction is left to later steps.
         return Send(chat, L"remote?", {}) || (*error = "not sent", false);
       }},
      {"answer-service",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         const std::string mode = a.size() > 1 ? a[1] : "";
         if (mode != "accept" && mode != "refuse" && mode != "fail") return Usage(error, "answer-service accept|refuse|fail");
         // The mode is captured by value, because the handler runs after this step has returned
         // and its locals are gone. Each reply repeats the id and name of the request it answers.
         chat.SetHandler(L"free_service?", [mode](CustomerChat& from, const ZTKeyValueMessage& m) {
           if (mode == "accept") Send(from, L"accept_free_service", {{L"id", m.Get(L"id")}, {L"name", m.Get(L"name")}});
           else Send(from, L"refuse_free_service", {{L"id", m.Get(L"id")}, {L"name", m.Get(L"name")}});
         });
         // Both modes other than accept give the same replies: a refusal to a free service and a
         // failure to a paid one.
         chat.SetHandler(L"pay_service?", [mode](CustomerChat& from, const ZTKeyValueMessage& m) {
           if (mode == "accept") {
             Send(from, L"pay_service_ok",
                  {{L"id", m.Get(L"id")}, {L"name", m.Get(L"name")}, {L"online_pay", L"0"},
                   {L"remain_service_charge", L"90"}});
           } else {
             Send(from, L"pay_service_fail", {{L"id", m.Get(L"id")}, {L"name", m.Get(L"name")}});
           }
         });
         return true;
       }},
      {"answer-pay",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         const std::string mode = a.size() > 1 ? a[1] : "";
         if (mode != "ok" && mode != "refuse") return Usage(error, "answer-pay ok [PRICE|-] [twice]|refuse");
         // A "-" keeps the price the agent asked for and leaves room for the next argument:
         // "answer-pay ok - twice" accepts the asked price and sends the answer two times.
         const std::wstring price = a.size() > 2 && a[2] != "-" ? Utf8ToWide(a[2]) : std::wstring();
         const int answers = a.size() > 3 && a[3] == "twice" ? 2 : 1;
         chat.SetHandler(L"ask_pay?", [mode, price, answers](CustomerChat& from, const ZTKeyValueMessage& m) {
           // The repeat applies to both kinds of answer, so one request can be met with a
           // duplicate reply.
           for (int i = 0; i < answers; ++i) {
             if (mode == "refuse") {
               Send(from, L"reply_pay_refuse", {});
             } else {
               Send(from, L"reply_pay_ok",
                    {{L"name", m.Get(L"name")}, {L"price", price.empty() ? m.Get(L"price") : price}});
             }
           }
         });
         return true;
       }},
      {"answer-deposit",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         const std::string mode = a.size() > 1 ? a[1] : "";
         if (mode != "ok" && mode != "fail") return Usage(error, "answer-deposit ok [SUM]|fail");
         const std::wstring sum = a.size() > 2 ? Utf8ToWide(a[2]) : std::wstring();
         chat.SetHandler(L"pay_deposit?", [mode, sum](CustomerChat& from, const ZTKeyValueMessage& m) {
           if (mode == "fail") {
             Send(from, L"pay_deposit_fail", {});
             return;
           }
           // Without SUM the amount asked for is sent back. The request calls it "sum", the reply
           // "sum_deposit".
           Send(from, L"pay_deposit_ok", {{L"sum_deposit", sum.empty() ? m.Get(L"sum") : sum}});
         });
         return true;
       }},
      {"answer-end",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         const std::string mode = a.size() > 1 ? a[1] : "";
         if (mode != "accept" && mode != "refuse") return Usage(error, "answer-end accept|refuse");
         chat.SetHandler(L"end_service?", [mode](CustomerChat& from, const ZTKeyValueMessage&) {
           // Any mode but accept is refuse here, as the check above let only these two through.
           Send(from, mode == "accept" ? L"accept_end_service" : L"refuse_end_service", {});
         });
         return true;
       }},
      {"end-service",
       [](CustomerChat& chat, const Args&, std::string* error) {
         return Send(chat, L"end_service", {}) || (*error = "not sent", false);
       }},
      {"remote-bridge",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         // Text that is not a number becomes 0 and is turned down with the usage, as is a port
         // above 65535.
         const int port = a.size() > 1 ? std::atoi(a[1].c_str()) : 0;
         if (port <= 0 || port > 65535) return Usage(error, "remote-bridge PORT [PASSWORD]");
         Bridge& bridge = TheBridge();
         // Starting a second worker would assign over a joinable thread, which terminates the
         // program, so the first must be ended before another begins.
         if (bridge.worker.joinable()) return *error = "a remote view is relayed already", false;
         CZTJingleSocket* stream = nullptr;
         auto open = [&] {
           for (CZTJingleSocket* view : chat.remoteViews()) {
             // With several open views the last one in the list is taken, as the loop does not
             // stop at the first.
             if (view->GetState() == kJingleStateOpen) stream = view;
           }
           return stream != nullptr;
         };
         // The server is contacted only once the agent's stream is open, so a missing stream
         // leaves no connection behind.
         if (!chat.Pump(open, std::chrono::seconds(60))) return *error = "no remote-view stream from the agent", false;
         bridge.fd = ConnectRfbServer(port, a.size() > 2 ? a[2] : std::string(), error);
         // ConnectRfbServer has already set the error. The agent's stream is closed so that it
         // does not stay open with nothing behind it.
         if (bridge.fd < 0) {
           stream->CloseAsync();
           return false;
         }
         std::printf("customersim: remote view bridged to the RFB server\n");
         std::fflush(stdout);
         // Cleared before the thread starts, since an earlier bridge leaves it true;
         // wait-remote-closed would then take the new relay for finished. Cleared afterwards, it
         // could wipe out the worker's own signal.
         bridge.done = false;
         bridge.relay = std::make_unique<CustomerRelay>(stream, bridge.fd, nullptr);
         // The reference stays valid because the bridge is a static object. done is set last,
         // after run has returned and written its error.
         bridge.worker = std::thread([&bridge] {
           bridge.relay->run(&bridge.error);
           bridge.done = true;
         });
         return true;
       }},
      {"expect-item",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         if (a.size() != 3 && a.size() != 4) return Usage(error, "expect-item COMMAND KEY [VALUE]");
         const std::wstring command = Utf8ToWide(a[1]);
         const std::wstring key = Utf8ToWide(a[2]);
         const std::wstring value = a.size() > 3 ? Utf8ToWide(a[3]) : std::wstring();
         std::wstring last;
         auto found = [&] {
           // All messages received so far are searched, those from before this step included, so
           // one message can satisfy several steps.
           for (const ZTKeyValueMessage& m : chat.received()) {
             if (m.GetCommand() != command) continue;
             // Keeps the value of the latest message with that command, so a timeout can report
             // what came instead. Without VALUE the item has to read as empty.
             last = m.Get(key);
             if (last == value) return true;
           }
           return false;
         };
         if (chat.Pump(found, std::chrono::seconds(20))) return true;
         *error = "no " + a[1] + " with " + a[2] + ":" + (a.size() > 3 ? a[3] : "") + " came (last: " +
                  WideToUtf8(last) + ")";
         return false;
       }},
      {"wait-remote-open",
       [](CustomerChat& chat, const Args&, std::string* error) {
         // Only waits for the stream and relays nothing, so it needs no RFB server.
         auto open = [&] {
           for (CZTJingleSocket* view : chat.remoteViews()) {
             if (view->GetState() == kJingleStateOpen) return true;
           }
           return false;
         };
         return chat.Pump(open, std::chrono::seconds(30)) || (*error = "no remote-view stream from the agent", false);
       }},
      {"wait-remote-gone",
       [](CustomerChat& chat, const Args&, std::string* error) {
         auto gone = [&] {
           for (CZTJingleSocket* view : chat.remoteViews()) {
             if (view->GetState() == kJingleStateOpen) return false;
           }
           // An empty list does not count as gone: at least one view must have existed, or the
           // step would pass before the agent opened any.
           return !chat.remoteViews().empty();
         };
         return chat.Pump(gone, std::chrono::seconds(30)) || (*error = "the remote-view stream stayed open", false);
       }},
      {"wait-remote-closed",
       [](CustomerChat& chat, const Args&, std::string* error) {
         Bridge& bridge = TheBridge();
         if (!bridge.worker.joinable()) return *error = "no remote view is relayed", false;
         // Waits for done instead of joining at once, so the chat is still served while the relay
         // runs and the wait has a limit.
         if (!chat.Pump([&] { return bridge.done.load(); }, std::chrono::seconds(60)))
           return *error = "the remote view stayed open", false;
         // The worker has left its relay by now, so the join is short. Afterwards the thread is no
         // longer joinable and remote-bridge may be used again.
         bridge.End();
         return true;
       }},
  };
  return steps;
}

}  // namespace customersim
