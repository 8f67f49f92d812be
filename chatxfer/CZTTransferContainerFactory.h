// Makes the in-chat transfer container of a unit; the application hands one to the hub.
#pragma once

#include "session/CZTTransferContainerCallback.h"

class CZTTransferContainerFactory : public CZTTransferFactory {
 public:
  // The chat window's transfer list is not built yet: the unit then logs the reports.
  CZTTransferUIContainerInterface* CreateTransferList(CZTChatDlgInterface*, CZTClient*, CZTClient*,
                                                      CZTTransferUIContainerCallback*) override {
    return nullptr;
  }
  CZTTransferContainerInterface* CreateTransferContainer(CZTClient* ownProfile, CZTClient* peerProfile,
                                                         CZTJingleSocket* const* chatSocket,
                                                         CZTTransferContainerCallback* owner) override;
};
