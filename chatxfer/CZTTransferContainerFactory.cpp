/*
 * Builds a transfer container around a profile adapter that the container owns.
 */
#include "chatxfer/CZTTransferContainerFactory.h"

#include <memory>

#include "chatxfer/CZTTransferContainer.h"
#include "chatxfer/ZTClientTransferProfile.h"

CZTTransferContainerInterface* CZTTransferContainerFactory::CreateTransferContainer(
    CZTClient*, CZTClient* peerProfile, CZTJingleSocket* const* chatSocket, CZTTransferContainerCallback* owner) {
  if (!peerProfile || !chatSocket) return nullptr;
  // The adapter only refers to peerProfile, which must outlive the container; the caller owns the
  // result.
  return new CZTTransferContainer(owner, std::make_unique<ZTClientTransferProfile>(*peerProfile), *chatSocket);
}
