// One zlib inflate stream for the life of the object: consecutive inputs continue one compressed
// stream (Tight and ZRLE rectangles, compressed file-transfer replies).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

class Inflater {
 public:
  // owner names the data in error texts ("tight-decoder"). A stream that never ends (the
  // rectangles of a session) skips the running adler32 sum: the sum is compared only at a
  // stream's end, which such a stream never reaches.
  explicit Inflater(const wchar_t* owner = L"zlib", bool neverEnds = false);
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
  bool checksSum() const { return m_checksSum; }

  const char* getOutput() const { return reinterpret_cast<const char*>(m_output.data()); }
  // Trades the output buffer for another (the output is then in *other); a buffer of at least
  // the needed size is used again as it is, without being filled first.
  void swapOutput(std::vector<uint8_t>* other) { m_output.swap(*other); }
  size_t getOutputSize() const { return m_outputSize; }

 private:
  [[noreturn]] void fail(const wchar_t* what) const;

  z_stream m_stream;
  const wchar_t* m_owner;
  bool m_checksSum = true;
  const char* m_input = nullptr;
  size_t m_inputSize = 0;
  size_t m_unpackedSize = 0;
  std::vector<uint8_t> m_output;
  size_t m_outputSize = 0;
};
