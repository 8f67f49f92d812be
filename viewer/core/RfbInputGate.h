// The reading side of an RFB connection: a DataInputStream over the connection's stream. The
// recording gate overrides the recording hooks; over a plain gate nothing is recorded, and the
// Tight decoder, which rewrites its compressed data for a recording, asks isRecording() first.
#pragma once

#include <vector>

#include <cstddef>

#include "viewer/core/DataInputStream.h"
#include "viewer/core/Deflater.h"
#include "viewer/core/InputStream.h"

class RfbInputGate : public DataInputStream {
 public:
  explicit RfbInputGate(InputStream* source) : DataInputStream(source) {}
  ~RfbInputGate() override {}

  // Whether a recording is open.
  virtual bool isRecording() const { return false; }
  // readFully, for a caller that leaves the buffer as it is until its next releaseKeptReads():
  // a recording may then copy the bytes into its block after the read has returned.
  virtual void readFullyKept(void* buffer, size_t size) { readFully(buffer, size); }
  // The buffers of earlier kept reads may change from now on.
  virtual void releaseKeptReads() {}
  // While set, every byte read is copied into the recording's pending block.
  virtual void setTeeFlag(bool /*tee*/) {}
  virtual bool getTeeFlag() const { return false; }
  // Adds bytes the reader produced itself (a rewritten rectangle) to the pending block.
  virtual void appendToBlock(const void* /*bytes*/, size_t /*size*/) {}
  // A Tight rectangle's inflated data: a recording adds it compressed in a fresh zlib stream,
  // after its compact length.
  virtual void appendTightData(const void* inflated, size_t size) {
    Deflater deflater;
    deflater.setInput(static_cast<const char*>(inflated), size);
    deflater.deflate();
    appendCompactLength(deflater.getOutputSize());
    appendToBlock(deflater.getOutput(), deflater.getOutputSize());
  }
  // The same, handing over the buffer that holds the data (its first size bytes) instead of
  // copying it: *inflated comes back as a buffer to use in its place.
  virtual void takeTightData(std::vector<uint8_t>* inflated, size_t size) { appendTightData(inflated->data(), size); }
  // A ZRLE rectangle's inflated data: a recording compresses it into a stream of its own, which
  // begins with the recording, and adds the u32 length and the bytes to the pending block.
  virtual void appendZrleData(const void* /*inflated*/, size_t /*size*/) {}
  // Adds n as a Tight compact length of 1 to 3 bytes.
  virtual void appendCompactLength(size_t n) {
    unsigned char bytes[3];
    size_t count = 0;
    bytes[count++] = static_cast<unsigned char>(n & 0x7F);
    if (n > 0x7F) {
      bytes[0] |= 0x80;
      bytes[count++] = static_cast<unsigned char>((n >> 7) & 0x7F);
      if (n > 0x3FFF) {
        bytes[1] |= 0x80;
        bytes[count++] = static_cast<unsigned char>((n >> 14) & 0xFF);
      }
    }
    appendToBlock(bytes, count);
  }
};
