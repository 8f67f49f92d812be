// The agent's own transfer choices, handed to the unit's in-chat transfers.
#include "session/CZTUnit.h"

void CZTUnit::OfferFiles(bool isFile, const std::wstring& path) {
  if (CZTTransferContainerInterface* transfers = EnsureTransferContainer()) transfers->OfferFiles(isFile, path);
}

void CZTUnit::OnTransferListCommand(int id, int command) {
  if (CZTTransferContainerInterface* transfers = EnsureTransferContainer()) transfers->OnListCommand(id, command);
}
