// The main window's customer groups at the size of a large company: 200 groups from one groups
// reply, then each group's customers from its reply, 2,000 customers in all and 20,000. For each
// size: the load, expanding every group, scrolling the tree from the top to the bottom (100
// positions, as a drag of the scroll bar's thumb gives them whatever the length), and finding
// the last customer by ID 1,000 times. Prints the time per customer of both sizes and the
// process's memory per customer (resident pages and heap in use, from the larger load, which
// runs first so that it finds no freed heap to reuse).
//
// Target: 10x the customers take at most 12x the time.
//
// Run: bench_contacts   (exit 0 when the target is met)
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/CZTConfig.h"
#include "bench/null_main_owner.h"
#include "foundation/CZTLanguage.h"
#include "foundation/encoding_helpers.h"
#include "foundation/file_helpers.h"
#include "session/CZTClient.h"
#include "testing/support.h"
#include "ui/main/CZTMainDlg.h"

namespace ts = testing_support;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kGroups = 200;
constexpr int kScrollPositions = 100;
constexpr int kFinds = 1000;
constexpr double kMaxGrowth = 12.0;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The web client the window sends through: every request is taken and none is answered.
class SilentWeb : public CZTInteractToWebInterface {
 public:
  bool AddRequest(CZTInteractToWebGetData*, const ZTWebRequestSpec&) override { return true; }
  void CancelRequests(CZTInteractToWebGetData*) override {}
  std::wstring GetUserName() const override { return L"agent01"; }
  std::wstring GetVendorId() const override { return L"100200"; }
  std::wstring GetSupportId() const override { return L"5001"; }
};

using Owner = bench::NullMainOwner;

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (DuiLib::CPaintManagerUI::TranslateMessage(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

std::wstring B64(const std::wstring& text) { return WStrToBase64(text); }

ZTWebResult Reply(std::vector<std::wstring> items) {
  ZTWebResult result;
  result.ok = true;
  result.items = std::move(items);
  return result;
}

// A customers row as the web API sends it, every piece base64.
std::wstring CustomerRow(int group, int n) {
  const std::wstring id = std::to_wstring(100000000 + n);
  const std::vector<std::wstring> pieces = {
      L"g" + std::to_wstring(group), id, L"", L"联系人" + std::to_wstring(n), L"138" + std::to_wstring(10000000 + n),
      L"2026-12-" + std::to_wstring(10 + n % 18) + L" 09:30:00", L"agent01", L"", L"PC-" + std::to_wstring(n),
      L"客户公司" + std::to_wstring(n % 997), n % 7 == 0 ? L"1" : L"0", L"", L"", B64(L"00:11:22:33:44:55")};
  std::wstring row;
  for (size_t i = 0; i < pieces.size(); ++i) row += (i ? L":" : L"") + B64(pieces[i]);
  return row;
}

struct Figures {
  int customers = 0;
  double load = 0, expand = 0, scroll = 0, find = 0;
  long residentKb = 0;
  size_t heapBytes = 0;
  double Total() const { return load + expand + scroll + find; }
};

bool Run(int customers, Figures& figures) {
  figures.customers = customers;
  auto profile = std::make_unique<CZTClient>();
  profile->company_id = L"100200";
  profile->client_id = L"5001";
  profile->login_name = L"agent01";
  SilentWeb web;
  Owner owner;
  ZTMainDlgParts parts;
  parts.profile = profile.get();
  parts.web = &web;
  auto window = std::make_unique<CZTMainDlg>(parts, 0, &owner);
  if (!window->Build()) return false;
  window->SetVisible(true);
  window->ShowPage(CZTMainDlg::kPageContacts);
  if (auto* tabs = static_cast<DuiLib::CTabLayoutUI*>(window->GetPaintManager()->FindControl(L"switch_user"))) {
    tabs->SelectItem(0);
  }
  Pump();
  CZTUserListUI* contacts = window->GetUserListUI();
  if (!contacts || !contacts->GetContactsTree()) return false;

  std::vector<std::wstring> groupRows;
  for (int g = 0; g < kGroups; ++g) groupRows.push_back(L"g" + std::to_wstring(g) + L":" + B64(L"分组" + std::to_wstring(g)) + L":1");
  std::vector<std::vector<std::wstring>> customerReplies(kGroups);
  for (int n = 0; n < customers; ++n) customerReplies[n % kGroups].push_back(CustomerRow(n % kGroups, n));

  const long residentBefore = ResidentKb();
  const size_t heapBefore = HeapInUse();
  auto start = Clock::now();
  window->OnGetAllGroups(Reply(groupRows));
  for (auto& rows : customerReplies) window->OnGetUsersByGroup(Reply(rows));
  DuiLib::CUsersUI* tree = contacts->GetContactsTree();
  tree->GetScrollRange();  // the layout of the loaded tree
  figures.load = Seconds(Clock::now() - start);
  figures.residentKb = ResidentKb() - residentBefore;
  figures.heapBytes = HeapInUse() - heapBefore;

  start = Clock::now();
  for (CZTGroup* group : contacts->Groups()) tree->SetNodeExpanded(group->groupNode, true);
  tree->GetScrollRange();
  figures.expand = Seconds(Clock::now() - start);

  start = Clock::now();
  const long range = tree->GetScrollRange().cy;
  for (int i = 0; i <= kScrollPositions; ++i) {
    tree->SetScrollPos(SIZE{0, static_cast<LONG>(range * i / kScrollPositions)});
    tree->GetScrollPos();
  }
  figures.scroll = Seconds(Clock::now() - start);
  if (tree->GetScrollPos().cy != range || range <= 0) {
    std::fprintf(stderr, "bench_contacts: the tree did not scroll to its end (%ld of %ld)\n",
                 static_cast<long>(tree->GetScrollPos().cy), range);
    return false;
  }

  const std::wstring last = std::to_wstring(100000000 + customers - 1);
  start = Clock::now();
  int found = 0;
  for (int i = 0; i < kFinds; ++i) found += contacts->FindCustomerInGroups(last) != nullptr;
  figures.find = Seconds(Clock::now() - start);
  if (found != kFinds) {
    std::fprintf(stderr, "bench_contacts: customer %ls not found\n", last.c_str());
    return false;
  }
  window->CloseWindow(true);
  Pump();
  window.reset();
  Pump();
  return true;
}

void Print(const Figures& f) {
  const double per = 1e6 / f.customers;
  std::printf("%8d  %9.3f  %9.3f  %9.3f  %9.3f  %12.2f\n", f.customers, f.load * per, f.expand * per,
              f.scroll * per, f.find * per, f.Total() * per);
}

}  // namespace

int main() {
  ts::TempRoot root;
  const std::string app = root.path() + "/app";
  std::filesystem::create_directories(app + "/skin");
  if (!ts::InstallPrograms(app, {"skin/skin.zip"}) || chdir(app.c_str()) != 0) {
    std::fprintf(stderr, "bench_contacts: the skin is not built\n");
    return 2;
  }
  SetModuleFolderForTest(L"C:\\app\\");
  DuiLib::CResourceStore::Instance().Reset();
  CZTLanguage::GetInstance().LoadLanguage(L"None");
  CZTConfig::GetInstance().Load();

  Figures large;
  Figures small;
  if (!Run(20000, large) || !Run(2000, small)) return 1;
  std::printf("time per customer in microseconds (%d groups; scrolling in %d positions; %d finds of the last)\n",
              kGroups, kScrollPositions, kFinds);
  std::printf("customers       load     expand     scroll       find         total\n");
  Print(small);
  Print(large);
  const double growth = large.Total() / small.Total();
  std::printf("growth of the total time for 10x the customers: %.2fx (target at most %.0fx)\n", growth, kMaxGrowth);
  std::printf("memory per customer at %d: %.0f bytes resident, %.0f bytes of heap in use\n", large.customers,
              large.residentKb * 1024.0 / large.customers, static_cast<double>(large.heapBytes) / large.customers);
  return growth <= kMaxGrowth ? 0 : 1;
}
