/*
 * Collects typed writes in an owned buffer until flush() passes them on.
 */
#include "viewer/core/RfbOutputGate.h"

RfbOutputGate::RfbOutputGate(OutputStream* stream)
    : DataOutputStream(nullptr), m_buffered(new BufferedOutputStream(stream)) {
  // The base is constructed before m_buffered exists, so it starts with a null target and gets the
  // buffer here.
  m_target = m_buffered;
}

RfbOutputGate::~RfbOutputGate() { delete m_buffered; }

size_t RfbOutputGate::write(const void* buffer, size_t size) { return DataOutputStream::write(buffer, size); }

void RfbOutputGate::flush() { m_buffered->flush(); }

void RfbOutputGate::writeFully(const void* buffer, size_t size) { DataOutputStream::writeFully(buffer, size); }

void RfbOutputGate::lock() { m_mutex.lock(); }

void RfbOutputGate::unlock() { m_mutex.unlock(); }
