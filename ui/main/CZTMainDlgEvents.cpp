// The main window's controls and raw input: clicks, menus, item selections and clicks, text
// changes, keys, the mouse, and the close.
#include <cwctype>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/CZTOEM.h"
#include "im/CZTIMClient.h"
#include "session/CZTClient.h"
#include "ui/main/CZTChatListUI.h"
#include "ui/main/CZTMainDlg.h"
#include "ui/main/CZTWaitingUI.h"
#include "ui/shell/CZTMenuDlg.h"
#include "ui/shell/ui_helpers.h"

using namespace DuiLib;

namespace {

// Receives the main window's notifications and raw input and passes each to the controller or page
// it concerns. OnNotify sorts by type, and OnClickNotify then sorts clicks by control name, with
// some name prefixes going whole to a list controller. Pages change through ShowPage, which also
// keeps the pin and return buttons in step with m_defaultPage. Closing normally hides the window:
// it ends only when m_allowClose is set, and OnDestroy then stops the sources of posted work
// before freeing what is left.
constexpr const wchar_t* kVendorNoConsole = L"mhx2740";
constexpr int kStatusMenuWidth = 76;

bool Is(const std::wstring& name, const wchar_t* other) { return EqualNoCase(name, other); }

// A missing control gives an empty name, so callers can compare names along a parent chain without
// testing for null.
std::wstring NameOf(CControlUI* control) { return control ? std::wstring(control->GetName()) : std::wstring(); }

CControlUI* Ancestor(CControlUI* control, int generations) {
  // Zero generations give the control itself; a chain that ends too early gives null.
  for (int i = 0; control && i < generations; ++i) control = control->GetParent();
  return control;
}

// The pages that show a return button and can be made the start page. Page 0 is not among them, as
// m_defaultPage is 0 when nothing is pinned.
bool IsPinnable(int page) { return page == 4 || page == 7 || page == 8 || page == 9 || page == 10; }

}  // namespace

void CZTMainDlg::OnNotify(TNotifyUI& msg) {
  const std::wstring type = msg.sType;
  if (Is(type, DUI_MSGTYPE_TIMER)) {
    // The room leave timer belongs to the chat list; other timers, and this one when there is no
    // chat list, go to OnTimer. The contacts controller sees the timer message in both cases.
    if (m_chatList && msg.wParam == CZTChatListUI::kRoomLeaveTimer) {
      m_chatList->Notify(msg);
    } else {
      OnTimer(static_cast<UINT>(msg.wParam));
    }
    if (m_userList) m_userList->OnNotify(msg);
    return;
  }
  const std::wstring name = NameOf(msg.pSender);
  if (Is(type, DUI_MSGTYPE_CLICK)) {
    OnClickNotify(msg, name);
  } else if (Is(type, DUI_MSGTYPE_MENU)) {
    OnContextMenu(msg);
  } else if (Is(type, DUI_MSGTYPE_ITEMSELECT)) {
    OnItemSelect(msg, name);
  } else if (Is(type, DUI_MSGTYPE_ITEMCLICK)) {
    OnItemClick(msg);
  } else if (Is(type, DUI_MSGTYPE_TEXTCHANGED)) {
    OnTextChanged(msg, name);
  }
  // The chat list sees these notifications after the window's own handling, whatever the control
  // was. Timers have returned above.
  if (m_chatList) m_chatList->Notify(msg);
}

void CZTMainDlg::OnClickNotify(TNotifyUI& msg, const std::wstring& name) {
  const bool alternative = m_profile && m_profile->m_alternativeLayout;
  // Tested by its full name, because it lacks the "wait_" prefix that sends the other waiting list
  // buttons to their controller.
  if (m_waiting && Is(name, L"btn_send_msg")) {
    m_waiting->ShowMassMessageDialog();
    return;
  }
  // rfind with position 0 tests for a prefix: it can match at the start and nowhere else. Unlike
  // Is, it respects upper and lower case.
  if (m_waiting && name.rfind(L"wait_", 0) == 0) {
    m_waiting->Notify(msg);
    return;
  }
  if (m_supportList && name.rfind(L"support_", 0) == 0) {
    m_supportList->OnNotify(msg);
    return;
  }
  if (m_userList && name.rfind(L"user_", 0) == 0) {
    m_userList->OnNotify(msg);
    return;
  }
  if (Is(name, L"setbtn")) {
    ShowSettingsDialog();
  } else if (Is(name, L"bill_refresh_waitdeal")) {
    // The old rows go at once, and the reply brings new ones. The order type comes from the combo
    // box, whose GetCurSel is negative when nothing is chosen; no request is made then.
    if (auto* list = FindControlAs<CListUI>(L"_bill_waitdeal_list", L"List")) list->RemoveAll();
    auto* types = FindControlAs<CComboUI>(L"combo_billtype", L"Combo");
    if (types && types->GetCurSel() >= 0) GetUntreatedOrderList(types->GetCurSel());
  } else if (Is(name, L"bill_refresh_dispatch")) {
    if (auto* list = FindControlAs<CListUI>(L"_bill_dispatch_list", L"List")) list->RemoveAll();
    GetSendOrderList();
  } else if (Is(name, L"opt_refresh")) {
    msg.pSender->SetEnabled(false);
    // The company tree starts again from its groups; their reply enables the button.
    if (m_userList) {
      m_userList->Refresh();
    } else {
      GetAllUserGroup();
    }
  } else if (Is(name, L"btn_more") && m_userList && Is(NameOf(Ancestor(msg.pSender, 1)), L"hor_more")) {
    // The row container of the company tree's "more" row loads the group's next page.
    CControlUI* row = Ancestor(msg.pSender, 3);
    // The tree is recognised by counting parents: the button sits in hor_more, the row is its
    // third ancestor, and the list is two above the row. A change of the layout's nesting has to
    // be followed here.
    if (row && Is(NameOf(Ancestor(row, 2)), L"_user_list")) {
      // Disabled before loading, so a second click cannot ask for the same page again.
      msg.pSender->SetEnabled(false);
      m_userList->LoadMoreCompanies(row);
    }
  } else if (Is(name, L"opt_refresh1")) {
    // List and groups are emptied before the request; OnGetAllGroups enables the button again if
    // the request fails.
    if (auto* list = FindControlAs<CListUI>(L"_mycantact_list", L"List")) list->RemoveAll();
    msg.pSender->SetEnabled(false);
    if (m_userList) m_userList->ClearGroups();
    if (m_profile) GetAllGroups(m_profile->login_name, m_profile->company_id, m_profile->client_id, L"chs");
  } else if (Is(name, L"menubtn")) {
    RECT rc = msg.pSender->GetPos();
    // The menu needs screen coordinates, while GetPos is relative to the window's client area.
    POINT pt{rc.left - 5, rc.bottom - 5};
    ClientToScreen(m_hWnd, &pt);
    ShowMainMenu(pt.x, pt.y);
  } else if (Is(name, L"colorskinbtn")) {
    ShowSkinPicker();
  } else if (Is(name, L"btn_status")) {
    ShowStatusMenu(msg.pSender);
  } else if (Is(name, L"btn_connect")) {
    StartConnect(EditIdText(), nullptr, false);
  } else if (Is(name, L"btn_cancel")) {
    CancelConnect(EditIdText());
  } else if (Is(name, L"opt_ask") || Is(name, L"opt_ask1")) {
    ShowPage(kPageAsk);
  } else if (Is(name, L"opt_main")) {
    ShowPage(alternative ? kPageMainAlternative : kPageMain);
  } else if (Is(name, L"opt_callcenter") || Is(name, L"opt_callcenter1")) {
    // Shows no page itself and just makes a GetRand request. The first argument tells such
    // requests apart: 4 here, 5 for the tickets, 2 for the user management, 0 for btn_support.
    GetRand(4, 0);
  } else if (Is(name, L"opt_remote") || Is(name, L"opt_remote1")) {
    ShowPage(kPageRemote);
  } else if (Is(name, L"opt_visit") || Is(name, L"opt_visit1")) {
    ShowPage(kPageVisit);
  } else if (Is(name, L"opt_ticket")) {
    SetVisibleIf(L"ticket_count", false);
    GetRand(5, 0);
  } else if (Is(name, L"opt_waitdeal")) {
    SelectTab(L"bill_switch", 0);
  } else if (Is(name, L"opt_areadlydispatch")) {
    SelectTab(L"bill_switch", 1);
  } else if (Is(name, L"opt_chat_online")) {
    SelectTab(L"chat_switch", 0);
  } else if (Is(name, L"btn_addtask")) {
    OpenNewTask();
  } else if (Is(name, L"opt_message")) {
    SelectTab(L"chat_switch", 1);
  } else if (Is(name, L"opt_support")) {
    if (m_switch) ShowPage(kPageSupport);
  } else if (Is(name, L"opt_contacter")) {
    if (m_switch) {
      ShowPage(kPageContacts);
      SelectTab(L"switch_user", 1);
      SelectOption(L"opt_companycustom", true);
    }
    if (CControlUI* menu = FindControl(L"menubtn")) menu->SetFocus();
  } else if (Is(name, L"opt_mycontacts")) {
    SelectTab(L"switch_user", 0);
  } else if (Is(name, L"opt_companycustom")) {
    SelectTab(L"switch_user", 1);
  } else if (Is(name, L"opt_recent")) {
    SelectTab(L"switch_user", 2);
  } else if (Is(name, L"opt_manageuser")) {
    GetRand(2, 0);
  } else if (Is(name, L"opt_app")) {
    if (m_switch) ShowPage(kPageApps);
    SetVisibleIf(L"control_tip1", false);
  } else if (Is(name, L"btn_fix")) {
    if (m_switch) PinDefaultPage(true);
  } else if (Is(name, L"btn_cancel_fix")) {
    PinDefaultPage(false);
  } else if (Is(name, L"btn_return")) {
    if (m_switch) {
      ShowPage(alternative ? kPageMainAlternative : kPageMain);
      SetVisibleIf(L"hor_tool", false);
    }
  } else if (Is(name, L"btn_download")) {
    if (m_switch) ShowPage(kPageDownload);
  } else if (Is(name, L"opt_session")) {
    if (m_switch) ShowPage(kPageSessions);
    SetVisibleIf(L"control_tip1", false);
  } else if (Is(name, L"btn_copy1")) {
    CopyLink(L"edit_url1");
  } else if (Is(name, L"btn_copy2")) {
    CopyLink(L"edit_url2");
  } else if (Is(name, L"btn_support")) {
    // For this one vendor ID the button does nothing.
    if (CZTConfig::GetInstance().GetVendorId() != kVendorNoConsole) GetRand(0, 0);
  } else if (m_bills && name.rfind(L"bill_", 0) == 0) {
    // Comes last on purpose: the two bill_refresh_ buttons have the same prefix but are handled
    // above by the window itself.
    m_bills->Notify(msg);
  }
  // "btn_send_msg", "btn_more" and the names beginning "support_", "user_",
  // "chat_" (and the page buttons of the chat lists) belong to the list controllers; "call_" to
  // nobody. Without the controllers they do nothing here.
}

void CZTMainDlg::ShowPage(int page) {
  if (m_switch) m_switch->SelectItem(page);
  CControlUI* fix = FindControl(L"btn_fix");
  CControlUI* cancelFix = FindControl(L"btn_cancel_fix");
  CControlUI* back = FindControl(L"btn_return");
  if (fix && cancelFix && back) {
    // With page 7 shown and 7 as the default, the cancel button appears and the pin button is
    // hidden; with 0 as the default it is the other way round. Pages that cannot be pinned hide
    // all three buttons.
    if (IsPinnable(page)) {
      back->SetVisible(true);
      fix->SetVisible(page != m_defaultPage);
      cancelFix->SetVisible(page == m_defaultPage);
    } else {
      back->SetVisible(false);
      fix->SetVisible(false);
      cancelFix->SetVisible(false);
    }
  }
  // These options do not stay marked, not even the one whose click led here. They act as plain
  // buttons that open a page.
  for (const wchar_t* option : {L"opt_ask", L"opt_callcenter", L"opt_remote", L"opt_visit", L"opt_ticket"}) {
    SelectOption(option, false);
  }
}

void CZTMainDlg::PinDefaultPage(bool pin) {
  // Pinning stores the page now shown; unpinning stores 0. The value is kept per account, and
  // ShowPage compares with it.
  m_defaultPage = pin && m_switch ? m_switch->GetCurSel() : 0;
  m_ini.WriteInt(AccountSection(), L"init_ui", m_defaultPage);
  ShowBox(pin ? Text(L"nail_tip", L"已设置当前页面为默认页面，下次启动时主窗口将直接显示该页面！")
              : Text(L"nail_cancel_tip", L"已取消设置当前页面为默认页面，下次启动时主窗口将直接显示服务大厅！"));
  SetVisibleIf(pin ? L"btn_fix" : L"btn_cancel_fix", false);
  SetVisibleIf(pin ? L"btn_cancel_fix" : L"btn_fix", true);
}

void CZTMainDlg::ShowBox(const std::wstring& text) { CreateMessageBox(text, m_hWnd, nullptr, 0); }

void CZTMainDlg::CopyLink(const wchar_t* editName) {
  auto* edit = FindControlAs<CRichEditUI>(editName, L"RichEdit");
  if (!edit) return;
  edit->SetSelAll();
  edit->Copy();
}

void CZTMainDlg::ShowSettingsDialog() {
  // The dialog is kept in m_settings and shown again later, so the configuration is read only when
  // it is first made.
  if (!m_settings) {
    CZTConfig& config = CZTConfig::GetInstance();
    int waitingLimit = 0;
    std::wstring limitTip;
    config.GetMaxWaitUser(waitingLimit, limitTip);
    m_settings = new CZTMainSetDlg(m_profile ? m_profile->real_name : L"", config.IsSendByEnter(),
                                   config.GetShakeWindow(), config.GetChatVoiceRemind(), config.GetQueueVoiceRemind(),
                                   config.GetUrgeNotify(), config.GetSetMaxWaitUser(), waitingLimit, limitTip, this);
    m_settings->CreateWithStyle(m_hWnd, L"");
    m_settings->CenterWindow();
  }
  m_settings->ShowWindow(true);
}

void CZTMainDlg::ShowSkinPicker() {
  // Made on first use and kept, like the settings dialog; the background index is passed only at
  // that time.
  if (!m_skinPicker) {
    m_skinPicker = new CZTChangeSkinDlg(this, m_backgroundIndex);
    m_skinPicker->CreateWithStyle(m_hWnd, L"");
    m_skinPicker->CenterWindow();
  }
  m_skinPicker->ShowWindow(true);
}

void CZTMainDlg::ShowMainMenu(int x, int y) {
  if (m_owner) m_owner->OnShowMenu(m_hWnd, x, y);
}

void CZTMainDlg::ShowStatusMenu(CControlUI* sender) {
  RECT rc = sender->GetPos();
  POINT pt{rc.left, rc.bottom - 5};
  ClientToScreen(m_hWnd, &pt);
  std::vector<ZTMenuItemInfo> items;
  auto add = [&](int id, const wchar_t* key, const wchar_t* text, const wchar_t* icon) {
    ZTMenuItemInfo item(id, Text(key, text));
    item.icon = icon;
    items.push_back(item);
  };
  // Online, the user can choose between idle and hidden; otherwise the menu has just the offline
  // entry, which OnMenuItemClick does not accept as a choice.
  if (m_online) {
    add(kStatusIdle, L"idle", L"空闲", L"btn_idle.png");
    add(kStatusHidden, L"outline", L"隐身", L"btn_invisible.png");
  } else {
    add(kStatusOffline, L"offline", L"离线", L"btn_offline.png");
  }
  auto* menu = new CZTMenuDlg(kStatusMenu, nullptr, this, false, false);
  menu->Popup(m_hWnd, pt.x, pt.y, kStatusMenuWidth, items, true);
}

void CZTMainDlg::OnMenuItemClick(int menuId, int itemId) {
  // Both contact menus share this callback with the status menu, so they are sorted out first by
  // menu ID.
  if (menuId == kContactMenu || menuId == kRecentMenu) {
    OnContactMenuChoice(menuId, itemId);
    return;
  }
  // For the status menu the item ID is itself the online state that gets set.
  if (menuId != kStatusMenu || !m_profile) return;
  // States beyond 4 (offline) are no choice.
  if (itemId != m_profile->m_onlineState && itemId >= 0 && itemId <= 4) SetOnlineState(itemId);
}

void CZTMainDlg::OnContextMenu(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (!sender) return;
  POINT pt = msg.ptMouse;
  // The notification's mouse position is relative to the client area, but menus open at screen
  // coordinates.
  ClientToScreen(m_hWnd, &pt);
  // True if the sender, or its ancestor that many levels up, has the name. With 0 generations both
  // tests look at the sender itself.
  auto namedOrAncestor = [sender](const wchar_t* name, int generations) {
    return Is(NameOf(sender), name) || Is(NameOf(Ancestor(sender, generations)), name);
  };
  // A right click may land on the list or on a row inside it; the row's list is two levels up,
  // past the list's body. The third argument of ShowContactMenu says which list it was: 1 here, 0
  // for the contact list and 2 for the search results.
  if (namedOrAncestor(L"_user_list", 2)) {
    ShowContactMenu(pt.x, pt.y, 1);
  } else if (namedOrAncestor(L"_temp_contacter_list", 0) || Is(NameOf(sender->GetParent()), L"temp_user_ver") ||
             Is(NameOf(Ancestor(sender, 2)), L"_temp_contacter_list")) {
    // A recent row sits in the list's body, two generations below the list.
    ShowRecentMenu(pt.x, pt.y);
  } else if (namedOrAncestor(L"_mycantact_list", 0) || Is(NameOf(sender->GetParent()), L"my_contact_vec")) {
    ShowContactMenu(pt.x, pt.y, 0);
  }
  // Tested apart from the rows above, as the search results may sit inside another list.
  if (namedOrAncestor(L"_search_user_list", 2)) ShowContactMenu(pt.x, pt.y, 2);
}

void CZTMainDlg::OnItemSelect(TNotifyUI& msg, const std::wstring& name) {
  if (Is(name, L"combo_id")) {
    const std::wstring text = msg.pSender->GetText();
    // Picking a recent entry copies its text to the ID field; an empty text does not wipe what is
    // there.
    if (m_editId && !text.empty()) m_editId->SetText(text.c_str());
  } else if (Is(name, L"_main_search_list")) {
    OnIdSearchChoice();
  } else if (m_userList && (name.rfind(L"_search_list", 0) == 0 || name.rfind(L"combo_search", 0) == 0)) {
    m_userList->OnNotify(msg);
  } else if (Is(name, L"combo_billtype")) {
    auto* types = static_cast<CComboUI*>(msg.pSender->GetInterface(L"Combo"));
    if (types && types->GetCurSel() >= 0) GetUntreatedOrderList(types->GetCurSel());
  }
}

void CZTMainDlg::OnIdSearchChoice() {
  if (!m_searchList || m_searchList->GetCount() == 0) return;
  // GetItemAt gives null for a selection outside the list, for example when nothing is selected.
  CControlUI* row = m_searchList->GetItemAt(m_searchList->GetCurSel());
  if (!row) return;
  // A row with tag 1 is no ID: it leads to the search field of the contacts page. Other rows put
  // their text into the ID field.
  if (row->GetTag() == 1) {
    if (m_editId) m_editId->SetText(L"");
    m_searchList->SetVisible(false);
    ShowPage(kPageContacts);
    SelectOption(L"opt_companycustom", true);
    SelectTab(L"switch_user", 1);
    if (CControlUI* search = FindControl(L"edit_search")) search->SetFocus();
    return;
  }
  if (m_editId) m_editId->SetText(row->GetText());
  m_searchList->SetVisible(false);
}

void CZTMainDlg::OnItemClick(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (sender && m_userList && Is(sender->GetClass(), L"ListContainerElementUI")) {
    // A row's parent is the list's body and the next one up the list, whose name decides the
    // handler.
    const std::wstring tree = NameOf(Ancestor(sender, 2));
    if (Is(tree, L"_mycantact_list")) m_userList->OnContactRowClick(sender);
    if (Is(tree, L"_user_list") || Is(tree, L"_user_manage_list")) m_userList->OnCompanyRowClick(sender);
    // Container rows end here even if no list matched, so the code below sees text rows only.
    return;
  }
  if (!sender || !Is(sender->GetClass(), L"ListTextElementUI")) return;
  const std::wstring list = NameOf(Ancestor(sender, 2));
  auto* row = static_cast<CListTextElementUI*>(sender->GetInterface(L"ListTextElement"));
  if (!row) return;
  if (Is(list, L"_waiting_list")) {
    OnWaitingRowClick(row);
  } else if (Is(list, L"_session_list")) {
    // The chat is identified by the row's first column and its tag, which is narrowed to 16 bits.
    if (m_owner) m_owner->ActivateChat(std::wstring(row->GetText(0)), static_cast<uint16_t>(row->GetTag()));
  }
}

void CZTMainDlg::OnWaitingRowClick(CControlUI* sender) {
  auto* row = static_cast<CListTextElementUI*>(sender);
  std::wstring id = row->GetText(0);
  // Keeps what follows the last "> ", if there is one. For "abc> 12345" the mark is 3, and
  // substr(5) leaves "12345". A row holding the bare ID is used whole.
  const size_t mark = id.rfind(L"> ");
  if (mark != std::wstring::npos) id = id.substr(mark + 2);
  for (size_t i = 0; i < m_recentIds.size(); ++i) {
    if (m_recentIds[i].customerId != id) continue;
    // A known ID gets its full display text. Text first and selection second: OnTextChanged
    // deselects the combo box when edit_id changes, which would undo a selection made earlier.
    if (m_editId) m_editId->SetText(m_recentIds[i].GetDisplayText().c_str());
    if (m_comboId && static_cast<int>(i) < m_comboId->GetCount()) m_comboId->SelectItem(static_cast<int>(i), false, false);
    return;
  }
  if (m_editId) m_editId->SetText(id.c_str());
  // An unknown ID has no recent entry, so the combo box shows none.
  if (m_comboId) m_comboId->SelectItem(-1, false, false);
}

void CZTMainDlg::OnTextChanged(TNotifyUI& msg, const std::wstring& name) {
  if (m_userList && name.rfind(L"edit_search", 0) == 0) {
    m_userList->OnNotify(msg);
    return;
  }
  if (!Is(name, L"edit_id")) return;
  // A typed text no longer stands for the chosen recent entry.
  if (m_comboId) m_comboId->SelectItem(-1, false, false);
  if (!m_searchList) return;
  // Hidden before anything else, so an emptied field leaves no list open. Then the rows are built
  // anew from the text, and the list returns only if some matched.
  m_searchList->SetVisible(false);
  if (EditIdText().empty()) return;
  m_searchList->RemoveAll();
  FillIdSearchList(EditIdText());
  // An empty list stays hidden.
  if (m_searchList->GetCount() > 0) m_searchList->SetVisible(true);
}

LRESULT CZTMainDlg::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam != VK_RETURN) return FALSE;
  const bool barred = m_profile && m_profile->m_rights.connectByIdBarred;
  // Enter starts a connection only on the remote page, while online and without the bar on
  // connecting by ID. It still counts as handled otherwise.
  if (!barred && CurrentPage() == kPageRemote && m_online) StartConnect(EditIdText(), nullptr, false);
  return TRUE;
}

LRESULT CZTMainDlg::OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  // The handler only adjusts texts and lists; leaving this FALSE lets DuiLib go on to treat the
  // click as usual.
  bHandled = FALSE;
  const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  auto inside = [&pt](CControlUI* control) {
    if (!control) return false;
    RECT rc = control->GetPos();
    return PtInRect(&rc, pt) != FALSE;
  };
  if (CurrentPage() == kPageDownload) {
    CControlUI* list = FindControl(L"_search_list");
    CControlUI* search = FindControl(L"edit_search");
    if (!list || !search) return 0;
    if (inside(search)) {
      const std::wstring text = search->GetText();
      // The hint is real text in the field, not a drawn placeholder, so it has to be recognised
      // and removed when the user clicks in.
      if (text.empty() || text == Text(L"search_user", L"在此输入要查询的信息")) search->SetText(L"");
    } else if (!inside(list) && list->IsVisible()) {
      list->SetVisible(false);
    }
    return 0;
  }
  auto* edit = static_cast<CLabelUI*>(m_editId ? m_editId->GetInterface(L"Label") : nullptr);
  if (!m_searchList || !m_editId || !m_comboId) return 0;
  const std::wstring hint = Text(L"ID_tip", L"在这里输入对方ID，然后点击下面“连接”");
  const std::wstring text = EditIdText();
  if (inside(m_editId)) {
    // Normal text colour for typing; the lighter one further down marks the hint.
    if (edit) edit->SetTextColor(0xFF474747);
    if (text.empty() || text == hint) m_editId->SetText(L"");
    return 0;
  }
  // The list must stay open when the click is inside it, or it would vanish before the row could
  // be chosen.
  if (inside(m_searchList) || inside(m_comboId)) return 0;
  // A click elsewhere puts the hint back into an empty field, and the open list is then closed.
  if (text.empty() || text == hint) {
    m_editId->SetText(hint.c_str());
    if (edit) edit->SetTextColor(0xFF646464);
  } else if (edit) {
    edit->SetTextColor(0xFF474747);
  }
  if (m_searchList->IsVisible()) m_searchList->SetVisible(false);
  return 0;
}

LRESULT CZTMainDlg::OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  if (CurrentPage() == kPageContacts && m_userList) {
    // bHandled is passed by reference, so the controller can claim the mouse move itself.
    m_userList->ShowIDList(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, bHandled);
    return 0;
  }
  if (CurrentPage() != kPageCall) return 0;
  CControlUI* tip = FindControl(L"call_tip");
  CControlUI* box = FindControl(L"ver_calltip");
  if (!tip || !box) return 0;
  const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  RECT rc = tip->GetPos();
  // Set again on each move over the page, so the box shows just while the mouse is over call_tip.
  box->SetVisible(PtInRect(&rc, pt) != FALSE);
  return 0;
}

// The decision comes back through OnCloseChoice, either from the user or from a setting already
// made.
void CZTMainDlg::OnCloseButton(TNotifyUI&) { CZTClostTipDlg::AskOrApply(m_hWnd, this); }

void CZTMainDlg::OnCloseChoice(int choice) {
  if (choice == CZTClostTipDlg::kChoiceMinimise) {
    // Ends in OnClose, which hides the window while m_allowClose is not set.
    Close(1);  // hidden: the exit flag is clear
  } else if (choice == CZTClostTipDlg::kChoiceExit && m_owner) {
    m_owner->OnExit();
  }
}

LRESULT CZTMainDlg::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // Marking the message as handled keeps the base class from destroying the window, so everything
  // it holds stays in use.
  if (!m_allowClose) {
    ::ShowWindow(m_hWnd, SW_HIDE);
    bHandled = TRUE;
    return 0;
  }
  return CZTWindowImplBase::OnClose(uMsg, wParam, lParam, bHandled);
}

LRESULT CZTMainDlg::OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // Requests are cancelled before the controllers go, as the reply methods work on them.
  CancelRequests();
  m_waiting.reset();  // its rows go with the window
  m_userList.reset();
  // Nothing may post to the window once it is gone: the requester's worker and the IM client
  // end first, then what they posted and the window did not take yet is freed.
  m_imRequester.Stop();
  // The second and last source of posted tasks. Freeing them before this point could miss one
  // posted meanwhile.
  m_im->Disconnect();
  FreePendingTasks();
  return CZTWindowImplBase::OnDestroy(uMsg, wParam, lParam, bHandled);
}

void CZTMainDlg::OnFinalMessage(HWND hWnd) {
  // Runs once more for tasks that were still queued after OnDestroy. The owner is told last, after
  // the window's own cleanup is done.
  FreePendingTasks();
  CZTWindowImplBase::OnFinalMessage(hWnd);
  if (m_owner) m_owner->OnMainDlgFinalMessage();
}
