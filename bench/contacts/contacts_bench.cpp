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
// Then the company tree and its search: 5,000 contacts in 200 companies and 50,000 in 2,000.
// As the agent types a contact name one character after the other, each keystroke's search
// (the web API's reply of the matching companies read, its hits listed, the first hit shown)
// is timed; 10x the contacts take at most 12x the time per keystroke. Last, the tree of one
// company group is rebuilt from a page of 2,000 companies with their contacts, and a lookup
// reply of the same 2,000 companies answers a waiting window; both times are printed.
//
// Run: bench_contacts   (exit 0 when the target is met)
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/CZTConfig.h"
#include "testing/mainkit/null_main_owner.h"
#include "foundation/CZTLanguage.h"
#include "foundation/encoding_helpers.h"
#include "foundation/file_helpers.h"
#include "session/CZTClient.h"
#include "testing/support.h"
#include "ui/main/CZTMainDlg.h"
#include "ui/main/CZTUserListUI.h"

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

using Owner = mainkit::NullMainOwner;

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (DuiLib::CPaintManagerUI::TranslateMessage(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// The main window on its contacts page, with the agent's profile and a web client that answers
// nothing; the window goes before what it points to.
struct ContactsPage {
  CZTClient profile;
  SilentWeb web;
  Owner owner;
  std::unique_ptr<CZTMainDlg> window;

  bool Open() {
    profile.company_id = L"100200";
    profile.client_id = L"5001";
    profile.login_name = L"agent01";
    ZTMainDlgParts parts;
    parts.profile = &profile;
    parts.web = &web;
    window = std::make_unique<CZTMainDlg>(parts, 0, &owner);
    if (!window->Build()) return false;
    window->SetVisible(true);
    window->ShowPage(CZTMainDlg::kPageContacts);
    return true;
  }
  void Close() {
    window->CloseWindow(true);
    Pump();
    window.reset();
    Pump();
  }
};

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
  ContactsPage opened;
  if (!opened.Open()) return false;
  CZTMainDlg* window = opened.window.get();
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
  opened.Close();
  return true;
}

void Print(const Figures& f) {
  const double per = 1e6 / f.customers;
  std::printf("%8d  %9.3f  %9.3f  %9.3f  %9.3f  %12.2f\n", f.customers, f.load * per, f.expand * per,
              f.scroll * per, f.find * per, f.Total() * per);
}

// ---- companies ----

constexpr int kContactsPerCompany = 25;
const std::wstring kTyped = L"联系人123";

std::wstring CompanyMember(int c, const std::vector<int>& people) {
  std::wstring out = L"\"" + std::to_wstring(500000 + c) + L"\":{\"companyName\":\"" +
                     B64(L"客户公司" + std::to_wstring(c)) + L"\",\"DueTime\":\"2027-06-30\",\"custInfo\":[";
  for (size_t i = 0; i < people.size(); ++i) {
    const int n = people[i];
    out += (i ? L"," : L"") + std::wstring(L"{\"cId\":\"") + std::to_wstring(n) + L"\",\"realName\":\"" +
           B64(L"联系人" + std::to_wstring(n)) + L"\",\"phoneNumber\":\"138" + std::to_wstring(10000000 + n) +
           L"\",\"uniqueidInfo\":[[\"" + std::to_wstring(300000000 + n) + L"\",\"" + B64(L"前台") + L"\"]]}";
  }
  return out + L"]}";
}

// What the server answers to a contact-name search: every company with a matching contact.
std::wstring SearchReply(int contacts, const std::wstring& text) {
  std::wstring out = L"{";
  const int companies = contacts / kContactsPerCompany;
  for (int c = 0; c < companies; ++c) {
    std::vector<int> people;
    for (int k = 0; k < kContactsPerCompany; ++k) {
      const int n = c * kContactsPerCompany + k;
      if ((L"联系人" + std::to_wstring(n)).find(text) != std::wstring::npos) people.push_back(n);
    }
    if (people.empty()) continue;
    if (out.size() > 1) out += L",";
    out += CompanyMember(c, people);
  }
  return out + L"}";
}

struct Waiting : CZTUserListUIDateChange {
  int answers = 0;
  void OnCompanyFound(CZTGroup*, int) override { ++answers; }
  void OnContactSaved(const std::wstring&) override {}
};

struct CompanyFigures {
  int contacts = 0;
  double perKeystroke = 0;  // seconds
  size_t hitsOfFirstKey = 0;
  double rebuild = 0, lookup = 0;
};

ZTWebResult Context(ZTWebResult result, int context) {
  result.context = context;
  return result;
}

bool RunCompanies(int contacts, CompanyFigures& figures) {
  figures.contacts = contacts;
  ContactsPage opened;
  if (!opened.Open()) return false;
  CZTMainDlg* window = opened.window.get();
  Pump();
  CZTUserListUI* list = window->GetUserListUI();
  if (!list) return false;
  std::vector<std::wstring> replies;
  for (size_t i = 1; i <= kTyped.size(); ++i) replies.push_back(SearchReply(contacts, kTyped.substr(0, i)));
  double total = 0;
  for (size_t i = 0; i < replies.size(); ++i) {
    const std::wstring text = kTyped.substr(0, i + 1);
    const auto start = Clock::now();
    list->SetSearchRequest(2, text);
    list->StartSearch(2, text);
    window->OnSearchCompanyContactor(Context(Reply({replies[i]}), 2));
    const std::list<CZTGroup*>& found = list->SearchCompanyList();
    if (!found.empty()) list->ShowSearchCompany(found.front(), L"");
    total += Seconds(Clock::now() - start);
    if (i == 0) figures.hitsOfFirstKey = window->GetPaintManager()->FindControl(L"_search_list")
                                             ? static_cast<DuiLib::CListUI*>(window->GetPaintManager()
                                                                                   ->FindControl(L"_search_list")
                                                                                   ->GetInterface(L"List"))
                                                   ->GetCount()
                                             : 0;
  }
  figures.perKeystroke = total / static_cast<double>(replies.size());

  // The tree of one group from a page of 2,000 companies and their contacts.
  const int companies = 2000;
  std::wstring page = L"{";
  std::wstring contactsReply = L"{";
  for (int c = 0; c < companies; ++c) {
    std::vector<int> people;
    for (int k = 0; k < contacts / companies; ++k) people.push_back(c * (contacts / companies) + k);
    page += (c ? L"," : L"") + CompanyMember(c, {});
    contactsReply += (c ? L"," : L"") + CompanyMember(c, people);
  }
  page += L"}";
  contactsReply += L"}";
  window->OnGetAllUserGroup(Reply({L"{\"10\":\"" + B64(L"华北") + L"\"}"}));
  auto start = Clock::now();
  window->OnGetCompanyInfoByGroupId(Reply({L"10", L"end", page}));
  window->OnGetClientByCompanyId(Context(Reply({contactsReply}), 0));
  figures.rebuild = Seconds(Clock::now() - start);
  if (list->GroupCompanies().at(L"10").size() != static_cast<size_t>(companies)) {
    std::fprintf(stderr, "bench_contacts: the tree holds %zu companies\n", list->GroupCompanies().at(L"10").size());
    return false;
  }
  // A lookup reply of the same companies answers a waiting window.
  Waiting waiting;
  list->ClearSearch();
  list->LookupCompanies(&waiting, {L"500000", L"501999"}, 0, 0);
  start = Clock::now();
  window->OnSearchCompanyContactor(Context(Reply({contactsReply}), 9));
  figures.lookup = Seconds(Clock::now() - start);
  if (waiting.answers < 1) {
    std::fprintf(stderr, "bench_contacts: the lookup was not answered\n");
    return false;
  }
  list->CancelLookups(&waiting);
  opened.Close();
  return true;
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

  CompanyFigures smallCompanies;
  CompanyFigures largeCompanies;
  if (!RunCompanies(50000, largeCompanies) || !RunCompanies(5000, smallCompanies)) return 1;
  std::printf("\ncompany search as the agent types \"联系人123\" (contact names, %d contacts a company)\n",
              kContactsPerCompany);
  std::printf("contacts  ms per keystroke  hits of the first key  tree of 2000 companies ms  lookup reply ms\n");
  for (const CompanyFigures* f : {&smallCompanies, &largeCompanies}) {
    std::printf("%8d  %16.2f  %21zu  %25.1f  %15.1f\n", f->contacts, f->perKeystroke * 1e3, f->hitsOfFirstKey,
                f->rebuild * 1e3, f->lookup * 1e3);
  }
  const double searchGrowth = largeCompanies.perKeystroke / smallCompanies.perKeystroke;
  std::printf("growth of the keystroke's search time for 10x the contacts: %.2fx (target at most %.0fx)\n",
              searchGrowth, kMaxGrowth);
  return growth <= kMaxGrowth && searchGrowth <= kMaxGrowth ? 0 : 1;
}
