// The main window's agents of the own company, as the colleague selection of a hand-over reads them.
#include "ui/main/CZTMainDlg.h"
#include "ui/main/CZTSupportListUI.h"

const std::vector<ZTSupportInfo*>* CZTMainDlg::GetOwnAgents() {
  return m_supportList ? &m_supportList->Records() : nullptr;
}
