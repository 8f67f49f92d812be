// The real cloudcourier against the storage stand-in, driven as agentdesk drives it: requests
// and cancels as WM_COPYDATA from this process, replies to a window of this process.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cloudcourier/CourierRecords.h"
#include "cloudcourier/CourierSettings.h"
#include "foundation/registry_helpers.h"
#include "testing/OssServer.h"
#include "testing/support.h"
#include "windows.h"

namespace {

using namespace std::chrono_literals;

// The test server is started with this id and secret, and SetUp writes the same two texts to the
// registry as wide literals. Both places must change together, or the two sides no longer share a
// key pair.
constexpr const char* kKeyId = "LTAIcourierkey01";
constexpr const char* kSecret = "courier-secret-courier-secret1";
constexpr const char* kBucket = "files";
// Spelled as bytes because a reply's status text is in the system code page, while the literals of
// this source are used as UTF-8.
const std::string kUploadSucceededGbk = "\xC9\xCF\xB4\xAB\xB3\xC9\xB9\xA6";
const std::string kDownloadSucceededGbk = "\xCF\xC2\xD4\xD8\xB3\xC9\xB9\xA6";

// One received message. kind and size come from the COPYDATASTRUCT itself; the record stays zeroed
// when the message is shorter than a reply.
struct Reply {
  ULONG_PTR kind = 0;
  DWORD size = 0;
  ZTCourierReply record{};
  // Read from the raw bytes at offset 1172, so the check does not depend on how the struct names
  // or places its last field.
  int32_t flagAt1172 = 0;
  std::string status() const { return FieldText(record.statusText); }
  bool final() const { return kind == COPYDATA_COURIER_SUCCEEDED || kind == COPYDATA_COURIER_FAILED; }
};

// A window on a thread of its own that keeps every reply; it can hold the courier's worker
// inside the first progress reply until released.
class ReplyWindow {
 public:
  // Returns only when the window exists. From then on m_window does not change, so hwnd() and
  // handle32() read it without the lock.
  ReplyWindow() {
    m_thread = std::thread([this] { Run(); });
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return m_created; });
  }
  ~ReplyWindow() {
    // Must come first: a window thread still held in OnCopyData would never get to WM_CLOSE, and
    // join() would wait forever. The close then destroys the window, WM_DESTROY posts the quit
    // message, and Run's loop ends.
    Release();
    PostMessageW(m_window, WM_CLOSE, 0, 0);
    m_thread.join();
  }
  HWND hwnd() const { return m_window; }
  uint32_t handle32() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_window)); }

  // Has to be called before the job is sent, or its first progress reply may pass unheld.
  void HoldFirstProgress() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_holdArmed = true;
  }
  bool WaitUntilHeld() {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, 20s, [this] { return m_holding; });
  }
  void Release() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_holdArmed = false;
    // Never set back, so a window can hold a reply only once; a hold armed after this would end at
    // once.
    m_released = true;
    m_changed.notify_all();
  }

  // Gives a copy, so a test can walk through it while the window thread goes on adding replies.
  std::vector<Reply> Replies() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_replies;
  }
  std::vector<Reply> RepliesOf(int32_t id) {
    std::vector<Reply> out;
    for (const Reply& r : Replies()) {
      if (r.record.transferId == id) out.push_back(r);
    }
    return out;
  }
  // The final reply of a transfer; fails the test when none comes.
  Reply WaitForFinal(int32_t id) {
    // Replies are kept, so a final reply that came before this call is found at once. With two
    // finals for one id the earlier one is returned, which is why tests use a new id for each job
    // they wait for. After a timeout the result has kind 0, which is no courier reply.
    std::unique_lock<std::mutex> lock(m_lock);
    Reply found;
    bool ok = m_changed.wait_for(lock, 30s, [&] {
      for (const Reply& r : m_replies) {
        if (r.record.transferId == id && r.final()) {
          found = r;
          return true;
        }
      }
      return false;
    });
    EXPECT_TRUE(ok) << "no final reply for transfer " << id;
    return found;
  }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ReplyWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // self is null for the messages CreateWindowExW sends before Run stores the pointer; those go
    // to the default handling.
    if (message == WM_COPYDATA && self) return self->OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
  }

  LRESULT OnCopyData(const COPYDATASTRUCT* data) {
    Reply reply;
    reply.kind = data->dwData;
    reply.size = data->cbData;
    if (data->cbData >= sizeof(ZTCourierReply)) {
      // The sender's bytes are valid only while the message is being handled, so they are copied
      // here.
      std::memcpy(&reply.record, data->lpData, sizeof reply.record);
      std::memcpy(&reply.flagAt1172, static_cast<const char*>(data->lpData) + 1172, 4);
    }
    std::unique_lock<std::mutex> lock(m_lock);
    // Stored before any holding, so a test can already see the reply that the courier is being
    // held in.
    m_replies.push_back(reply);
    m_changed.notify_all();
    if (reply.kind == COPYDATA_COURIER_PROGRESS && m_holdArmed) {
      m_holdArmed = false;
      m_holding = true;
      m_changed.notify_all();
      // The sender stays inside its SendMessage call until this function returns, and that is what
      // stops the courier's worker. Waiting gives up the lock, so the test thread can still read
      // the replies and call Release.
      m_changed.wait(lock, [this] { return m_released; });
    }
    return 1;
  }

  void Run() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &ReplyWindow::Proc;
    windowClass.lpszClassName = L"CourierTestReplies";
    RegisterClassExW(&windowClass);
    HWND window = CreateWindowExW(0, L"CourierTestReplies", L"replies", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    {
      // The handle is published only after the user data is set, so a job sent by a test cannot be
      // answered before Proc can find its object.
      std::lock_guard<std::mutex> guard(m_lock);
      m_window = window;
      m_created = true;
      m_changed.notify_all();
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  }

  // Started in the constructor's body, when the members below are already built, and joined in the
  // destructor before they go away.
  std::thread m_thread;
  std::mutex m_lock;
  std::condition_variable m_changed;
  HWND m_window = nullptr;
  bool m_created = false;
  // The hold runs from armed, set by the test, to holding, set by the window thread at the first
  // progress reply, to released, set by the test. All three change under m_lock, and the waits
  // watch them through m_changed.
  bool m_holdArmed = false;
  bool m_holding = false;
  bool m_released = false;
  std::vector<Reply> m_replies;
};

// The same seed gives the same bytes in every run, so a failure can be repeated.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Runs a real courier process in a temporary root that serves as its drive C: "C:\files\small.txt"
// in a job is files/small.txt under m_root. SetUp prepares folders, registry and server, and each
// test then calls StartCourier itself.
class CourierProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log folder has to be made here because the courier does not create it and would drop its
    // log lines.
    for (const char* folder : {"agentdesk/log", "files", "recv", "outside"}) {
      std::filesystem::create_directories(m_root.file(folder));
    }
    ASSERT_TRUE(testing_support::InstallPrograms(m_root.file("agentdesk/ZTOSS"), {"cloudcourier"}));
    const std::pair<const wchar_t*, const wchar_t*> settings[] = {
        {L"KeyId", L"LTAIcourierkey01"},
        {L"KeySecret", L"courier-secret-courier-secret1"},
        {L"ReceiveFolder", L"C:\\recv\\"},
        {L"StallTimeoutSeconds", L"1"},
    };
    // The courier reads its settings once at start, so they have to be in place before
    // StartCourier.
    for (const auto& [name, value] : settings) {
      ASSERT_TRUE(RegWriteValue(HKEY_LOCAL_MACHINE, CourierSettings::kKeyPath, name, value));
    }
    ASSERT_TRUE(m_server.Start());
  }

  void TearDown() override {
    if (HasFailure()) std::fprintf(stderr, "cloudcourier's output:\n%s\n", testing_support::ReadFile(m_root.file("courier.out")).c_str());
  }

  void StartCourier() {
    ASSERT_TRUE(m_courier.start(m_root.file("agentdesk/ZTOSS/cloudcourier"), {}, {}, m_root.file("courier.out")));
    // The window is the sign that the courier can take messages, and the condition keeps its
    // handle in m_window for Send.
    ASSERT_TRUE(testing_support::WaitFor(
        [this] { return (m_window = FindWindowW(L"DuiCloudcourierDlg", nullptr)) != nullptr; }, 10s));
  }

  ZTCourierRequest Request(uint8_t direction, int32_t id, const std::string& key, const std::string& path,
                           int32_t flag = 0) {
    ZTCourierRequest r;
    // The key pair stays empty in these requests, so a transfer that succeeds has used the pair
    // from the registry.
    std::memset(&r, 0, sizeof r);
    r.direction = direction;
    r.progressFlag = flag;
    r.transferId = id;
    r.replyWindow = m_replies.handle32();
    SetFieldText(r.bucket, kBucket);
    SetFieldText(r.objectKey, key);
    SetFieldText(r.endpoint, m_server.endpoint());
    // Takes the part behind the last slash: "Visitor/Report.BIN" has it at 7, so the name starts
    // at 8. Without a slash, npos + 1 wraps to 0 and the whole key is the name.
    SetFieldText(r.fileName, key.substr(key.rfind('/') + 1));
    SetFieldText(r.objectUrl, "https://files.example.test/" + key);
    SetFieldText(r.localPath, path);
    return r;
  }

  // The result is the courier's immediate answer, 1 for taken and 0 for refused. How a taken job
  // ended is known only from its final reply.
  LRESULT Send(ULONG_PTR kind, const void* bytes, DWORD size, HWND sender) {
    COPYDATASTRUCT data{kind, size, const_cast<void*>(bytes)};
    return SendMessageW(m_window, WM_COPYDATA, reinterpret_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&data));
  }
  LRESULT SendJob(const ZTCourierRequest& r) { return Send(COPYDATA_COURIER_REQUEST, &r, sizeof r, m_replies.hwnd()); }
  LRESULT SendCancel(int32_t id) {
    ZTCourierCancel cancel{static_cast<int32_t>(m_replies.handle32()), id};
    return Send(COPYDATA_COURIER_CANCEL, &cancel, sizeof cancel, nullptr);
  }

  std::string Log() {
    std::string text;
    // Reads every file in the folder because log names carry the date, and a run past midnight
    // leaves two.
    for (const auto& entry : std::filesystem::directory_iterator(m_root.file("agentdesk/log"))) {
      text += testing_support::ReadFile(entry.path().string());
    }
    return text;
  }

  // The log line of a job is written after its reply has gone out.
  bool LogHas(const std::string& text) {
    return testing_support::WaitFor([&] { return Log().find(text) != std::string::npos; }, 10s);
  }

  testing_support::TempRoot m_root;
  testing_support::OssServer m_server{m_root.file("ossvc"), kKeyId, kSecret};
  ReplyWindow m_replies;
  testing_support::ChildProcess m_courier;
  HWND m_window = nullptr;
};

TEST_F(CourierProgramTest, AnUploadReportsRisingProgressThenSuccess) {
  StartCourier();
  const std::string bytes = RandomBytes(3 * 1024 * 1024 + 11, 1);
  // A path beyond ASCII: UTF-8 for the file, the system code page for the log.
  ASSERT_TRUE(testing_support::WriteFile(m_root.file("files/报告.bin"), bytes));
  ASSERT_EQ(SendJob(Request(1, 5, "Visitor/Report.BIN", "C:\\files\\报告.bin", kCourierWantsProgress)), 1);

  Reply final = m_replies.WaitForFinal(5);
  EXPECT_EQ(final.kind, COPYDATA_COURIER_SUCCEEDED);
  EXPECT_EQ(final.status(), kUploadSucceededGbk);
  EXPECT_EQ(testing_support::ReadFile(m_server.objectPath(kBucket, "Visitor/Report.BIN")), bytes);

  std::vector<Reply> replies = m_replies.RepliesOf(5);
  // At least one progress reply and the final one.
  ASSERT_GE(replies.size(), 2u);
  uint32_t last = 0;
  // Leaves out the last reply, which is the final one; all before it must be progress with counts
  // that never fall.
  for (size_t i = 0; i + 1 < replies.size(); ++i) {
    const Reply& r = replies[i];
    EXPECT_EQ(r.kind, COPYDATA_COURIER_PROGRESS);
    EXPECT_GE(r.record.doneBytes, last);
    EXPECT_EQ(r.record.totalBytes, bytes.size());
    EXPECT_EQ(r.status(), "");
    last = r.record.doneBytes;
  }
  // The last progress reply must already report the whole file.
  EXPECT_EQ(last, bytes.size());
  for (const Reply& r : replies) {
    // The record's 1176 bytes and the one zero byte sent behind it.
    EXPECT_EQ(r.size, 1177u);
    EXPECT_EQ(r.flagAt1172, -1);
    EXPECT_STREQ(r.record.fileName, "Report.BIN");
    EXPECT_STREQ(r.record.objectUrl, "https://files.example.test/Visitor/Report.BIN");
    EXPECT_EQ(r.record.direction, 1);
  }
  EXPECT_TRUE(LogHas("OSS PID:"));
  EXPECT_TRUE(LogHas("\xC9\xCF\xB4\xAB\xCE\xC4\xBC\xFE [C:\\files\\\xB1\xA8\xB8\xE6.bin] \xB3\xC9\xB9\xA6\n")) << Log();
  // The secret must not show up in the log, even after a job that used it.
  EXPECT_EQ(Log().find(kSecret), std::string::npos);
}

TEST_F(CourierProgramTest, ADownloadGivesTheSameBytesAndLeavesNoTemporaryFile) {
  StartCourier();
  const std::string bytes = RandomBytes(700 * 1024, 2);
  ASSERT_TRUE(m_server.StoreObject(kBucket, "tolvane/Acme/Picture.PNG", bytes));
  ASSERT_EQ(SendJob(Request(0, 6, "tolvane/Acme/Picture.PNG", "C:\\recv\\Picture.PNG")), 1);

  Reply final = m_replies.WaitForFinal(6);
  EXPECT_EQ(final.kind, COPYDATA_COURIER_SUCCEEDED);
  EXPECT_EQ(final.status(), kDownloadSucceededGbk);
  EXPECT_EQ(final.flagAt1172, 0);
  EXPECT_EQ(m_replies.RepliesOf(6).size(), 1u) << "a job without the progress flag gets only its final reply";
  EXPECT_EQ(testing_support::ReadFile(m_root.file("recv/Picture.PNG")), bytes);
  EXPECT_FALSE(std::filesystem::exists(m_root.file("recv/Picture.PNG.tmp")));
  EXPECT_TRUE(LogHas("[C:\\recv\\Picture.PNG][" + m_server.endpoint() + "/files/tolvane/Acme/Picture.PNG] ")) << Log();
}

TEST_F(CourierProgramTest, TheServiceAnswerDecidesTheReply) {
  StartCourier();
  ASSERT_TRUE(testing_support::WriteFile(m_root.file("files/small.txt"), "small file"));
  ASSERT_TRUE(m_server.StoreObject(kBucket, "there.txt", "stored"));
  // Each row sets how the server behaves and what the courier must make of it. Status 299 still
  // counts as success and 300 already as failure, in both directions.
  struct Case {
    const char* mode;
    uint8_t direction;
    const char* key;
    ULONG_PTR kind;
    std::string status;
  } cases[] = {
      {"status=299", 1, "up.txt", COPYDATA_COURIER_SUCCEEDED, kUploadSucceededGbk},
      {"status=299", 0, "there.txt", COPYDATA_COURIER_SUCCEEDED, kDownloadSucceededGbk},
      {"status=300", 1, "up.txt", COPYDATA_COURIER_FAILED, "Forced"},
      {"status=404", 1, "up.txt", COPYDATA_COURIER_FAILED, "Forced"},
      {"normal", 0, "missing.txt", COPYDATA_COURIER_FAILED, "NoSuchKey"},
      {"status=300", 0, "there.txt", COPYDATA_COURIER_FAILED, "Forced"},
      {"refuse", 1, "up.txt", COPYDATA_COURIER_FAILED, "ConnectionRefused"},
      {"stall", 0, "there.txt", COPYDATA_COURIER_FAILED, "RequestTimeout"},
  };
  int32_t id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.key);
    ASSERT_TRUE(m_server.SetMode(c.mode));
    // An earlier row downloads this file successfully; left in place, it would make the later
    // failure rows find a file they did not write.
    std::filesystem::remove(m_root.file("recv/got.txt"));
    const char* path = c.direction ? "C:\\files\\small.txt" : "C:\\recv\\got.txt";
    // Each row needs its own id, since the replies of earlier rows stay in the list.
    ASSERT_EQ(SendJob(Request(c.direction, ++id, c.key, path)), 1);
    Reply final = m_replies.WaitForFinal(id);
    EXPECT_EQ(final.kind, c.kind);
    EXPECT_EQ(final.status(), c.status);
    if (c.direction == 0 && c.kind == COPYDATA_COURIER_FAILED) {
      EXPECT_FALSE(std::filesystem::exists(m_root.file("recv/got.txt"))) << "an error page became the file";
      EXPECT_FALSE(std::filesystem::exists(m_root.file("recv/got.txt.tmp")));
    }
  }
  EXPECT_TRUE(LogHas("[300, Forced: "));
}

TEST_F(CourierProgramTest, JobsRunInOrderAndOnlyQueuedOnesCanBeCancelled) {
  StartCourier();
  ASSERT_TRUE(testing_support::WriteFile(m_root.file("files/big.bin"), RandomBytes(2 * 1024 * 1024, 3)));
  ASSERT_TRUE(testing_support::WriteFile(m_root.file("files/small.txt"), "small"));
  m_replies.HoldFirstProgress();
  ASSERT_EQ(SendJob(Request(1, 1, "big.bin", "C:\\files\\big.bin", kCourierWantsProgress)), 1);
  // From here the worker is stuck in job 1, so the jobs sent next are sure to be still queued when
  // the cancels arrive.
  ASSERT_TRUE(m_replies.WaitUntilHeld());

  // Job 1 runs (held inside its first progress reply); these wait behind it.
  ASSERT_EQ(SendJob(Request(1, 2, "two.txt", "C:\\files\\small.txt")), 1);
  ASSERT_EQ(SendJob(Request(1, 3, "three-first.txt", "C:\\files\\small.txt")), 1);
  ASSERT_EQ(SendJob(Request(1, 3, "three-second.txt", "C:\\files\\small.txt")), 1);
  ASSERT_EQ(SendJob(Request(1, 4, "four.txt", "C:\\files\\small.txt")), 1);
  EXPECT_EQ(SendCancel(2), 1);
  EXPECT_EQ(SendCancel(3), 1);   // only the first of the two
  EXPECT_EQ(SendCancel(1), 1);   // running: goes on
  EXPECT_EQ(SendCancel(99), 1);  // unknown: nothing
  m_replies.Release();

  // Job 4 is the last in the queue, so its final reply means that the others have finished or were
  // removed.
  Reply last = m_replies.WaitForFinal(4);
  EXPECT_EQ(last.kind, COPYDATA_COURIER_SUCCEEDED);
  std::vector<int32_t> finals;
  for (const Reply& r : m_replies.Replies()) {
    if (r.final()) finals.push_back(r.record.transferId);
  }
  // Job 1 went on despite its cancel, 2 is gone, and of the two jobs numbered 3 one was left.
  EXPECT_EQ(finals, (std::vector<int32_t>{1, 3, 4}));
  EXPECT_TRUE(m_replies.RepliesOf(2).empty());
  EXPECT_FALSE(std::filesystem::exists(m_server.objectPath(kBucket, "three-first.txt")));
  EXPECT_TRUE(std::filesystem::exists(m_server.objectPath(kBucket, "three-second.txt")));
  EXPECT_FALSE(std::filesystem::exists(m_server.objectPath(kBucket, "two.txt")));
}

TEST_F(CourierProgramTest, BadJobsAreRefusedAndTheCourierGoesOn) {
  StartCourier();
  ASSERT_TRUE(testing_support::WriteFile(m_root.file("files/small.txt"), "small"));
  ASSERT_TRUE(m_server.StoreObject(kBucket, "there.txt", "stored"));

  // The requests refused on arrival all carry id 1, so one check at the end can show that none of
  // them was answered.
  ZTCourierRequest good = Request(1, 1, "k.txt", "C:\\files\\small.txt");
  std::vector<char> longer(sizeof good + 1, 0);
  std::memcpy(longer.data(), &good, sizeof good);
  EXPECT_EQ(Send(COPYDATA_COURIER_REQUEST, &good, 100, m_replies.hwnd()), 0);
  EXPECT_EQ(Send(COPYDATA_COURIER_REQUEST, longer.data(), longer.size(), m_replies.hwnd()), 0);
  ZTCourierRequest open = good;
  // Fills the whole array, leaving no terminator inside it.
  std::memset(open.bucket, 'b', sizeof open.bucket);
  EXPECT_EQ(Send(COPYDATA_COURIER_REQUEST, &open, sizeof open, m_replies.hwnd()), 0);
  // Replies go only to the window that sent the job.
  EXPECT_EQ(Send(COPYDATA_COURIER_REQUEST, &good, sizeof good, nullptr), 0);
  ZTCourierRequest elsewhere = good;
  // Changes the lowest bit, so the handle in the record differs from that of the sending window.
  elsewhere.replyWindow ^= 1;
  EXPECT_EQ(Send(COPYDATA_COURIER_REQUEST, &elsewhere, sizeof elsewhere, m_replies.hwnd()), 0);
  ZTCourierCancel cancel{0, 1};
  EXPECT_EQ(Send(COPYDATA_COURIER_CANCEL, &cancel, 4, nullptr), 0);

  struct Case {
    uint8_t direction;
    const char* key;
    const char* path;
    // These jobs are well formed, so they are taken and fail only by their reply. The last path
    // begins with the receive folder but resolves to "c:\outside\x.txt", which is not below it.
    const char* status;
  } refused[] = {
      {1, "../escape.txt", "C:\\files\\small.txt", "InvalidObjectName"},
      {0, "a/../../there.txt", "C:\\recv\\x.txt", "InvalidObjectName"},
      {0, "there.txt", "C:\\outside\\x.txt", "AccessDenied"},
      {0, "there.txt", "C:\\recv\\..\\outside\\x.txt", "AccessDenied"},
  };
  int32_t id = 10;
  for (const Case& c : refused) {
    ASSERT_EQ(SendJob(Request(c.direction, ++id, c.key, c.path)), 1);
    Reply final = m_replies.WaitForFinal(id);
    EXPECT_EQ(final.kind, COPYDATA_COURIER_FAILED) << c.key;
    EXPECT_EQ(final.status(), c.status) << c.key;
  }
  EXPECT_FALSE(std::filesystem::exists(m_root.file("outside/x.txt")));
  EXPECT_FALSE(std::filesystem::exists(m_root.file("escape.txt")));

  // After all the refusals an ordinary download must still work.
  ASSERT_EQ(SendJob(Request(0, 20, "there.txt", "C:\\recv\\there.txt")), 1);
  EXPECT_EQ(m_replies.WaitForFinal(20).kind, COPYDATA_COURIER_SUCCEEDED);
  for (const Reply& r : m_replies.Replies()) EXPECT_NE(r.record.transferId, 1);
  EXPECT_TRUE(LogHas("refused a job: a request of 100 bytes")) << Log();
  EXPECT_TRUE(LogHas("refused a job: the bucket of a request does not end inside its field"));
  EXPECT_TRUE(LogHas("its reply window is not the window that sent it"));
  EXPECT_TRUE(LogHas("refused a cancel: a cancel of 4 bytes"));
}

TEST_CHILD_MODE(job_from_another_user) {
  // A well-formed job with a reply window of its own, sent after dropping to another user, or as
  // the same user. args: the courier's window, "other-user" or "same-user", the endpoint, the key.
  // Exits 0 when the job was taken, 1 when refused.
  HWND courier = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(args.at(0))));
  ReplyWindow replies;
  if (args.at(1) != "same-user") {
    // The group is changed first, because a process that has given up its user may no longer
    // change it. Exit code 3 keeps a failed switch apart from a refused job.
    if (setgid(65534) != 0 || setuid(65534) != 0) return 3;
  }
  ZTCourierRequest r;
  std::memset(&r, 0, sizeof r);
  r.direction = 1;
  r.transferId = 77;
  r.replyWindow = replies.handle32();
  SetFieldText(r.bucket, kBucket);
  SetFieldText(r.objectKey, args.at(3));
  SetFieldText(r.endpoint, args.at(2));
  SetFieldText(r.localPath, "C:\\files\\small.txt");
  COPYDATASTRUCT data{COPYDATA_COURIER_REQUEST, sizeof r, &r};
  LRESULT taken = SendMessageW(courier, WM_COPYDATA, reinterpret_cast<WPARAM>(replies.hwnd()), reinterpret_cast<LPARAM>(&data));
  // Ends the process at once, without the ReplyWindow destructor and its join.
  std::_Exit(taken == 1 ? 0 : 1);
}

TEST_F(CourierProgramTest, AJobFromAnotherUserIsNotTaken) {
  StartCourier();
  ASSERT_TRUE(testing_support::WriteFile(m_root.file("files/small.txt"), "small"));
  const std::string window = std::to_string(reinterpret_cast<uintptr_t>(m_window));
  // The same job from a program of the courier's own user is taken and carried out: the refusal
  // below is for the user, not for the job.
  testing_support::ChildProcess same;
  ASSERT_TRUE(same.startChild("job_from_another_user", {window, "same-user", m_server.endpoint(), "own.txt"}));
  EXPECT_EQ(same.wait(20s), 0) << "the job of the courier's own user was refused";
  EXPECT_TRUE(testing_support::WaitFor(
      [&] { return std::filesystem::exists(m_server.objectPath(kBucket, "own.txt")); }, 20s));
  testing_support::ChildProcess other;
  ASSERT_TRUE(other.startChild("job_from_another_user", {window, "other-user", m_server.endpoint(), "stolen.txt"}));
  EXPECT_EQ(other.wait(20s), 1) << "the job of another user was taken";
  // Jobs run in order, so if the other user's job had been queued, it would have run before this
  // one. Once 78 is done, the missing stolen.txt shows that it never was.
  ASSERT_EQ(SendJob(Request(1, 78, "mine.txt", "C:\\files\\small.txt")), 1);
  EXPECT_EQ(m_replies.WaitForFinal(78).kind, COPYDATA_COURIER_SUCCEEDED);
  EXPECT_TRUE(m_replies.RepliesOf(77).empty());
  EXPECT_FALSE(std::filesystem::exists(m_server.objectPath(kBucket, "stolen.txt")));
}

TEST_F(CourierProgramTest, ASecondInstanceEndsAtOnce) {
  StartCourier();
  testing_support::ChildProcess second;
  // The first courier's window already exists, so the second finds it by class name and returns 0
  // before creating anything of its own.
  ASSERT_TRUE(second.start(m_root.file("agentdesk/ZTOSS/cloudcourier"), {}));
  EXPECT_EQ(second.wait(20s), 0);
  EXPECT_TRUE(m_courier.running());
  EXPECT_TRUE(LogHas("] An Instance is Running ......"));
}

TEST_F(CourierProgramTest, ACrashWritesItsReportBesideTheProgram) {
  StartCourier();
  ASSERT_EQ(kill(m_courier.pid(), SIGSEGV), 0);
  // The exit code is 128 plus the signal number, so the crash is still visible to whoever waits
  // for the process.
  EXPECT_EQ(m_courier.wait(20s), 128 + SIGSEGV);
  EXPECT_TRUE(std::filesystem::exists(m_root.file("agentdesk/ZTOSS/ERRORLOG.TXT")));
  EXPECT_TRUE(std::filesystem::exists(m_root.file("agentdesk/ZTOSS/CRASH.DMP")));
}

}  // namespace
