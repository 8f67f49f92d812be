// A day of work: many ordinary customer sessions against one hub with the program's own chat
// windows, as agentdesk runs them: the agent signed in to the web API (its stand-in webapisvc)
// and to a CRM (a second webapisvc), so that every session also creates its service session on
// the web API and its CRM client, and ends with the after-service window, which the agent closes.
// Each customer is the customer's program (customersim) in a process of its own, through the
// tunnel service: a chat line with a picture the agent asks for, a second line, then the end of
// the service or a plain disconnect; up to five customers at once.
// Every 50 sessions, with none running, it samples what the process holds: resident memory, the
// heap in use (and SQLite's part of it), live windows, threads, open descriptors and the files of
// the runtime folder.
//
// Run: bench_soak [SESSIONS]   (default 1000; 100 for a quick run, the least it takes)
// It prints the samples, the growth per session after the first 100 (after the first 50 in a run
// of fewer than 200) and the targets (at most 64 bytes of heap outside SQLite's page caches, which
// fill up to their bound as the chat record grows, and no window, thread, descriptor or runtime
// file per session) with pass or fail, the classes of the windows that were left, and
// the count of the log lines a day of work should not repeat; it exits 0 when every target is
// met.
#include <dirent.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/CZTConfig.h"
#include "foundation/CZTExtension.h"
#include "foundation/CZTLanguage.h"
#include "foundation/encoding_helpers.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "dui/UIResource.h"
#include "platform/base/utf.h"
#include "platform/win32/standin/window_census.h"
#include "session/CZTSaveUserInfoDlgCallback.h"
#include "session/CZTSupportContainer.h"
#include "testing/WebApiServer.h"
#include "testing/support.h"
#include "testing/tunnel_service.h"
#include "ui/chat/CZTChatWindowsUI.h"
#include "ui/chat/CZTSessionWindowsUI.h"
#include "webapi/CZTInteractToWeb.h"

// The heap in use, counted at every allocation and release of the process: the allocator's own
// figures move with what its per-thread caches happen to hold.
namespace {
std::atomic<long> g_heapInUse{0};
}  // namespace

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) noexcept {
  void* block = __libc_malloc(size);
  if (block) g_heapInUse += static_cast<long>(malloc_usable_size(block));
  return block;
}
void* calloc(size_t count, size_t size) noexcept {
  void* block = __libc_calloc(count, size);
  if (block) g_heapInUse += static_cast<long>(malloc_usable_size(block));
  return block;
}
void* realloc(void* block, size_t size) noexcept {
  const long before = block ? static_cast<long>(malloc_usable_size(block)) : 0;
  void* moved = __libc_realloc(block, size);
  if (moved) {
    g_heapInUse += static_cast<long>(malloc_usable_size(moved)) - before;
  } else if (block && size == 0) {
    g_heapInUse -= before;
  }
  return moved;
}
void free(void* block) noexcept {
  if (block) g_heapInUse -= static_cast<long>(malloc_usable_size(block));
  __libc_free(block);
}
void* memalign(size_t alignment, size_t size) noexcept {
  void* block = __libc_memalign(alignment, size);
  if (block) g_heapInUse += static_cast<long>(malloc_usable_size(block));
  return block;
}
void* aligned_alloc(size_t alignment, size_t size) noexcept { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
  void* block = memalign(alignment, size);
  if (!block) return ENOMEM;
  *out = block;
  return 0;
}
}

namespace {

namespace ts = testing_support;
using namespace std::chrono_literals;

const std::string kAgent = "f00000001";
constexpr int kAtOnce = 5;
constexpr int kSampleEvery = 50;
constexpr int kSettled = 100;  // growth is counted from here on: caches and pools have filled
constexpr int kQuickSettled = 50;  // the same for a quick run of fewer than twice kSettled
constexpr double kHeapBytesPerSession = 64;

struct Sample {
  int sessions = 0;
  double seconds = 0;
  long rssKb = 0;
  long heapBytes = 0;
  long sqliteBytes = 0;  // of the heap, what SQLite holds: mostly its page caches
  long windows = 0;
  long threads = 0;
  long descriptors = 0;
  long runtimeFiles = 0;
};

long CountEntries(const std::string& folder) {
  long count = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

// Plain calls: what the measuring allocates is freed before the heap is read.
long CountFilesBelow(const std::string& folder) {
  long count = 0;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat facts {};
    if (lstat((folder + "/" + name).c_str(), &facts) != 0) continue;
    count += S_ISDIR(facts.st_mode) ? CountFilesBelow(folder + "/" + name) : 1;
  }
  closedir(dir);
  return count;
}

long ResidentKb() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

Sample Take(int sessions, std::chrono::steady_clock::time_point start) {
  Sample s;
  s.sessions = sessions;
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  s.rssKb = ResidentKb();
  s.heapBytes = g_heapInUse.load();
  s.sqliteBytes = static_cast<long>(sqlite3_memory_used());
  s.windows = static_cast<long>(win32::census::LiveWindows().size());
  s.threads = CountEntries("/proc/self/task");
  s.descriptors = CountEntries("/proc/self/fd");
  const char* runtime = std::getenv("AGENTDESK_RUNTIME_DIR");
  s.runtimeFiles = runtime ? CountFilesBelow(runtime) : 0;
  return s;
}

// Live windows by class, to name what a session left behind.
std::map<std::wstring, long> WindowsByClass() {
  std::map<std::wstring, long> classes;
  for (const auto& window : win32::census::LiveWindows()) ++classes[window.className];
  return classes;
}

// How often each text appears in the program's log files.
std::vector<long> CountInLogs(const std::string& app, const std::vector<std::wstring>& texts) {
  std::vector<long> counts(texts.size(), 0);
  DIR* folder = opendir((app + "/log").c_str());
  if (!folder) return counts;
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    const std::wstring log = utf::WideFromUtf16Le(ts::ReadFile(app + "/log/" + entry->d_name), utf::Surrogates::kKeep);
    for (size_t i = 0; i < texts.size(); ++i) {
      for (size_t at = log.find(texts[i]); at != std::wstring::npos; at = log.find(texts[i], at + texts[i].size()))
        ++counts[i];
    }
  }
  closedir(folder);
  return counts;
}

// The program's dialogs; the agent closes each session's after-service window as it shows, which
// lets its unit go.
class AgentDialogs : public CZTChatWindowsUI {
 public:
  CZTSaveUserInfoDlgInterface* CreateSaveUserInfoDialog(CZTSaveUserInfoDlgCallback* owner, const CZTClient& ownProfile,
                                                        const CZTClient& peerProfile, ZTConnectUserInfo& info,
                                                        const bool (&flags)[3], const std::wstring& pwkInfo,
                                                        const std::wstring& ticketId, HWND parent) override {
    CZTSaveUserInfoDlgInterface* dialog =
        CZTChatWindowsUI::CreateSaveUserInfoDialog(owner, ownProfile, peerProfile, info, flags, pwkInfo, ticketId, parent);
    if (dialog) m_shown.push_back(dialog);
    return dialog;
  }
  // Closed on the next round of the loop, before their unit can end them; the unit deletes each
  // at its final message.
  void CloseShown() {
    std::vector<CZTSaveUserInfoDlgInterface*> shown;
    shown.swap(m_shown);
    for (CZTSaveUserInfoDlgInterface* dialog : shown) dialog->Close();
  }

 private:
  std::vector<CZTSaveUserInfoDlgInterface*> m_shown;
};

AgentDialogs* g_dialogs = nullptr;

void Dispatch() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (g_dialogs) g_dialogs->CloseShown();
}

bool Pump(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  return ts::WaitFor(
      [&] {
        Dispatch();
        return cond();
      },
      timeout, 1ms);
}

// The customer's steps; every other session ends with a plain disconnect instead of the end of
// the service.
std::string Script(const std::string& picture, int session) {
  return "open " + kAgent + " 7\n"
         "wait connected\n"
         "say-picture " + picture + " hello, session " + std::to_string(session) + ", here is a screenshot\n"
         "wait ask_chat_image\n"
         "say thank you, that was all\n" +
         std::string(session % 2 ? "disconnect\n" : "end-service\n") + "wait-closed\n";
}

struct Customer {
  int session = 0;
  std::string output;
  std::unique_ptr<ts::ChildProcess> process;
};

}  // namespace

int main(int argc, char** argv) {
  const int sessions = argc > 1 ? std::max(2 * kSampleEvery, std::atoi(argv[1])) : 1000;
  const int settled = sessions >= 2 * kSettled ? kSettled : kQuickSettled;

  ts::TempRoot root;
  const std::string app = root.path() + "/app";
  std::filesystem::create_directories(app + "/skin");
  if (!ts::InstallPrograms(app, {"natlink.so", "Pellium.so", "skin/skin.zip"}) || chdir(app.c_str()) != 0) {
    std::fprintf(stderr, "bench_soak: the programs are not built\n");
    return 2;
  }
  SetModuleFolderForTest(L"C:\\app\\");
  if (!CZTExtension::GetInstance().Load()) return 2;
  DuiLib::CResourceStore::Instance().Reset();
  CZTLanguage::GetInstance().LoadLanguage(L"None");
  CZTConfig::GetInstance().SetUniqueId(Utf8ToWide(kAgent));
  const std::string picture = app + "/screenshot.png";
  std::string bytes(20000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + 7);
  ts::WriteFile(picture, bytes);

  ts::TunnelService tunnel;
  if (!tunnel.Start()) return 2;
  setenv("NATLINK_SERVICE", tunnel.address().c_str(), 1);
  // The web API answers what a session asks of it; the CRM takes the contacts a session posts.
  const std::string api = "/vmt2016/ztapi/";
  ts::WebApiServer web(root.path() + "/web");
  ts::WebApiServer crm(root.path() + "/crm");
  if (!web.Start(ts::ReplyTableScenario(api, {{"CreateSession_v3_6_1.php", "APIResult;00;S-77;2026-12-27 01:00:00;"},
                                              {"GetClientInfo_v4_0.php", "APIResult;00;c1;c2;c3;"},
                                              {"GetProblemTypeInfo_v3_5.php", "APIResult;00;types;1:TmV0:0;"},
                                              {"getrand_qzx.php", "APIResult;00;PP-SECRET;127.0.0.1;8080;"},
                                              {"getrand.php", "APIResult;R77;"}})) ||
      !crm.Start(R"({"default":"{\"code\":0,\"msg\":\"ok\"}"})")) {
    std::fprintf(stderr, "bench_soak: the web API stand-ins do not start\n");
    return 2;
  }
  CZTConfig::GetInstance().SetApiServer(L"");

  // As the program puts them together: the chat windows, message boxes and dialogs of the
  // sessions, the hub that hands them out.
  CZTSessionWindowsUI windows;
  AgentDialogs dialogs;
  g_dialogs = &dialogs;
  CZTSupportContainer hub;
  hub.SetSupportDialogs(&dialogs);
  windows.SetHub(&hub);
  hub.SetSessionWindows(&windows);
  hub.SetBuiltInApiHost(Utf8ToWide(web.host()));
  if (!hub.Start(GetModuleHandleW(nullptr)) || !Pump([&] { return hub.GetTunnelState() == 1; }, 20s)) {
    std::fprintf(stderr, "bench_soak: no tunnel login\n");
    return 2;
  }
  // The agent as the sign-in leaves it: in CRM mode, with the web client running.
  CZTClient& self = hub.GetSelf();
  self.login_name = L"alice";
  self.company_id = L"7001";
  self.client_id = Utf8ToWide(kAgent);
  self.real_name = L"Alice";
  self.m_permissions[14] = true;
  self.m_crmTexts[0] = Utf8ToWide(crm.url("/crm"));
  self.m_crmTexts[2] = L"code-1";
  CZTInteractToWeb* webClient = hub.GetVendorWebClient();
  webClient->SetCallback(&hub);
  webClient->SetUserName(self.login_name);
  if (!webClient->Start()) {
    std::fprintf(stderr, "bench_soak: the web client does not start\n");
    return 2;
  }

  std::vector<Sample> samples;
  samples.reserve(sessions / kSampleEvery + 2);
  std::vector<Customer> running;
  running.reserve(kAtOnce);
  int started = 0, ended = 0, failed = 0;
  const std::string customersim = ts::BinPath("customersim");
  auto reap = [&] {
    for (auto it = running.begin(); it != running.end();) {
      if (it->process->running()) {
        ++it;
        continue;
      }
      const int code = it->process->wait(1s);
      if (code != 0) {
        ++failed;
        std::fprintf(stderr, "session %d: customersim ended with %d:\n%s\n", it->session, code,
                     ts::ReadFile(it->output).c_str());
      }
      std::remove(it->output.c_str());
      std::remove((it->output + ".script").c_str());
      it = running.erase(it);
      ++ended;
    }
  };
  std::map<std::wstring, long> baseWindows;
  const auto start = std::chrono::steady_clock::now();
  samples.push_back(Take(0, start));
  std::printf("%9s %8s %10s %12s %12s %8s %8s %12s %14s\n", "sessions", "seconds", "RSS KB", "heap bytes", "SQLite bytes",
              "windows", "threads", "descriptors", "runtime files");
  auto print = [](const Sample& s) {
    std::printf("%9d %8.1f %10ld %12ld %12ld %8ld %8ld %12ld %14ld\n", s.sessions, s.seconds, s.rssKb, s.heapBytes,
                s.sqliteBytes, s.windows, s.threads, s.descriptors, s.runtimeFiles);
    std::fflush(stdout);
  };
  print(samples.back());
  // Runs sessions up to `until`, at most five at once, and waits until every unit is gone.
  auto runUntil = [&](int until) {
    while (ended < until) {
      if (started < until && static_cast<int>(running.size()) < kAtOnce) {
        Customer customer;
        customer.session = started++;
        customer.output = app + "/customer" + std::to_string(customer.session) + ".out";
        ts::WriteFile(customer.output + ".script", Script(picture, customer.session));
        customer.process = std::make_unique<ts::ChildProcess>();
        const std::string account = std::to_string(200000000 + customer.session);
        if (!customer.process->start(customersim, {"--account", account, "--script", customer.output + ".script"},
                                     {tunnel.environmentEntry()}, customer.output)) {
          std::fprintf(stderr, "bench_soak: customersim does not start\n");
          return false;
        }
        running.push_back(std::move(customer));
        continue;
      }
      Pump([&] {
        reap();
        return static_cast<int>(running.size()) < kAtOnce;
      }, 50ms);
    }
    if (!Pump([&] { return hub.UnitCount() == 0; }, 180s)) {
      std::fprintf(stderr, "bench_soak: %zu units still open after the sessions ended\n", hub.UnitCount());
      return false;
    }
    Pump([] { return false; }, 200ms);  // the windows' last messages
    return true;
  };
  // Batches of 50 sessions; a sample is taken between batches, with no session running and every
  // unit gone, so that it counts what the finished sessions left behind. A closed stream is held
  // for two minutes (late packets for it get a reset) and let go at the next close after that:
  // the two samples the growth is counted between wait that long before their batch's last
  // session, so that each holds only the streams of that one session.
  while (ended < sessions) {
    const int batchEnd = std::min(sessions, ended + kSampleEvery);
    const bool counted = batchEnd == settled || batchEnd == sessions;
    if (!runUntil(counted ? batchEnd - 1 : batchEnd)) return 1;
    if (counted) {
      std::printf("  (waiting %ld s for the closed streams' hold to pass)\n",
                  static_cast<long>(CZTContainer::kTimeWaitMs / 1000 + 2));
      std::fflush(stdout);
      Pump([] { return false; }, std::chrono::milliseconds(CZTContainer::kTimeWaitMs + 2000));
      if (!runUntil(batchEnd)) return 1;
    }
    // Before the sample that growth is counted from, so that both samples hold this map.
    if (ended == settled) baseWindows = WindowsByClass();
    samples.push_back(Take(ended, start));
    print(samples.back());
  }

  const Sample* base = nullptr;
  for (const Sample& s : samples) {
    if (s.sessions == settled) base = &s;
  }
  const Sample& last = samples.back();
  const double count = last.sessions - base->sessions;
  auto per = [&](long Sample::*field) { return static_cast<double>(last.*field - base->*field) / count; };
  std::printf("sessions: %d, failed: %d\n", ended, failed);
  std::printf("growth per session after the first %d:\n", settled);
  std::printf("  RSS           %10.1f bytes\n", per(&Sample::rssKb) * 1024);
  // SQLite's page caches fill as the chat record grows, up to their bound (cache_size, 2 MB a
  // connection by default) and no further: the target is for the rest of the heap.
  const double heapOutsideSqlite = per(&Sample::heapBytes) - per(&Sample::sqliteBytes);
  std::printf("  heap in use   %10.1f bytes\n", per(&Sample::heapBytes));
  std::printf("    SQLite      %10.1f bytes   (page caches, bounded by their cache size)\n", per(&Sample::sqliteBytes));
  std::printf("    the rest    %10.1f bytes   target at most %.0f\n", heapOutsideSqlite, kHeapBytesPerSession);
  std::printf("  windows       %10.3f         target none\n", per(&Sample::windows));
  std::printf("  threads       %10.3f         target none\n", per(&Sample::threads));
  std::printf("  descriptors   %10.3f         target none\n", per(&Sample::descriptors));
  std::printf("  runtime files %10.3f         target none\n", per(&Sample::runtimeFiles));
  const bool pass = heapOutsideSqlite <= kHeapBytesPerSession && last.windows <= base->windows &&
                    last.threads <= base->threads && last.descriptors <= base->descriptors &&
                    last.runtimeFiles <= base->runtimeFiles && failed == 0;
  for (const auto& [className, count] : WindowsByClass()) {
    const long before = baseWindows.count(className) ? baseWindows[className] : 0;
    if (count > before)
      std::printf("  windows left: %ld of class \"%s\"\n", count - before, WideToUtf8(className).c_str());
  }
  // Lines that, once per session, would fill the log in a day: each should be said once at most.
  const std::vector<std::wstring> repeated = {L"ConnectionStatus is full", L"crm 域名解析失败"};
  const std::vector<long> counts = CountInLogs(app, repeated);
  for (size_t i = 0; i < repeated.size(); ++i)
    std::printf("log lines \"%s\": %ld in %d sessions\n", WideToUtf8(repeated[i]).c_str(), counts[i], ended);
  std::printf("target: %s\n", pass ? "pass" : "FAIL");
  hub.Shutdown();
  g_dialogs = nullptr;
  return pass ? 0 : 1;
}
