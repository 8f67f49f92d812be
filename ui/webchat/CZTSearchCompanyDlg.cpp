/*
 * Shows companies in a list that can be filtered, and reports the one picked, or the wish to add a
 * new one, to the owner. The owner is asked for the companies once at the start and answers
 * through OnSearchResult, which fills m_found; typing then filters that map without asking again.
 * A row, its option and its label are tied together by one index, held in their names and in the
 * row's tag. While the edit's tag is 1, text set by the dialog itself does not start the filter.
 */
#include "ui/webchat/CZTSearchCompanyDlg.h"

#include <cwchar>

#include "dui/UIList.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "ui/shell/ui_helpers.h"

using namespace DuiLib;

namespace {

std::wstring Trimmed(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t\r\n");
  // Text made up of blanks alone becomes empty, which FillList takes as no filter.
  if (first == std::wstring::npos) return L"";
  const size_t last = text.find_last_not_of(L" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::wstring Formatted(const wchar_t* format, int index) {
  // The longest name made here, element_ with an int of up to 11 characters, needs 20 places with
  // its null.
  wchar_t name[32];
  std::swprintf(name, 32, format, index);
  return name;
}

}  // namespace

CZTSearchCompanyDlg::CZTSearchCompanyDlg(bool deleteSelf, CZTSearchCompanyDlgCallback* owner, bool flag, uint32_t tag)
    : CZTWindowImplBase(deleteSelf), m_owner(owner), m_flag(flag), m_tag(tag) {}

std::wstring CZTSearchCompanyDlg::Hint() const {
  return CZTLanguage::GetInstance().GetText(kSection, L"input_company", L"在这里查询要绑定的公司名称");
}

void CZTSearchCompanyDlg::OnInitWindow() {
  CZTWindowImplBase::OnInitWindow();
  m_edit = m_PaintManager.FindControl(L"edit_company");
  m_list = FindControlAs<CListUI>(L"_company_list", L"List");
  // Comes last because an owner that answers at once already needs m_list.
  if (m_owner) m_owner->OnSearchCompany(L"");
}

void CZTSearchCompanyDlg::OnSearchResult(bool ok, const std::vector<std::wstring>& items) {
  if (CControlUI* search = m_PaintManager.FindControl(L"btn_search")) search->SetEnabled(true);
  if (m_list) m_list->RemoveAll();
  if (!ok || items.empty()) return;
  m_found.clear();
  size_t skipped = 0;
  for (const std::wstring& item : items) {
    const size_t colon = item.find(L':');
    // An item is two Base64 parts around one colon. Base64 has no colon of its own, so none or
    // more than one means the item cannot be split reliably.
    if (colon == std::wstring::npos || item.find(L':', colon + 1) != std::wstring::npos) {
      ++skipped;
      continue;
    }
    // An id that occurs twice keeps the later name. The map orders ids as text, so 10 comes before
    // 9 in the list.
    m_found[Base64ToWStr(item.substr(0, colon))] = Base64ToWStr(item.substr(colon + 1));
  }
  if (skipped) WriteLog(L"company search: " + std::to_wstring(skipped) + L" malformed items skipped", L"ui");
  FillList(L"");
}

void CZTSearchCompanyDlg::ApplyFilter() {
  if (m_list) m_list->RemoveAll();
  std::wstring text = m_edit ? std::wstring(m_edit->GetText()) : std::wstring();
  // The hint stands in the edit as ordinary text and must not be searched for.
  if (text == Hint()) text.clear();
  FillList(Trimmed(text));
}

// Appends rows, so callers empty the list first. The index counts only the rows shown, which keeps
// the numbers free of gaps under a filter; the match is case-sensitive.
void CZTSearchCompanyDlg::FillList(const std::wstring& text) {
  int index = 0;
  for (const auto& [id, name] : m_found) {
    if (!text.empty() && name.find(text) == std::wstring::npos) continue;
    AddRow(index++, id, name);
  }
}

void CZTSearchCompanyDlg::AddRow(int index, const std::wstring& id, const std::wstring& name) {
  if (!m_list) return;
  auto* row = new CListContainerElementUI;
  row->SetTag(static_cast<UINT_PTR>(index));
  row->SetName(Formatted(L"element_%d", index).c_str());
  row->SetFixedHeight(kRowHeight);
  row->SetMinHeight(kRowHeight);
  row->SetMaxHeight(kRowHeight);
  row->SetInset(RECT{30, 0, 0, 0});
  row->SetToolTip(name.c_str());
  auto* option = new COptionUI;
  option->SetFloat(true);
  option->SetFixedXY(SIZE{5, 5});
  option->SetFixedWidth(13);
  option->SetFixedHeight(13);
  option->SetGroup(L"company");
  option->SetName(Formatted(L"opt_%d", index).c_str());
  option->SetSelectedImage(L"box-checked.png");
  auto* label = new CLabelUI;
  label->SetName(Formatted(L"label_%d", index).c_str());
  // Lets a click on the name reach the row, whose tag tells OnNotify which one it was.
  label->SetMouseEnabled(false);
  label->SetText(name.c_str());
  // The id travels as a number and ChooseRow turns it back into text, so it has to be decimal;
  // leading zeros do not survive.
  label->SetTag(static_cast<UINT_PTR>(std::wcstoll(id.c_str(), nullptr, 10)));
  label->SetTextColor(0xFF808080);
  row->Add(option);
  row->Add(label);
  // A row that the list did not take is still owned here.
  if (!m_list->Add(row)) delete row;
}

void CZTSearchCompanyDlg::SelectRow(int index) {
  // The options share a group: those before the row are cleared, the row's own is selected.
  for (int i = 0; i <= index; ++i) {
    CControlUI* control = m_PaintManager.FindControl(Formatted(L"opt_%d", i).c_str());
    auto* option = control ? static_cast<COptionUI*>(control->GetInterface(L"Option")) : nullptr;
    if (option) option->Selected(i == index, false);
  }
}

void CZTSearchCompanyDlg::ChooseRow(int index) {
  SelectRow(index);
  CControlUI* label = m_PaintManager.FindControl(Formatted(L"label_%d", index).c_str());
  if (!label) return;
  m_chosenName = label->GetText();
  m_chosenId = std::to_wstring(static_cast<long long>(label->GetTag()));
  if (m_edit) {
    // SetText raises a text change; with the tag at 1 OnNotify ignores it, otherwise the filter
    // would rebuild the list and drop the selection just made.
    m_edit->SetTag(1);
    m_edit->SetText(m_chosenName.c_str());
    m_edit->SetTag(0);
  }
}

void CZTSearchCompanyDlg::OnNotify(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const std::wstring type = msg.sType;
  const std::wstring name = msg.pSender->GetName();
  if (type == DUI_MSGTYPE_ITEMCLICK) {
    const auto index = static_cast<intptr_t>(msg.pSender->GetTag());
    if (index >= 0) ChooseRow(static_cast<int>(index));
    return;
  }
  if (type == DUI_MSGTYPE_TEXTCHANGED) {
    if (msg.pSender->GetTag() == 0 && name == L"edit_company") ApplyFilter();
    return;
  }
  if (type != DUI_MSGTYPE_CLICK) {
    CZTWindowImplBase::OnNotify(msg);
    return;
  }
  if (name == L"btn_ok") {
    // Without a choice the dialog closes and the owner hears nothing of a company.
    if (!m_chosenId.empty() && m_owner) m_owner->OnCompanyChosen(static_cast<int>(m_tag), m_chosenName, m_chosenId, m_flag ? L"1" : L"0");
    CloseOnce();
  } else if (name == L"btn_cancel" || name == L"btn_close") {
    CloseOnce();
  } else if (name == L"btn_search") {
    ApplyFilter();
  } else if (name == L"btn_add") {
    OpenAddCompany();
  } else {
    CZTWindowImplBase::OnNotify(msg);
  }
}

// The add-company dialog, once, with the names a new company may not take (those found and
// those added here), as a centred child of this dialog; its confirmation comes back through
// AddCompany.
void CZTSearchCompanyDlg::OpenAddCompany() {
  if (m_addDlg) {
    m_addDlg->ShowWindow(true, true);
    return;
  }
  std::map<std::wstring, std::wstring> taken = m_found;
  // insert does not overwrite, so an id present in both maps keeps the name from the search.
  taken.insert(m_added.begin(), m_added.end());
  m_addDlg = new CZTAddCompanyDlg(false, taken, this);
  if (!m_addDlg->CreateWithStyle(m_hWnd, L"")) {
    WriteLog(L"company search: the add-company dialog could not be made", L"ui");
    // Without a window no final message will come to delete the dialog, so it is deleted here.
    delete m_addDlg;
    m_addDlg = nullptr;
    return;
  }
  m_addDlg->CenterWindow();
  m_addDlg->ShowWindow(true, true);
}

void CZTSearchCompanyDlg::OnAddCompanyDlgFinal(CZTAddCompanyDlg* dialog) {
  if (dialog != m_addDlg) return;
  // Cleared so that the next request makes a new dialog; a report from a dialog other than the
  // current one is ignored above.
  m_addDlg = nullptr;
  delete dialog;
}

void CZTSearchCompanyDlg::AddCompany(const std::wstring& name, bool showToAll) {
  if (m_owner) m_owner->OnAddCompany(name, showToAll);
}

void CZTSearchCompanyDlg::OnAddCompanyResult(bool ok, const std::vector<std::wstring>& items) {
  if (!ok) {
    CreateMessageBox(CZTLanguage::GetInstance().GetText(kSection, L"add_company_fail", L"添加新公司失败！"), m_hWnd,
                     nullptr, 0);
    return;
  }
  if (items.size() != 2) return;
  // Only the name is Base64 here; the id in front of it is used as it comes.
  const std::wstring name = Base64ToWStr(items[1]);
  m_added[items[0]] = name;
  // Rows are numbered from 0 without gaps, so the count is the next free index: three rows are 0
  // to 2 and the new one is 3.
  const int index = m_list ? m_list->GetCount() : 0;
  AddRow(index, items[0], name);
  ChooseRow(index);
}

LRESULT CZTSearchCompanyDlg::OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (m_edit) {
    const std::wstring text = m_edit->GetText();
    const RECT at = m_edit->GetPos();
    // The casts through short keep negative coordinates negative.
    const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    const bool inside = point.x >= at.left && point.x < at.right && point.y >= at.top && point.y < at.bottom;
    const bool blank = text.empty() || text == Hint();
    // Clearing or restoring the hint must not count as typing, so the change is muted by the tag.
    m_edit->SetTag(1);
    if (inside && blank) m_edit->SetText(L"");
    if (!inside && blank) m_edit->SetText(Hint().c_str());
    m_edit->SetTag(0);
  }
  return CZTWindowImplBase::OnLButtonDown(uMsg, wParam, lParam, bHandled);
}

LRESULT CZTSearchCompanyDlg::ResponseDefaultKeyEvent(WPARAM key) {
  if (key == VK_RETURN) {
    ApplyFilter();
    return FALSE;
  }
  return key == VK_ESCAPE ? TRUE : FALSE;
}

void CZTSearchCompanyDlg::OnFinalMessage(HWND window) {
  // The add-company dialog goes first: it reports to this one.
  if (m_addDlg && ::IsWindow(m_addDlg->GetHWND())) ::DestroyWindow(m_addDlg->GetHWND());
  // Destroying the window may already have led to OnAddCompanyDlgFinal, which clears the pointer;
  // this deletes a dialog that is still left.
  if (m_addDlg) OnAddCompanyDlgFinal(m_addDlg);
  // The base call may delete this object, so whatever is needed afterwards is copied first and no
  // member is used after it.
  CZTSearchCompanyDlgCallback* owner = m_owner;
  const bool deleteSelf = IsDeleteSelf();
  CZTWindowImplBase::OnFinalMessage(window);
  if (!deleteSelf && owner) owner->OnSearchCompanyClosed();
}
