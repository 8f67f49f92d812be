// A long web chat stays fast: the web chat panel of a visitor's window gets 1,000 and 10,000
// messages of the visitor appended to its display as they arrive (text, text with emotions, and
// one picture in 50, already fetched). Reported: the cost per message at 1,000 and at 10,000, the
// growth from 1,000 to 10,000 as the median of interleaved rounds with its 95% interval (target:
// at most 12x for 10x the messages), and the memory per message at 10,000 (resident pages and
// heap in use). Exits non-zero when the target is missed.
//
// Run: bench_web_chat
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/interleaved_ratio.h"
#include "dui_testing/UiDriver.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "session/CZTClient.h"
#include "testing/app_folder.h"
#include "testing/support.h"
#include "testing/test_bmp.h"
#include "ui/chat/CZTSupportChatWithWebUI.h"
#include "ui/shell/CZTWindowImplBase.h"
#include "ui/webchat/CZTShowRichEditUI.h"
#include "ui/webchat/ZTEmotionItem.h"

namespace {

using dui_testing::UiDriver;
using foundation_test::AppFile;

// Ten times the messages may cost at most twelve times the time, so 12 leaves a fifth above
// straight proportion for noise. An append whose cost grew with the messages already shown would
// head towards 100x and miss by far.
constexpr int kFew = 1000;
constexpr int kMany = 10000;
constexpr double kGrowthTarget = 12.0;

struct NoOwner : CZTSupportChatWithWebUICallback {
  void SendChatText(const std::wstring&, const std::wstring&, const std::wstring&) override {}
  void ShowChatFrame(bool) override {}
  void FocusChatWindow() override {}
  bool HasTicket() override { return false; }
  void StartTicketCreation() override {}
  void DownloadFile(const std::wstring&, const std::wstring&, int) override {}
  void UploadPicture(std::wstring&, std::wstring&, std::wstring&) override {}
};

// A window that holds one panel.
class Host : public CZTWindowImplBase {
 public:
  Host() : CZTWindowImplBase(false) {}
  // Null until OnInitWindow has run; Conversation tests it to learn whether the window was really
  // made.
  CZTSupportChatWithWebUI* panel = nullptr;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"BenchWebChatHost"; }
  // The skin is given as the XML itself, and the name "host" must match the one OnInitWindow looks
  // up.
  DuiLib::CDuiString GetSkinFile() override { return L"<Window size=\"800,600\"><VerticalLayout name=\"host\"/></Window>"; }
  void OnInitWindow() override {
    // The panel gets the addresses of m_profile and m_owner, which is why both are members of the
    // window and not locals here.
    panel = new CZTSupportChatWithWebUI(nullptr, L"v1001", L"客服", L"访客", &m_profile, &m_owner);
    static_cast<DuiLib::CContainerUI*>(FindControl(L"host"))->Add(panel);
    panel->Init(m_hWnd, 0, &m_PaintManager);
  }

 private:
  CZTClient m_profile;
  NoOwner m_owner;
};

// Filled by Prepare from the first emotion of the list; Message needs it, so no conversation may
// be made before that.
std::wstring g_smile;

// The text depends on the index alone, so a long conversation begins with exactly the messages of
// a short one. The picture test comes first: 49 also satisfies i % 3 == 1 but gives a picture,
// which makes 20 pictures in 1,000 messages and 200 in 10,000. The file name shot.bmp is the one
// Prepare writes to the download folder.
std::wstring Message(int i) {
  if (i % 50 == 49) return L"<img src=\"http://pictures.invalid/p/shot.bmp\" />";
  if (i % 3 == 1) return L"第" + std::to_wstring(i) + L"条 " + g_smile + L" 好的" + g_smile;
  return L"visitor message number " + std::to_wstring(i) + L", with <b>markup</b> shown as text";
}

// A fresh window with n messages in its panel's display.
struct Conversation {
  std::unique_ptr<Host> host = std::make_unique<Host>();
  explicit Conversation(int n) {
    host->CreateWithStyle(nullptr, L"chat");
    if (!host->panel || !host->panel->GetDisplay()) {
      std::fprintf(stderr, "the web chat panel could not be made\n");
      std::exit(2);
    }
    // Each message is 1/86400 later than the one before, a second as a fraction of a day. The last
    // of 10,000 adds less than 0.116, so the whole part of the time never changes.
    for (int i = 0; i < n; ++i) host->panel->ShowMessage(L"访客", Message(i), 46384.5 + i / 86400.0, true);
  }
  // The body runs before the host member is freed, so messages still queued for the window are
  // pumped while its object exists.
  ~Conversation() {
    if (IsWindow(host->GetHWND())) DestroyWindow(host->GetHWND());
    UiDriver::Pump();
  }
};

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The 6 skips "VmRSS:", and atol passes over the blanks before the number of kilobytes.
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

bool Prepare() {
  std::filesystem::create_directories(AppFile("skin"));
  std::filesystem::create_directories(AppFile("log"));
  if (!testing_support::InstallPrograms(AppFile(""), {"skin/skin.zip"})) return false;
  SetModuleFolderForTest(L"C:\\app\\");
  DuiLib::CResourceStore::Instance().Reset();
  CZTLog::GetInstance().Start(L"C:\\app\\log\\", false);
  CZTConfig::GetInstance().Load();
  CZTLanguage::GetInstance().LoadLanguage(L"None");
  LoadEmotionList();
  const ZTEmotionItem& smile = *EmotionList().Items().at(0);
  g_smile = smile.value;
  std::filesystem::create_directories(AppFile("emotion"));
  std::filesystem::create_directories(AppFile("UserData/Download"));
  std::string icon(smile.icon.begin(), smile.icon.end());
  return testing_support::WriteFile(AppFile("emotion/" + icon), testing_support::TestBmp(24, 24)) &&
         testing_support::WriteFile(AppFile("UserData/Download/shot.bmp"), testing_support::TestBmp(120, 80));
}

}  // namespace

int main() {
  testing_support::TempRoot root;
  if (!Prepare()) {
    std::fprintf(stderr, "the program folder could not be prepared\n");
    return 2;
  }
  UiDriver::UseVirtualClock();
  std::printf("Messages appended to the web chat panel's display (target: at most %.0fx for 10x the messages):\n",
              kGrowthTarget);
  // Each timed run makes the window, fills it and destroys it, so the per-message figures contain
  // that fixed cost too.
  const double fewSeconds = bench::FastestRun([] { Conversation c(kFew); }, 3);
  const bench::RatioFigure f = bench::MeasureRatio([] { Conversation c(kMany); }, [] { Conversation c(kFew); },
                                                   kGrowthTarget, true, 7);
  std::printf("  %8.2f us a message at %d, %8.2f us at %d: %5.2fx for 10x the messages (95%% interval %.2f-%.2f) %s\n",
              fewSeconds * 1e6 / kFew, kFew, f.subjectSeconds * 1e6 / kMany, kMany, f.median, f.low, f.high,
              f.verdictText());

  // Gives the heap freed by the timed runs back to the system. Otherwise the kept conversation
  // would fill pages that already count as resident, and its growth would look too small.
  malloc_trim(0);
  const long residentBefore = ResidentKb();
  const size_t heapBefore = mallinfo2().uordblks;
  {
    // Stays alive to the end of the block, so both figures are taken while the window and its
    // messages exist.
    Conversation kept(kMany);
    const long resident = ResidentKb() - residentBefore;
    const size_t heap = mallinfo2().uordblks - heapBefore;
    std::printf("  memory per message at %d: %.0f bytes resident, %.0f bytes of heap in use\n", kMany,
                resident * 1024.0 / kMany, static_cast<double>(heap) / kMany);
  }
  return f.verdict == bench::RatioFigure::kMissed ? 1 : 0;
}
