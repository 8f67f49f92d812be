// One zlib deflate stream for the life of the object (default level, 15-bit window, memory level
// 8, default strategy); each input is compressed with a sync flush so it can be sent at once.
// The level may change between inputs: the stream goes on, and any inflater reads it.
// Such a stream never ends, so its checksum is never written: zlib is spared computing it (a raw
// stream behind a zlib header of our own), and the bytes are the same as zlib's own stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <zlib.h>

class Deflater {
 public:
  explicit Deflater(int level = Z_DEFAULT_COMPRESSION);
  virtual ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // The input must stay valid until deflate() returns.
  void setInput(const char* data, size_t size);
  // Throws ZLibException when a compression step fails or the output did not fit.
  void deflate();
  // The same, the input taken in pieces of this size with between() called after each but the
  // last (the output is one stream either way).
  void deflate(size_t piece, const std::function<void()>& between);
  // Starts a new stream (as a new Deflater would), keeping the buffers and the level.
  void reset();
  // Compresses the inputs that follow at this level (Z_NO_COMPRESSION .. Z_BEST_COMPRESSION).
  // Throws ZLibException when zlib refuses.
  void setLevel(int level);
  int getLevel() const { return m_level; }

  // The size of a fresh stream holding this much data stored (zlib level 0), and that stream
  // appended to out: what a fresh stream at level 0 holds, framed here without zlib's copy into
  // its window and checksum over the data.
  static size_t storedStreamSize(size_t size);
  static void appendStoredStream(const void* data, size_t size, std::vector<uint8_t>* out);

  const char* getOutput() const { return m_output.data(); }
  size_t getOutputSize() const { return m_outputSize; }

 private:
  // The two bytes that begin a stream, as zlib writes them for the level its first input has.
  static void zlibHeader(int level, char out[2]);

  z_stream m_stream;
  int m_level;
  bool m_headerDue = true;  // a fresh stream's header comes before its first output
  const char* m_input = nullptr;
  size_t m_inputSize = 0;
  std::vector<char> m_output;
  size_t m_outputSize = 0;
};
