/*
 * Fills the list once, when the window is initialised, from the strings the constructor copied,
 * and from then on keeps only the id of the last clicked row. OK, the cancel buttons and Escape
 * tell the owner first and then close the window, while Close() closes it with no report of a
 * choice. After the final window message the owner is called once more, unless the dialog deletes
 * itself.
 */
#include "ui/chat/CZTSelectProxyChildDlg.h"

#include <cwchar>
#include <map>

#include "dui/UIList.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"

using namespace DuiLib;

namespace {

constexpr int kRowHeight = 28;

// A missing key reads as empty text, so a message without "child_count" ends as a count of 0.
std::wstring Item(const std::map<std::wstring, std::wstring>& items, const std::wstring& key) {
  auto found = items.find(key);
  return found == items.end() ? std::wstring() : found->second;
}

}  // namespace

CZTSelectProxyChildDlg::CZTSelectProxyChildDlg(bool deleteSelf, const std::wstring& mainId,
                                               const std::wstring& childMessage, CZTSelectProxyChildDlgCallback* owner)
    : CZTWindowImplBase(deleteSelf), m_owner(owner), m_mainId(mainId), m_childMessage(childMessage) {}

void CZTSelectProxyChildDlg::Show() {
  if (m_hWnd && ::IsWindow(m_hWnd)) ShowWindow(true);
}

void CZTSelectProxyChildDlg::Close() {
  if (m_hWnd && ::IsWindow(m_hWnd)) CloseOnce();
}

void CZTSelectProxyChildDlg::OnInitWindow() {
  CZTWindowImplBase::OnInitWindow();
  if (!FindControlAs<CListUI>(L"list_child", L"List")) return;
  // The main client is added first, ahead of the children.
  AddRow(m_mainId, CZTLanguage::GetInstance().GetText(L"SelectProxyChildDlg", L"proxy", L"主客户端"));
  std::map<std::wstring, std::wstring> items;
  ParseMessageItems(m_childMessage, items);
  const std::wstring countText = Item(items, L"child_count");
  // Text that is no number gives 0, and with 0 or a negative count the loop below does not run.
  long count = std::wcstol(countText.c_str(), nullptr, 10);
  if (count > kMaxChildren) {
    WriteLog(L"proxy child list of " + countText + L" accounts: the first " + std::to_wstring(kMaxChildren) +
                 L" are shown",
             L"ui");
    count = kMaxChildren;
  }
  for (long i = 0; i < count; ++i) {
    const std::wstring n = std::to_wstring(i);
    // A count of 2 reads the keys ending in _0 and _1. An entry without its keys still gets a row,
    // with empty texts.
    AddRow(Item(items, L"child_unique_id_" + n), Item(items, L"child_info_" + n));
  }
}

void CZTSelectProxyChildDlg::AddRow(const std::wstring& uniqueId, const std::wstring& info) {
  auto* list = FindControlAs<CListUI>(L"list_child", L"List");
  if (!list) return;
  auto* row = new CListTextElementUI;
  row->SetFixedHeight(kRowHeight);
  // The list owns the row only once Add succeeds; a refused row must be deleted here.
  if (!list->Add(row)) {
    delete row;
    return;
  }
  // The texts come after Add because a DuiLib text element finds its columns through its owner
  // list. Column 0 must hold the id, as OnNotify reads it back from there.
  row->SetText(0, uniqueId.c_str());
  row->SetText(1, info.c_str());
}

void CZTSelectProxyChildDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_ITEMCLICK && msg.pSender) {
    if (auto* row = static_cast<CListTextElementUI*>(msg.pSender->GetInterface(L"ListTextElement"))) {
      m_chosenId = row->GetText(0).GetData();
    }
    return;
  }
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) {
    CZTWindowImplBase::OnNotify(msg);
    return;
  }
  const std::wstring name = msg.pSender->GetName().GetData();
  if (name == L"btn_ok") {
    if (m_owner) m_owner->OnProxyChildChosen(m_chosenId);
    CloseOnce();
  } else if (name == L"btn_cancel" || name == L"btn_close") {
    Cancel();
  } else {
    CZTWindowImplBase::OnNotify(msg);
  }
}

void CZTSelectProxyChildDlg::Cancel() {
  // Once closing has begun, a further Escape or cancel click must not report a cancellation, for
  // instance after OK.
  if (IsClosing()) return;
  if (m_owner) m_owner->OnProxyChildCancelled();
  CloseOnce();
}

LRESULT CZTSelectProxyChildDlg::ResponseDefaultKeyEvent(WPARAM key) {
  // Escape cancels as the cancel button does: the session must hear of it.
  if (key != VK_ESCAPE) return FALSE;
  Cancel();
  return TRUE;
}

void CZTSelectProxyChildDlg::OnFinalMessage(HWND window) {
  // Both values are copied before the base call, since a self-deleting dialog may be gone when it
  // returns.
  CZTSelectProxyChildDlgCallback* owner = m_owner;
  const bool deleteSelf = IsDeleteSelf();
  CZTWindowImplBase::OnFinalMessage(window);
  // The owner deletes the dialog here.
  if (!deleteSelf && owner) owner->OnSelectProxyChildDlgFinal(this);
}
