/*
 * Stands between a contact panel and its company search dialog: results go down to the dialog, the
 * user's choices go up to the owner. Either side may be gone, so the forwarding calls check their
 * pointer and drop what has no receiver.
 */
#include "ui/webchat/window/ZTSearchCompanyWindow.h"

#include "foundation/CZTLog.h"

ZTSearchCompanyWindow::~ZTSearchCompanyWindow() {
  // Cleared first, so that the close report set off below does not reach the panel while this
  // adapter is being deleted.
  m_owner = nullptr;
  if (!m_dialog) return;
  // The dialog's final message comes back through OnSearchCompanyClosed, which deletes it.
  if (IsWindow(m_dialog->GetHWND())) DestroyWindow(m_dialog->GetHWND());
  // Null by now if the final message has run; otherwise this frees a dialog that has no window.
  delete m_dialog;
  m_dialog = nullptr;
}

void ZTSearchCompanyWindow::Install() {
  CZTWebContactPanel::SetSearchWindowFactory(
      [](CZTSearchCompanyDlgCallback* owner) -> std::unique_ptr<ZTCompanySearchWindow> {
        return std::make_unique<ZTSearchCompanyWindow>(owner);
      });
}

void ZTSearchCompanyWindow::Show(HWND parent) {
  if (!m_dialog) {
    m_dialog = new CZTSearchCompanyDlg(false, this, false, 0);
    if (!m_dialog->CreateWithStyle(parent, L"")) {
      WriteLog(L"the company search window could not be made", L"ui");
      delete m_dialog;
      m_dialog = nullptr;
      return;
    }
  }
  m_dialog->CenterWindow();
  m_dialog->ShowWindow(true, true);
}

void ZTSearchCompanyWindow::OnSearchResult(bool flag, const std::vector<std::wstring>& list) {
  if (m_dialog) m_dialog->OnSearchResult(flag, list);
}

void ZTSearchCompanyWindow::OnAddCompanyResult(bool flag, const std::vector<std::wstring>& list) {
  if (m_dialog) m_dialog->OnAddCompanyResult(flag, list);
}

void ZTSearchCompanyWindow::OnSearchCompany(const std::wstring& name) {
  if (m_owner) m_owner->OnSearchCompany(name);
}

void ZTSearchCompanyWindow::OnAddCompany(const std::wstring& name, bool showToAll) {
  if (m_owner) m_owner->OnAddCompany(name, showToAll);
}

void ZTSearchCompanyWindow::OnCompanyChosen(int tag, const std::wstring& name, const std::wstring& customerId,
                                            const std::wstring& value) {
  if (m_owner) m_owner->OnCompanyChosen(tag, name, customerId, value);
}

void ZTSearchCompanyWindow::OnSearchCompanyClosed() {
  // The pointer is nulled before the owner is told, because the owner may delete this adapter
  // during that call; the destructor then finds no dialog and does not delete it twice.
  delete m_dialog;
  m_dialog = nullptr;
  // The panel lets this adapter go: nothing of it is touched afterwards.
  if (CZTSearchCompanyDlgCallback* owner = m_owner) owner->OnSearchCompanyClosed();
}
