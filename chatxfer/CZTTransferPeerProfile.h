// What the in-chat transfers read of the remote party's profile. The unit hands its peer's profile
// in through this interface and keeps it alive as long as the transfers; every value is read at
// its use, since the party's own items may change them while a transfer runs.
#pragma once

#include <cstdint>
#include <string>

class CZTTransferPeerProfile {
 public:
  // The protocol version number of a party of version 3.1, which cannot receive folders and
  // follows the 3.1 rules of the transfer protocol.
  static constexpr int kVersion31 = 31;

  virtual ~CZTTransferPeerProfile() = default;
  virtual int GetProtocolVersion() const = 0;
  // Always within 1024..262144.
  virtual uint32_t GetTransferChunkSize() const = 0;
  virtual bool IsConnectedWithPassword() const = 0;
  // The tag of the party's log lines (its account id).
  virtual std::wstring GetLogTag() const = 0;

  bool IsVersion31() const { return GetProtocolVersion() == kVersion31; }
};
