// windowshots: opens the program's common windows with the skin beside it and sample data, and
// saves a PNG of each into a folder as "sample-<window>.png", as a person running the suite
// would see them. Run from the program folder
// (it finds skin\skin.zip and the language files there, as agentdesk does).
//
//   windowshots --out FOLDER [--language NAME] [--pages HOST:PORT]
//
// With --pages (and an X display for the browser host) the CRM bind dialog is drawn too, with
// the CRM page of that server in it.
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "dui_draw/CairoRenderer.h"
#include "UIlib.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "ui/shell/CZTChangeSkinDlg.h"
#include "ui/shell/CZTClostTipDlg.h"
#include "ui/shell/CZTInputPasswordDlg.h"
#include "ui/shell/CZTMainSetDlg.h"
#include "ui/shell/CZTMessageBoxDlg.h"
#include "ui/shell/CZTNotifyWindow.h"
#include "ui/shell/CZTProgressDlg.h"
#include "ui/shell/CZTSingleInputDlg.h"
#include "ui/shell/CZTLoginDlg.h"
#include "ui/shell/CZTVersionDlg.h"
#include "session/CZTClient.h"
#include "session/ZTConnectUserInfo.h"
#include "ui/chat/CZTSaveUserInfoDlg.h"
#include "ui/webchat/CZTSearchCompanyDlg.h"
#include "ui/main/CZTUserListUI.h"
#include "session/CZTNotifyDatabase.h"
#include "ui/webchat/CZTOverdueTipDlg.h"
#include "ui/webchat/CZTSelectServiceTypeDlg.h"
#include "foundation/encoding_helpers.h"
#include "ui/main/CZTMainDlg.h"
#include "testing/mainkit/null_main_owner.h"
#include "testing/windowshots/chat_shot.h"
#include "testing/windowshots/page_shot.h"

namespace {

// One object answers the callbacks of the windows opened here and owns the data they are built on,
// so it has to outlive them; main keeps a single one for the whole run. Most answers do nothing,
// because no session runs behind the pictures. The ones with an effect release a window once it
// reports that it is finished.
struct Owners : CZTMessageBoxDlgCallback,
                CZTSingleInputDlgCallback,
                CZTProgressDlgCallBack,
                CZTVersionDlgCallback,
                CZTNotifyWindowCallback,
                CZTClostTipDlgCallback,
                CZTMainSetDlgCallback,
                CZTChangeSkinDlgCallback,
                CZTInputPasswordDlgCallback,
                CZTLoginDlgCallback,
                mainkit::NullMainOwner,
                CZTSelectServiceTypeDlgCallback,
                CZTOverdueTipDlgCallback {
  void OnMessageBoxResult(int, bool) override {}
  void OnMessageBoxClosed(int, CZTMessageBoxDlg*) override {}
  void OnInputText(const std::wstring&) override {}
  void OnInputClosed(CZTSingleInputDlg*) override {}
  void OnProgressCancel() override {}
  void OnVersionDlgClosed(CZTVersionDlg*) override {}
  void OnNotifyView(const std::wstring&, uint16_t) override {}
  void OnNotifyAnswer(bool) override {}
  void OnNotifyClosed(CZTNotifyWindow*) override {}
  void OnCloseChoice(int) override {}
  void OnSettingsSaved(bool, int, bool, bool, bool, bool, int, const std::wstring&) override {}
  void OnHotKeyChanged(const std::wstring&) override {}
  void OnModifyInfo() override {}
  // The settings shot makes its dialog with new and keeps no pointer, so this last callback is
  // where it is freed. The skin, password, login and service type dialogs are handled the same
  // way.
  void OnSettingsDlgClosed(CZTMainSetDlg* dialog) override { delete dialog; }
  void OnSkinChosen(int) override {}
  void OnSkinDlgClosed(CZTChangeSkinDlg* dialog) override { delete dialog; }
  void OnPasswordEntered(const std::wstring&, const std::wstring&, const std::wstring&) override {}
  void OnPasswordCancelled() override {}
  void OnPasswordDlgClosed(CZTInputPasswordDlg* dialog) override { delete dialog; }
  void OnLogin(const std::wstring&, const std::wstring&) override {}
  void OnCancelLogin(const std::wstring&) override {}
  void ShowLanguageMenu(HWND, int, int) override {}
  void OnLoginWaitOver(bool) override {}
  void OnLoginDialogFinal(CZTLoginDlg* dialog) override { delete dialog; }
  // There is no tray icon here, and the empty rectangle keeps the caller from reading unset
  // coordinates.
  void GetTrayIconRect(RECT& rect) override { rect = RECT{}; }
  void OnTrayMouseLeave() override {}
  void CloseQATip() override {}
  bool ShowQATip() override { return false; }
  void ShowMainWindow() override {}
  void OpenProductHome() override {}
  void OnLogout() override {}
  void OnExit() override {}
  void SetTrayIconState(bool) override {}
  void StartTrayFlash() override {}
  void StopTrayFlash() override {}
  bool IsTrayFlashing() override { return false; }
  void BringMainToFront() override {}
  void EnableAskOption() override {}
  void SetMessageCount(int) override {}
  void HideMessageCounts() override {}

  using mainkit::NullMainOwner::GetTrayIconRect;
  // Three shots put their main window into this one pointer. It is emptied here, on the final
  // message, so that the next of them starts without a window that still points to the agent it
  // replaces.
  void OnMainDlgFinalMessage() override { mainWindow.reset(); }
  void RequestDeposit(const std::wstring&, const std::wstring&, const std::wstring&) override {}
  void OnServiceTypeChosen(ZTServiceChargeInfo*) override {}
  void OnSelectServiceTypeDlgFinal(CZTSelectServiceTypeDlg* dialog) override { delete dialog; }
  void OnOverdueContinue() override {}
  void OnOverduePayOnline() override {}
  void OnOverdueClose() override {}

  // The charge window's service types.
  std::vector<ZTServiceChargeInfo> serviceTypes;

  // The main window of a signed-in agent with every right, online, two unread messages.
  std::unique_ptr<CZTClient> agent;
  // Declared after the agent, so that it is destroyed first: the window is built with a raw
  // pointer to that agent.
  std::unique_ptr<CZTMainDlg> mainWindow;
  // The after-service window of a session that has ended, filled in as the agent would.
  std::unique_ptr<CZTClient> customer;
  std::unique_ptr<CZTClient> serviceAgent;
  std::unique_ptr<ZTConnectUserInfo> serviceRecord;
  // Declared after the customer, the agent and the record it is built from, so at the end it is
  // destroyed before them.
  std::unique_ptr<CZTSaveUserInfoDlg> afterService;
  std::unique_ptr<CZTSearchCompanyDlg> searchCompany;

  // The login window keeps these for the start link's account.
  std::wstring profileName;
  std::wstring profileToken;
};

// What the program's message loop does with the messages waiting.
void Pump() {
  MSG msg;
  // Stops as soon as the queue is empty. The limit of 100000 messages is for a window that keeps
  // posting new ones, which would otherwise hold the run here for good. A quit message is taken
  // from the queue like the others and does not end the program.
  for (int i = 0; i < 100000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    // The UI library sees each message first; one that it handles itself must not be dispatched a
    // second time.
    if (DuiLib::CPaintManagerUI::TranslateMessage(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// The web client of the contacts picture: its requests are taken and never answered (the
// replies come from the picture's own rows).
class SilentWeb : public CZTInteractToWebInterface {
 public:
  bool AddRequest(CZTInteractToWebGetData*, const ZTWebRequestSpec&) override { return true; }
  void CancelRequests(CZTInteractToWebGetData*) override {}
  std::wstring GetUserName() const override { return L"wangxm"; }
  std::wstring GetVendorId() const override { return L"100200"; }
  std::wstring GetSupportId() const override { return L"5001"; }
};
// A global, because the contacts and companies windows get its address and it has to outlive both.
// It holds no state, so they can share it.
SilentWeb g_silentWeb;

// The agent's customer groups as the web API sends them, on the contacts page, the first group
// open and its second customer selected.
void FillContactsShot(CZTMainDlg& window) {
  auto b64 = [](const std::wstring& text) { return WStrToBase64(text); };
  // Wraps rows as a successful web result, so the window's own reply handlers can be called
  // directly without a server.
  auto reply = [](std::vector<std::wstring> items) {
    ZTWebResult result;
    result.ok = true;
    result.items = std::move(items);
    return result;
  };
  // Makes one customer row: fourteen fields, each in base64, joined by colons. The encoding is
  // what lets a value hold a colon, as the time 09:30:00 does, without being cut into more fields.
  auto customer = [&](const std::wstring& group, const std::wstring& id, const std::wstring& contact,
                      const std::wstring& computer, const std::wstring& company, const std::wstring& last) {
    // The order of the pieces is the row's format, so an unknown value stays in as an empty
    // string. The last piece is encoded here and again in the loop below, so decoding that field
    // once still leaves base64.
    const std::vector<std::wstring> pieces = {group, id, L"", contact, L"13800000000", last, L"wangxm", L"",
                                              computer, company, L"0", L"", L"", b64(L"00:11:22:33:44:55")};
    std::wstring row;
    // Only the first piece goes without a colon in front, so a row has 13 colons for its 14
    // pieces, whether or not some are empty.
    for (size_t i = 0; i < pieces.size(); ++i) row += (i ? L":" : L"") + b64(pieces[i]);
    return row;
  };
  window.ShowPage(CZTMainDlg::kPageContacts);
  // The tab control is found by its name in the skin; with a skin that lacks it, the tab is left
  // as it is.
  if (auto* tabs = static_cast<DuiLib::CTabLayoutUI*>(window.GetPaintManager()->FindControl(L"switch_user"))) {
    tabs->SelectItem(0);
  }
  // Each group is its id, its name in base64 and a number. The groups are sent before the
  // customers, whose rows refer to them by id.
  window.OnGetAllGroups(reply({L"11:" + b64(L"北京客户") + L":1", L"12:" + b64(L"上海客户") + L":1",
                               L"90:" + b64(L"x") + L":99", L"91:" + b64(L"x") + L":999"}));
  // The third customer has neither a computer name nor a last time, so the picture also shows how
  // a row with gaps is drawn.
  window.OnGetUsersByGroup(reply({customer(L"11", L"123456789", L"王先生", L"FRONT-PC", L"星河科技", L"2026-12-20 09:30:00"),
                                  customer(L"11", L"100000002", L"李女士", L"ACCOUNTS", L"星河科技", L"2026-12-22 14:05:00"),
                                  customer(L"11", L"100000005", L"孙经理", L"", L"星河科技", L"")}));
  // Customers come in one reply for each group. Group 91 gets none and stays without customers.
  window.OnGetUsersByGroup(reply({customer(L"12", L"100000003", L"赵先生", L"LAB-1", L"东方电子", L"2026-12-18 11:00:00")}));
  window.OnGetUsersByGroup(reply({customer(L"90", L"100000004", L"钱先生", L"HOME-PC", L"", L"")}));
  CZTUserListUI* contacts = window.GetUserListUI();
  if (!contacts || !contacts->GetContactsTree()) return;
  DuiLib::CUsersUI* tree = contacts->GetContactsTree();
  // If the group was not made from the reply, the lookup gives null and the tree simply stays
  // closed.
  if (CZTGroup* first = contacts->FindGroupById(L"11")) tree->SetNodeExpanded(first->groupNode, true);
  // Counted from 0 with the open group's header as row 0, its customers follow as rows 1 and 2, so
  // 2 is the second one. The group is therefore opened first.
  tree->SelectNodeItem(2);
}

// The company tree of a company group as the web API sends its page and contacts, on the
// contacts page's company tab, the first company open.
void FillCompaniesShot(CZTMainDlg& window) {
  auto b64 = [](const std::wstring& text) { return WStrToBase64(text); };
  // Like the helper of the contacts picture, but it also sets the result's context, which is 0 in
  // the three replies below.
  auto reply = [](std::vector<std::wstring> items, int context) {
    ZTWebResult result;
    result.ok = true;
    result.items = std::move(items);
    result.context = context;
    return result;
  };
  window.ShowPage(CZTMainDlg::kPageContacts);
  if (auto* tabs = static_cast<DuiLib::CTabLayoutUI*>(window.GetPaintManager()->FindControl(L"switch_user"))) {
    // The second tab holds the companies; the contacts picture selects tab 0 of the same control.
    tabs->SelectItem(1);
  }
  // A JSON object from group id to group name. Names can be put between the quotes as they are,
  // because base64 has no quote or backslash that would need escaping.
  window.OnGetAllUserGroup(reply({L"{\"10\":\"" + b64(L"华北区") + L"\"}"}, 0));
  // The first item names group 10 from the reply before, and the last one is an object keyed by
  // company id. Names are in base64 here, while the due dates are plain text.
  window.OnGetCompanyInfoByGroupId(reply(
      {L"10", L"20",
       L"{\"501\":{\"companyName\":\"" + b64(L"星河科技") + L"\",\"DueTime\":\"2027-06-30\"},\"502\":{\"companyName\":\"" +
           b64(L"东方电子") + L"\",\"DueTime\":\"2027-03-31\"}}"},
      0));
  // Contacts are keyed by company id too, and each lists its machines as pairs of an id and a
  // base64 name. The first contact has two machines; the second has one with an empty name, to
  // show how that is drawn. Company 502 gets no contacts.
  window.OnGetClientByCompanyId(reply(
      {L"{\"501\":{\"custInfo\":[{\"cId\":\"7\",\"realName\":\"" + b64(L"王先生") +
       L"\",\"phoneNumber\":\"13800000000\",\"uniqueidInfo\":[[\"123456789\",\"" + b64(L"前台") +
       L"\"],[\"100000002\",\"" + b64(L"财务") + L"\"]]},{\"cId\":\"8\",\"realName\":\"" + b64(L"李女士") +
       L"\",\"phoneNumber\":\"13900000000\",\"uniqueidInfo\":[[\"100000003\",\"\"]]}]}}"},
      0));
  CZTUserListUI* contacts = window.GetUserListUI();
  if (!contacts) return;
  auto* tree = static_cast<DuiLib::CUsersUI*>(window.GetPaintManager()->FindControl(L"_user_list")->GetInterface(L"UserList"));
  if (!tree) return;
  // The outer group is opened before the company inside it. Looking it up with at() throws for an
  // unknown id, so the groups reply has to be handled before this line.
  tree->SetCompanyGroupExpanded(contacts->CompanyGroups().at(L"10").row, true);
  if (CZTGroup* company = contacts->FindCompany(L"501")) tree->SetCompanyGroupExpanded(company->groupNode, true);
}

// Pairs the end of a picture's file name with the function that opens its window. The function
// returns null on failure; otherwise it leaves the window open, since main draws it and closes it
// afterwards.
struct Shot {
  const char* file;
  std::function<HWND(Owners&)> open;
};

}  // namespace

// Reads the options, loads the configuration and the language, then opens, draws and closes one
// window after another. A window that fails is reported and counted, and the rest are still drawn.
// Exits with 0 when every picture was saved, 1 when at least one was not, and 2 for bad arguments.
int main(int argc, char** argv) {
  std::string out;
  std::wstring language = L"Simplified";
  std::wstring pages;
  for (int i = 1; i < argc; ++i) {
    // An option that comes last without its value fails this test and the two below, so "--out"
    // alone ends in the usage text.
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (std::strcmp(argv[i], "--language") == 0 && i + 1 < argc) {
      std::string name = argv[++i];
      // Widens byte by byte, which gives the right name only for ASCII; the host given to --pages
      // is treated the same way.
      language.assign(name.begin(), name.end());
    } else if (std::strcmp(argv[i], "--pages") == 0 && i + 1 < argc) {
      std::string host = argv[++i];
      pages.assign(host.begin(), host.end());
    } else {
      std::fprintf(stderr, "usage: windowshots --out FOLDER [--language NAME] [--pages HOST:PORT]\n");
      return 2;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "windowshots: --out FOLDER is needed\n");
    return 2;
  }
  CZTConfig::GetInstance().Load();
  // A missing language is only a warning: the pictures are still made and the exit code does not
  // change. It is loaded before the first window opens, because the windows take their texts from
  // it.
  if (!CZTLanguage::GetInstance().LoadLanguage(language)) {
    std::fprintf(stderr, "windowshots: language %ls not found, the windows show their defaults\n", language.c_str());
  }

  // Every window is shown as it opens, then drawn and closed.
  std::vector<Shot> shots = {
      {"message_box_notice.png",
       [](Owners& o) {
         auto* box = new CZTMessageBoxDlg(true, nullptr, L"客户已结束本次服务。The customer ended the service.", false, 5, 1, &o);
         box->CreateWithStyle(nullptr, L"");
         return box->GetHWND();
       }},
      {"message_box_question.png",
       [](Owners& o) {
         auto* box = new CZTMessageBoxDlg(true, nullptr, L"客户请求远程协助，是否接受？", true, 0, 2, &o);
         box->CreateWithStyle(nullptr, L"");
         return box->GetHWND();
       }},
      {"single_input.png",
       [](Owners& o) {
         auto* dialog = new CZTSingleInputDlg(L"备注", L"请输入客户备注：", L"打印机无法连接", true, &o);
         dialog->CreateWithStyle(nullptr, L"");
         return dialog->GetHWND();
       }},
      {"progress.png",
       [](Owners& o) {
         auto* progress = new CZTProgressDlg(&o);
         progress->Create();
         progress->SetText(L"正在连接客户…");
         return progress->GetHWND();
       }},
      {"notice.png",
       [](Owners& o) {
         auto* notice = new CZTNotifyWindow(L"新的访客", L"访客 123456789 正在等待服务", &o, L"123456789", 3, L"", true);
         notice->CreateWithStyle(nullptr, L"");
         return notice->GetHWND();
       }},
      {"close_tip.png",
       [](Owners& o) {
         auto* dialog = new CZTClostTipDlg(&o);
         dialog->CreateWithStyle(nullptr, L"");
         return dialog->GetHWND();
       }},
      {"password.png",
       [](Owners& o) {
         auto* dialog = new CZTInputPasswordDlg(false, false, L"123456789", &o);
         dialog->CreateWithStyle(nullptr, L"");
         // Done before the handle is returned, so that the picture is taken at the fitted size.
         dialog->FitToContent();
         return dialog->GetHWND();
       }},
      {"settings.png",
       [](Owners& o) {
         auto* dialog = new CZTMainSetDlg(L"王小明", true, 1, true, true, false, true, 5, L"", &o);
         dialog->CreateWithStyle(nullptr, L"");
         return dialog->GetHWND();
       }},
      {"change_skin.png",
       [](Owners& o) {
         auto* dialog = new CZTChangeSkinDlg(&o, 0);
         dialog->CreateWithStyle(nullptr, L"");
         return dialog->GetHWND();
       }},
      {"login.png",
       [](Owners& o) {
         // The two names are members of the owner rather than temporaries, because the dialog goes
         // on using them after its constructor. Nothing here fills them, so it opens without an
         // account from a start link.
         auto* dialog = new CZTLoginDlg(o.profileName, o.profileToken, &o);
         dialog->CreateWithStyle(nullptr, L"");
         dialog->ShowWindow();
         return dialog->GetHWND();
       }},
      {"main.png",
       [](Owners& o) {
         o.agent = std::make_unique<CZTClient>();
         o.agent->real_name = L"王小明";
         o.agent->login_name = L"wangxm";
         o.agent->m_rights.ask = o.agent->m_rights.remote = o.agent->m_rights.visit = true;
         ZTMainDlgParts parts;
         parts.profile = o.agent.get();  // no web client: its requests are only logged
         o.mainWindow = std::make_unique<CZTMainDlg>(parts, 0, &o);
         // The cast is needed because a lambda with several returns must give the same type in
         // each, and a bare nullptr is not an HWND. The other shots that can fail do the same.
         if (!o.mainWindow->Build()) return static_cast<HWND>(nullptr);
         o.mainWindow->SetVisible(true);
         o.mainWindow->OnOnlineStateChanged(1);
         o.mainWindow->SetMessageCount(2);
         o.mainWindow->AddSessionListRow("123456789", L"张三的电脑", 1);
         return o.mainWindow->Handle();
       }},
      {"contacts.png",
       [](Owners& o) {
         // Replaces the agent of the shot before, which is possible because that shot's main
         // window has been closed and released by then.
         o.agent = std::make_unique<CZTClient>();
         o.agent->real_name = L"王小明";
         o.agent->login_name = L"wangxm";
         o.agent->m_rights.connectCustomers = true;
         ZTMainDlgParts parts;
         parts.profile = o.agent.get();
         // Unlike the main window's shot, this one has a web client, so the contacts page can
         // place its requests. They stay unanswered, and the rows come from the call further down.
         parts.web = &g_silentWeb;
         o.mainWindow = std::make_unique<CZTMainDlg>(parts, 0, &o);
         if (!o.mainWindow->Build()) return static_cast<HWND>(nullptr);
         o.mainWindow->SetVisible(true);
         o.mainWindow->OnOnlineStateChanged(1);
         // Has to follow Build, since it looks up controls by name and these exist only once the
         // window is built.
         FillContactsShot(*o.mainWindow);
         return o.mainWindow->Handle();
       }},
      {"companies.png",
       [](Owners& o) {
         o.agent = std::make_unique<CZTClient>();
         o.agent->real_name = L"王小明";
         o.agent->login_name = L"wangxm";
         ZTMainDlgParts parts;
         parts.profile = o.agent.get();
         // The same silent client as for the contacts, as the company tree is also filled by hand.
         parts.web = &g_silentWeb;
         o.mainWindow = std::make_unique<CZTMainDlg>(parts, 0, &o);
         if (!o.mainWindow->Build()) return static_cast<HWND>(nullptr);
         o.mainWindow->SetVisible(true);
         o.mainWindow->OnOnlineStateChanged(1);
         FillCompaniesShot(*o.mainWindow);
         return o.mainWindow->Handle();
       }},
      {"search_company.png",
       [](Owners& o) {
         o.searchCompany = std::make_unique<CZTSearchCompanyDlg>(false, nullptr, false, 0);
         if (!o.searchCompany->CreateWithStyle(nullptr, L"")) return static_cast<HWND>(nullptr);
         std::vector<std::wstring> items;
         for (const auto& [id, name] : std::vector<std::pair<std::wstring, std::wstring>>{
                  {L"501", L"星河科技有限公司"}, {L"502", L"东方电子"}, {L"503", L"南方物流"}}) {
           // A result is the id and the name, each in base64, with a colon between them; 501 and
           // its company make one such item.
           items.push_back(WStrToBase64(id) + L":" + WStrToBase64(name));
         }
         // Hands over the rows as the answer to a search that was never sent.
         o.searchCompany->OnSearchResult(true, items);
         return o.searchCompany->GetHWND();
       }},
      {"chat.png", [](Owners&) { return OpenChatShot(L"123456789"); }},
      {"save_userinfo.png",
       [](Owners& o) {
         o.serviceAgent = std::make_unique<CZTClient>();
         o.serviceAgent->login_name = L"wangxm";
         o.serviceAgent->m_permissions[15] = true;  // tickets
         o.customer = std::make_unique<CZTClient>();
         o.customer->SetAccount(L"123456789");
         // The record is filled completely before the dialog is made from it, so the dialog opens
         // with the customer's details in place.
         o.serviceRecord = std::make_unique<ZTConnectUserInfo>();
         o.serviceRecord->contactPerson = L"张三";
         o.serviceRecord->contactPhone = L"13800000000";
         o.serviceRecord->computerName = L"ZHANGSAN-PC";
         o.serviceRecord->email = L"zhangsan@example.com";
         o.serviceRecord->problemDesc = L"打印机无法打印";
         o.afterService = std::make_unique<CZTSaveUserInfoDlg>(*o.serviceAgent, *o.customer, *o.serviceRecord, false,
                                                               false, false, L"", L"T-1024", nullptr);
         if (!o.afterService->CreateWithStyle(nullptr, L"")) return static_cast<HWND>(nullptr);
         // The solution is not part of the record, so it is typed into the control itself, which
         // exists only after the window is created. A skin without that control just leaves it
         // out.
         if (auto* solution = o.afterService->GetPaintManager()->FindControl(L"edit_solution")) {
           solution->SetText(L"重新安装了打印机驱动");
         }
         return o.afterService->GetHWND();
       }},
      {"charge.png",
       [](Owners& o) {
         // Prices are kept as text, so "12.50" is passed on as written. The list is complete
         // before the dialog gets its address, because a later push_back could move the elements.
         for (const auto& [id, name, price] : std::vector<std::tuple<const wchar_t*, const wchar_t*, const wchar_t*>>{
                  {L"1", L"远程协助", L"0"}, {L"2", L"上门服务", L"12.50"}, {L"3", L"年度维护", L"100"}}) {
           ZTServiceChargeInfo type;
           type.id = id;
           type.name = name;
           type.priceText = price;
           o.serviceTypes.push_back(type);
         }
         auto* dialog = new CZTSelectServiceTypeDlg(false, &o.serviceTypes, L"120.00", L"2", L"星河科技", &o);
         if (!dialog->CreateWithStyle(nullptr, L"")) return static_cast<HWND>(nullptr);
         return dialog->GetHWND();
       }},
      {"overdue_tip.png",
       [](Owners& o) {
         auto* tip = new CZTOverdueTipDlg(&o);  // deletes itself
         if (!tip->CreateWithStyle(nullptr, L"")) return static_cast<HWND>(nullptr);
         return tip->GetHWND();
       }},
      {"version.png",
       [](Owners& o) {
         auto* dialog = new CZTVersionDlg(&o);
         dialog->CreateWithStyle(nullptr, L"");
         return dialog->GetHWND();
       }},
  };
  // These two need a page server, so without --pages they are left out and do not count as
  // failures. Each function keeps its own copy of the host.
  if (!pages.empty()) {
    shots.push_back({"crm_bind.png", [pages](Owners&) { return OpenCrmBindShot(pages); }});
    shots.push_back({"save_userinfo_page.png", [pages](Owners&) { return OpenAfterServicePageShot(pages); }});
  }
  // Shared by the shots, so a member set by one is still there for the next; the main window's
  // pointer is the one that has to be cleared between them.
  Owners owners;
  int failed = 0;
  for (const Shot& shot : shots) {
    HWND window = shot.open(owners);
    // Lets the new window handle its waiting messages, such as those for size and paint, before it
    // is drawn.
    Pump();
    // Sample data, not the running program: the names say so.
    std::string path = out + "/sample-" + shot.file;
    std::string error;
    // The null test comes first, so a window that did not open is never passed on to be drawn. The
    // error text is then empty, which is why the message below is chosen by the window.
    if (!window || !dui_draw::SaveWindowPng(window, path, &error)) {
      std::fprintf(stderr, "windowshots: %s not saved: %s\n", shot.file, window ? error.c_str() : "the window did not open");
      ++failed;
    } else {
      // A client rectangle starts at 0,0, so right and bottom are the width and height to print.
      RECT rc{};
      GetClientRect(window, &rc);
      std::printf("windowshots: %s (%ldx%ld)\n", path.c_str(), static_cast<long>(rc.right), static_cast<long>(rc.bottom));
      // Written out at once, so that the finished pictures are still listed if a later window ends
      // the program.
      std::fflush(stdout);
    }
    // The main window closes as at the exit (its owner deletes it after the final message).
    if (owners.mainWindow && owners.mainWindow->Handle() == window) owners.mainWindow->CloseWindow(true);
    // The main window may be gone already after its own way of closing, hence the IsWindow test;
    // the other windows are destroyed here.
    if (window && IsWindow(window)) DestroyWindow(window);
    // Runs what the closing left in the queue, so that the old window is finished before the next
    // shot opens.
    Pump();
  }
  // Called once after the last shot and not after each page, and only when page shots were asked
  // for.
  if (!pages.empty()) EndPageShots();
  return failed == 0 ? 0 : 1;
}
