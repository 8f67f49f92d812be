// The writing side of an RFB connection: typed writes into a buffer that flush() sends, and the
// lock that keeps one client message whole while another thread also sends.
#pragma once

#include "viewer/core/BufferedOutputStream.h"
#include "viewer/core/DataOutputStream.h"
#include "viewer/core/LocalMutex.h"
#include "viewer/core/Lockable.h"
#include "viewer/core/OutputStream.h"

class RfbOutputGate : public DataOutputStream, public Lockable {
 public:
  // The stream is not owned; the buffer in front of it is.
  explicit RfbOutputGate(OutputStream* stream);
  ~RfbOutputGate() override;

  size_t write(const void* buffer, size_t size) override;
  void flush() override;
  void writeFully(const void* buffer, size_t size) override;
  void lock() override;
  void unlock() override;

 private:
  BufferedOutputStream* m_buffered;
  LocalMutex m_mutex;
};
