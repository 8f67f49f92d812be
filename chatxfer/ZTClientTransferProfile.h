// The remote party's profile of a unit as its in-chat transfers read it.
#pragma once

#include "chatxfer/CZTTransferPeerProfile.h"
#include "session/CZTClient.h"

class ZTClientTransferProfile : public CZTTransferPeerProfile {
 public:
  // The profile belongs to the unit, which outlives its transfers.
  explicit ZTClientTransferProfile(const CZTClient& client) : m_client(client) {}

  int GetProtocolVersion() const override { return m_client.m_protocolVersion; }
  // The party's "transfer_per_size" is taken only within the bounds; the configured size
  // stands otherwise, so the value is kept in range here too.
  uint32_t GetTransferChunkSize() const override;
  bool IsConnectedWithPassword() const override { return m_client.bWithPassword; }
  std::wstring GetLogTag() const override { return m_client.GetAccount(); }

 private:
  const CZTClient& m_client;
};
