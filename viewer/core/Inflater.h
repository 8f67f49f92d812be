// One zlib inflate stream for the life of the object: consecutive inputs continue one compressed
// stream (Tight and ZRLE rectangles, compressed file-transfer replies).
#pragma once

#include <cstddef>
#include <vector>

#include <zlib.h>

class Inflater {
 public:
  Inflater();
  virtual ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // The input must stay valid until inflate() returns.
  void setInput(const char* data, size_t size);
  void setUnpackedSize(size_t size);

  // Inflates the whole input with a sync flush into a buffer of unpacked size + 1% + 1024 bytes.
  // Throws ZLibException on a zlib failure, at the end of the stream, or when the buffer was too
  // small for the input; the stream itself stays usable.
  void inflate();

  const char* getOutput() const { return m_output.data(); }
  size_t getOutputSize() const { return m_outputSize; }

 private:
  z_stream m_stream;
  const char* m_input = nullptr;
  size_t m_inputSize = 0;
  size_t m_unpackedSize = 0;
  std::vector<char> m_output;
  size_t m_outputSize = 0;
};
