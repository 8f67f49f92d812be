// One zlib deflate stream for the life of the object (default level, 15-bit window, memory level
// 8, default strategy); each input is compressed with a sync flush so it can be sent at once.
// The level may change between inputs: the stream goes on, and any inflater reads it.
#pragma once

#include <cstddef>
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

  const char* getOutput() const { return m_output.data(); }
  size_t getOutputSize() const { return m_outputSize; }

 private:
  z_stream m_stream;
  int m_level;
  const char* m_input = nullptr;
  size_t m_inputSize = 0;
  std::vector<char> m_output;
  size_t m_outputSize = 0;
};
