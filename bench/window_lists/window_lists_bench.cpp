// Windows with long lists stay as quick as short ones: the main window with its agent list and
// with its service-order list full, and a chat window with its transfer list full, each made
// twice, with 100 and with 1,000 rows. For each: the time of a layout pass of the whole window
// and of drawing it (the drawing backend's picture of the window), per row at 100 and at 1,000
// rows, and the growth from 100 to 1,000 rows as the median of interleaved rounds with its 95%
// interval (target: at most 12x for 10x the rows). Exits non-zero when a target is missed.
//
// Run: bench_window_lists
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include <filesystem>

#include "bench/interleaved_ratio.h"
#include "testing/mainkit/null_main_owner.h"
#include "dui_draw/CairoRenderer.h"
#include "dui_testing/UiDriver.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/file_helpers.h"
#include "session/CZTClient.h"
#include "testing/app_folder.h"
#include "testing/support.h"
#include "ui/chat/CZTChatDlg.h"
#include "ui/chat/CZTSessionWindowsUI.h"
#include "ui/chat/CZTTransferUIContainer.h"
#include "ui/main/CZTBillListUI.h"
#include "ui/main/CZTMainDlg.h"
#include "ui/main/CZTSupportListUI.h"

namespace {

using dui_testing::UiDriver;
using dui_testing::UiWindow;
using foundation_test::AppFile;

constexpr int kFewRows = 100;
constexpr int kManyRows = 1000;
constexpr double kGrowthTarget = 12.0;
bool g_allMet = true;

// The web API and the owners of the windows: nothing is sent, nothing is done.
struct NoWeb : CZTInteractToWebInterface {
  bool AddRequest(CZTInteractToWebGetData*, const ZTWebRequestSpec&) override { return true; }
  void CancelRequests(CZTInteractToWebGetData*) override {}
  std::wstring GetUserName() const override { return L"agent01"; }
  std::wstring GetVendorId() const override { return L"100200"; }
  std::wstring GetSupportId() const override { return L"5001"; }
};

using NoMainOwner = mainkit::NullMainOwner;

struct NoChatOwner : CZTChatDlgCallback {
  void OnChatDialogCreated() override {}
  void SendChatMessage(double, const std::wstring&, const std::wstring&, const std::vector<ZTChatImage>&) override {}
  void SaveRecordLine(int, double, const std::wstring&, const std::vector<ZTChatLink>&) override {}
  void SaveRecord(int, double, const std::wstring&, const std::wstring&, const std::vector<ZTChatImage>&) override {}
  void SendShake() override {}
  void ChooseFiles() override {}
  void ChooseFolder() override {}
  void SendDroppedFiles(const std::vector<std::wstring>&) override {}
  void OnTransferButton(int, int) override {}
  void OpenExtensionPage(const std::wstring&, const std::wstring&, HWND, int, int) override {}
  void SendFile(const std::wstring&) override {}
  void OnChatDialogClosed() override {}
};

// The program folder with the packed skin, as the program has it.
bool PrepareProgramFolder() {
  std::filesystem::create_directories(AppFile("skin"));
  std::filesystem::create_directories(AppFile("log"));
  if (!testing_support::InstallPrograms(AppFile(""), {"skin/skin.zip"})) return false;
  SetModuleFolderForTest(L"C:\\app\\");
  DuiLib::CResourceStore::Instance().Reset();
  CZTLog::GetInstance().Start(L"C:\\app\\log\\", false);
  CZTConfig::GetInstance().Load();
  CZTLanguage::GetInstance().LoadLanguage(L"None");
  return true;
}

// One agent row of the web API: 14 fields, each base64.
std::wstring AgentRow(int i) {
  const std::wstring id = std::to_wstring(6000 + i);
  const std::vector<std::wstring> fields = {id,     L"", L"W" + id, i % 3 ? L"1" : L"0", L"客服" + std::to_wstring(i),
                                            L"t5",  L"1390000" + std::to_wstring(1000 + i), L"agent" + id, L"",
                                            L"0",   L"1", L"1", L"t12", L"t13"};
  std::wstring row;
  for (size_t f = 0; f < fields.size(); ++f) row += (f ? L":" : L"") + WStrToBase64(fields[f]);
  return row;
}

// The untreated service orders of the web API: one JSON object of orders by id.
std::wstring OrderList(int count) {
  Json::Value root(Json::objectValue);
  for (int i = 0; i < count; ++i) {
    Json::Value order;
    order["companyName"] = WideToAnsi(L"公司" + std::to_wstring(i));
    order["problemType"] = WideToAnsi(L"网络");
    order["visitTime"] = "2026-12-28 10:00";
    order["TaskStatus"] = WideToAnsi(L"待派");
    root[std::to_string(100 + i)] = order;
  }
  Json::StreamWriterBuilder writer;
  writer["emitUTF8"] = true;
  return AnsiToWide(Json::writeString(writer, root));
}

// A window whose lists hold `rows` rows, and what measuring it needs.
struct ListWindow {
  virtual ~ListWindow() = default;
  virtual HWND Handle() const = 0;
  virtual size_t Rows() const = 0;

  // Lays the whole window out again.
  void Layout() {
    UiWindow ui(Handle());
    DuiLib::CPaintManagerUI* manager = ui.Manager();
    manager->NeedUpdate();
    manager->UpdateLayout();
  }
  // The window's picture, as the drawing backend makes it.
  void Draw() {
    dui_draw::Picture picture;
    std::string error;
    if (!dui_draw::RenderWindow(Handle(), &picture, &error)) std::fprintf(stderr, "not drawn: %s\n", error.c_str());
  }
};

// The main window on one of its list pages.
class MainWindowWithList : public ListWindow {
 public:
  enum class List { kAgents, kOrders };
  MainWindowWithList(List list, int rows) : m_list(list) {
    m_self.company_id = L"100200";
    m_self.client_id = L"5001";
    m_self.login_name = L"agent01";
    m_self.real_name = L"王小明";
    m_self.m_rights.ask = m_self.m_rights.remote = m_self.m_rights.visit = true;
    ZTMainDlgParts parts;
    parts.profile = &m_self;
    parts.web = &m_web;
    m_window = std::make_unique<CZTMainDlg>(parts, 0, &m_owner);
    if (!m_window->Build()) return;
    m_window->SetVisible(true);
    UiDriver::Pump();
    ZTWebResult result;
    result.ok = true;
    if (list == List::kAgents) {
      m_window->ShowPage(CZTMainDlg::kPageSupport);
      for (int i = 0; i < rows; ++i) result.items.push_back(AgentRow(i));
      m_window->OnGetSupportList(result);
    } else {
      m_window->ShowPage(CZTMainDlg::kPageVisit);
      result.items.push_back(OrderList(rows));
      m_window->OnGetUntreatedOrderList(result);
    }
    UiDriver::Pump();
  }
  ~MainWindowWithList() override {
    if (m_window && m_window->Handle()) m_window->CloseWindow(true);
    UiDriver::Pump();
  }
  HWND Handle() const override { return m_window ? m_window->Handle() : nullptr; }
  size_t Rows() const override {
    if (!m_window) return 0;
    if (m_list == List::kAgents) return m_window->GetSupportListUI() ? m_window->GetSupportListUI()->Count() : 0;
    return m_window->GetBillListUI() ? m_window->GetBillListUI()->GetWaitDealOrders().size() : 0;
  }

 private:
  List m_list;
  CZTClient m_self;
  NoWeb m_web;
  NoMainOwner m_owner;
  std::unique_ptr<CZTMainDlg> m_window;
};

// A chat window with transfers offered by the customer waiting in its transfer list.
class ChatWindowWithTransfers : public ListWindow, public CZTTransferUIContainerCallback {
 public:
  explicit ChatWindowWithTransfers(int rows) {
    m_self.SetAccount(L"f00000001");
    m_self.login_name = L"小王";
    m_peer.SetAccount(L"123456789");
    m_peer.SetCompanyAndContact(L"", L"李先生");
    m_chat = dynamic_cast<CZTChatDlg*>(m_windows.CreateChatDialog(&m_owner, m_self, m_peer));
    if (!m_chat) return;
    m_chat->ShowChat();
    UiDriver::Pump();
    m_transfers = std::make_unique<CZTTransferUIContainer>(this, m_chat, &m_self);
    for (int i = 0; i < rows; ++i) {
      m_transfers->AddReceiveItem(i + 1, L"C:\\customer\\report" + std::to_wstring(i) + L".pdf", L"C:\\in\\",
                                  L"report" + std::to_wstring(i) + L".pdf", 300000 + i, 0, true, false);
    }
    UiDriver::Pump();
  }
  ~ChatWindowWithTransfers() override {
    if (m_transfers) m_transfers->Detach();
    m_transfers.reset();
    if (m_chat && IsWindow(m_chat->GetHWND())) DestroyWindow(m_chat->GetHWND());
    UiDriver::Pump();
    delete m_chat;
  }
  HWND Handle() const override { return m_chat ? m_chat->GetHWND() : nullptr; }
  size_t Rows() const override {
    return m_chat && m_chat->GetTransferList() ? static_cast<size_t>(m_chat->GetTransferList()->GetCount()) : 0;
  }

 private:
  void OnUserSend(bool, const std::wstring&) override {}
  void OnUserAnswer(int, const std::wstring&, const std::wstring&) override {}

  CZTClient m_self;
  CZTClient m_peer;
  NoChatOwner m_owner;
  CZTSessionWindowsUI m_windows;
  CZTChatDlg* m_chat = nullptr;
  std::unique_ptr<CZTTransferUIContainer> m_transfers;
};

void Measure(const char* name, ListWindow& few, ListWindow& many) {
  if (few.Rows() != kFewRows || many.Rows() != kManyRows) {
    std::printf("  %-44s not measurable: the lists hold %zu and %zu rows\n", name, few.Rows(), many.Rows());
    g_allMet = false;
    return;
  }
  struct Pass {
    const char* what;
    std::function<void(ListWindow&)> run;
  };
  const Pass passes[] = {{"layout", [](ListWindow& w) { w.Layout(); }}, {"drawing", [](ListWindow& w) { w.Draw(); }}};
  for (const Pass& pass : passes) {
    const double fewSeconds = bench::FastestRun([&] { pass.run(few); }, 5);
    const bench::RatioFigure f =
        bench::MeasureRatio([&] { pass.run(many); }, [&] { pass.run(few); }, kGrowthTarget, true);
    std::printf("  %-44s %-8s %8.2f us a row at %d rows, %8.2f us at %d: %5.2fx for 10x the rows "
                "(95%% interval %.2f-%.2f) %s\n",
                name, pass.what, fewSeconds * 1e6 / kFewRows, kFewRows, f.subjectSeconds * 1e6 / kManyRows, kManyRows,
                f.median, f.low, f.high, f.verdictText());
    g_allMet = g_allMet && f.verdict != bench::RatioFigure::kMissed;
  }
}

}  // namespace

int main() {
  testing_support::TempRoot root;
  if (!PrepareProgramFolder()) {
    std::fprintf(stderr, "the skin could not be installed\n");
    return 2;
  }
  std::printf("Layout and drawing of windows with full lists (target: at most %.0fx for 10x the rows):\n",
              kGrowthTarget);
  {
    MainWindowWithList few(MainWindowWithList::List::kAgents, kFewRows);
    MainWindowWithList many(MainWindowWithList::List::kAgents, kManyRows);
    Measure("main window, agent list", few, many);
  }
  {
    MainWindowWithList few(MainWindowWithList::List::kOrders, kFewRows);
    MainWindowWithList many(MainWindowWithList::List::kOrders, kManyRows);
    Measure("main window, service-order list", few, many);
  }
  {
    ChatWindowWithTransfers few(kFewRows);
    ChatWindowWithTransfers many(kManyRows);
    Measure("chat window, transfer list", few, many);
  }
  return g_allMet ? 0 : 1;
}
