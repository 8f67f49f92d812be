// Makes the in-chat transfer container of a unit; the application hands one to the hub.
#pragma once

#include "session/CZTTransferContainerCallback.h"

class CZTTransferContainerFactory : public CZTTransferFactory {
 public:
  CZTTransferContainerInterface* CreateTransferContainer(CZTClient* ownProfile, CZTClient* peerProfile,
                                                         CZTJingleSocket* const* chatSocket,
                                                         CZTTransferContainerCallback* owner) override;
};
