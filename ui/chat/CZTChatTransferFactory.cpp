/*
 * Creates the transfer list for a chat window that is really a CZTChatDlg; the cast decides that
 * at run time, and a null window or owner gives null as well.
 */
#include "ui/chat/CZTChatTransferFactory.h"

#include "ui/chat/CZTChatDlg.h"
#include "ui/chat/CZTTransferUIContainer.h"

CZTTransferUIContainerInterface* CZTChatTransferFactory::CreateTransferList(CZTChatDlgInterface* chatWindow,
                                                                            CZTClient* ownProfile, CZTClient*,
                                                                            CZTTransferUIContainerCallback* owner) {
  auto* window = dynamic_cast<CZTChatDlg*>(chatWindow);
  if (!window || !owner) return nullptr;
  return new CZTTransferUIContainer(owner, window, ownProfile);
}
