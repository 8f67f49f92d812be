/*
 * Builds one row per further id, sizes the popup to its rows and shows it at the given point. Each
 * row's connect control carries its id and description as one string in its user data; OnNotify
 * splits that string again and passes both parts to the owner. Choosing an id does not close the
 * popup here; btn_ok or losing the focus does.
 */
#include "ui/shell/CZTIDListDlg.h"

using namespace DuiLib;

CZTIDListDlg::CZTIDListDlg(const ZTIDListRecord* record, int x, int y, CZTIDListDlgCallback* owner)
    : CZTWindowImplBase(false), m_owner(owner), m_x(x), m_y(y), m_hasRecord(record != nullptr) {
  // Copies the pointer to the id map, not the map, which must live until OnInitWindow has run.
  if (record) m_record = *record;
}

CZTIDListDlg::~CZTIDListDlg() = default;

void CZTIDListDlg::OnInitWindow() {
  auto* list = FindControlAs<CListUI>(L"ID_list", L"List");
  if (!list) return;
  int rows = 0;
  // The first id in map order is left out: three ids give two rows, one id gives none.
  if (m_hasRecord && m_record.uniqueIds && m_record.uniqueIds->size() > 1) {
    bool first = true;
    for (const auto& [uniqueId, note] : *m_record.uniqueIds) {
      if (first) {
        first = false;
        continue;
      }
      CControlUI* row = m_rowBuilder.HasMarkup() ? m_rowBuilder.Create(this, &m_PaintManager)
                                                 : m_rowBuilder.Create(L"ID_list_item.xml", nullptr, this, &m_PaintManager);
      if (!row) break;
      list->Add(row);
      ++rows;
      if (CControlUI* id = m_PaintManager.FindSubControlByName(row, L"ID")) id->SetText(uniqueId.c_str());
      if (CControlUI* noteLabel = m_PaintManager.FindSubControlByName(row, L"ID_note")) {
        noteLabel->SetText(note.c_str());
        noteLabel->SetToolTip(note.c_str());
      }
      if (CControlUI* connect = m_PaintManager.FindSubControlByName(row, L"ID_connect")) {
        connect->SetUserData((uniqueId + L": " + m_record.companyName + L"(" + note + L")").c_str());
      }
    }
  }
  // Two rows give 2 * 30 + 12 = 72.
  const int height = rows * kRowHeight + kExtraHeight;
  SetWindowPos(m_hWnd, nullptr, 0, 0, kWidth, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_PaintManager.SetMaxInfo(kWidth, height);
  ShowAtPoint(m_x, m_y, false);
}

void CZTIDListDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
  const std::wstring name = msg.pSender->GetName();
  if (name == L"btn_ok") {
    Close(1);
    return;
  }
  if (name != L"ID_connect") return;
  const std::wstring tag = msg.pSender->GetUserData();
  std::wstring uniqueId, connectText;
  // Cut at the first colon: "123: Shop(till)" gives the id "123" and the text "123 Shop(till)"; an
  // id must hold no colon itself.
  const size_t colon = tag.find(L':');
  if (colon != std::wstring::npos) {
    uniqueId = tag.substr(0, colon);
    connectText = uniqueId + tag.substr(colon + 1);
  }
  if (m_owner) m_owner->OnIDChosen(uniqueId, connectText);
}

LRESULT CZTIDListDlg::OnKillFocus(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  bHandled = TRUE;
  if (reinterpret_cast<HWND>(wParam) != m_hWnd) Close(1);
  return 0;
}

void CZTIDListDlg::OnFinalMessage(HWND hWnd) {
  CZTIDListDlgCallback* owner = m_owner;
  CZTWindowImplBase::OnFinalMessage(hWnd);
  if (owner) owner->OnIDListClosed(this);
}
