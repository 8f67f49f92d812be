// A session stream that can carry the remote view: a CZTJingleSocket that is also the channel of
// the viewer's socket (CZTSocketIPv4Callback). It keeps at most one attached viewer socket
// interface, under a lock of its own, and logs each call from the viewer with its index.
//
// Threads: the CZTSocketIPv4Callback operations are called on the viewer's threads (receive on
// its protocol thread, send on its protocol and window threads); CloseAsync and the destructor on
// the owner's thread.
#pragma once

#include <mutex>
#include <string>

#include "transport/CZTJingleSocket.h"
#include "transport/CZTSocketIPv4Callback.h"

class CZTJingleSocketByVnc : public CZTJingleSocket, public CZTSocketIPv4Callback {
 public:
  CZTJingleSocketByVnc(const std::string& peer, uint16_t index);
  // Tells an attached viewer socket that the stream goes (after closing the receive buffer, so
  // that its blocked receive has returned).
  ~CZTJingleSocketByVnc() override;

  // The session closes the stream: with a viewer socket attached, the socket is told and the
  // receive buffer closed, and the viewer's own close follows; without one, as any stream.
  void CloseAsync() override;

  void setInterface(CZTSocketIPv4Interface* socketInterface) override;
  void close() override;
  void onFinalMessage() override;
  int32_t send(const void* bytes, int32_t count) override;
  int32_t receive(void* buffer, int32_t count, bool wait, bool peek) override;

 private:
  std::mutex m_interfaceLock;
  CZTSocketIPv4Interface* m_interface = nullptr;
};
