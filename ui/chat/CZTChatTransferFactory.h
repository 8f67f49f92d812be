// Makes a unit's transfer container and the transfer list of its chat window; the application
// hands one to the hub.
#pragma once

#include "chatxfer/CZTTransferContainerFactory.h"

class CZTChatTransferFactory : public CZTTransferContainerFactory {
 public:
  // Null for a window that is not one of our chat windows.
  CZTTransferUIContainerInterface* CreateTransferList(CZTChatDlgInterface* chatWindow, CZTClient* ownProfile,
                                                      CZTClient* peerProfile,
                                                      CZTTransferUIContainerCallback* owner) override;
};
