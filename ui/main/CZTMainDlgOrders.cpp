// The main window's part of the service-order lists: their set-up, the list replies, the order
// notices of message 2046 and the dispatch window asked for from a list.
#include <json/json.h>

#include <memory>

#include "foundation/CZTLog.h"
#include "foundation/window_helpers.h"
#include "session/CZTClient.h"
#include "ui/main/CZTMainDlg.h"

using namespace DuiLib;

void CZTMainDlg::InitOrderLists() {
  m_bills = std::make_unique<CZTBillListUI>(m_hWnd, m_profile, &m_PaintManager, this);
  m_bills->Init();
  // The type filter starts at "all", the kind the first list request asks for.
  if (auto* types = FindControlAs<CComboUI>(CZTBillListUI::kTypeFilterName, L"Combo")) {
    if (types->GetCurSel() < 0 && types->GetCount() > 0) types->SelectItem(0, false, false);
  }
}

void CZTMainDlg::RequestOrderLists(bool visitRight) {
  if (!visitRight) return;
  GetUntreatedOrderList(0);
  GetSendOrderList();
}

void CZTMainDlg::OnGetUntreatedOrderList(const ZTWebResult& result) {
  SetEnabledIf(L"bill_refresh_waitdeal", true);
  if (!result.ok || result.items.empty() || !m_bills) return;
  m_bills->SetWaitDealList(result.items);
}

void CZTMainDlg::OnGetSendOrderList(const ZTWebResult& result) {
  SetEnabledIf(L"bill_refresh_dispatch", true);
  if (!result.ok || result.items.empty() || result.items[0].empty() || !m_bills) return;
  m_bills->SetDispatchList(result.items);
}

void CZTMainDlg::OnOpenBill(const std::wstring& orderId, const std::wstring& listName, bool fromNotice) {
  OpenDispatch(orderId, listName, fromNotice);
}

void CZTMainDlg::HandleOrderMessage(WPARAM wParam) {
  std::unique_ptr<Json::Value> value(reinterpret_cast<Json::Value*>(wParam));
  ::ShowWindow(m_hWnd, SW_SHOW);
  SetForegroundWindow(m_hWnd);
  ShakeWindow(m_hWnd);
  if (value && m_bills) m_bills->OnOrderNotice(*value);
}
