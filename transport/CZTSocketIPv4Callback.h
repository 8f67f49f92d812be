// The remote-view stream's side of its tie to the viewer's socket: what the socket calls on the
// stream (implemented by CZTJingleSocketByVnc). Called on the viewer's threads.
#pragma once

#include <cstdint>

#include "transport/CZTSocketIPv4Interface.h"

class CZTSocketIPv4Callback {
 public:
  virtual ~CZTSocketIPv4Callback() = default;
  // The socket to tell when the stream closes or goes away.
  virtual void setInterface(CZTSocketIPv4Interface* socketInterface) = 0;
  // Ends the stream; a receive that is waiting returns at once.
  virtual void close() = 0;
  // The socket goes away: the stream forgets it and closes.
  virtual void onFinalMessage() = 0;
  // count on success, 10058 when the stream is closed or shut down, -1 on any other failure.
  virtual int32_t send(const void* bytes, int32_t count) = 0;
  // With wait: blocks until exactly count bytes are there and returns count; 10058 when the
  // stream is closed; -1 on any other failure (or, without wait, when too few are there).
  virtual int32_t receive(void* buffer, int32_t count, bool wait, bool peek) = 0;
};
