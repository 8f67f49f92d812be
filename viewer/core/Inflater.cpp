/*
 * Unpacks one input after another through a single zlib stream. The caller sets the input and the
 * expected unpacked size, calls inflate() and then reads the output and its size. The stream's
 * history lives on between calls, so inputs must come in order and none may be left out.
 */
#include "viewer/core/Inflater.h"

#include <climits>
#include <cstring>

#include "viewer/core/ZLibException.h"

Inflater::Inflater(const wchar_t* owner, bool neverEnds) : m_owner(owner) {
  // Null allocator fields make zlib use its own default ones.
  std::memset(&m_stream, 0, sizeof(m_stream));
  if (inflateInit(&m_stream) != Z_OK) fail(L"ZLib memory error");
  if (neverEnds && inflateValidate(&m_stream, 0) == Z_OK) m_checksSum = false;
}

void Inflater::fail(const wchar_t* what) const {
  // The text names the failure and whose data it was: "ZLib stream end (tight-decoder)".
  const std::wstring text = std::wstring(what) + L" (" + m_owner + L")";
  throw ZLibException(text.c_str());
}

Inflater::~Inflater() { inflateEnd(&m_stream); }

void Inflater::setInput(const char* data, size_t size) {
  m_input = data;
  m_inputSize = size;
}

void Inflater::setUnpackedSize(size_t size) { m_unpackedSize = size; }

void Inflater::inflate() {
  // For 1000 unpacked bytes this is 1000 + 10 + 1024 = 2034.
  size_t capacity = m_unpackedSize + m_unpackedSize / 100 + 1024;
  if (m_inputSize > UINT_MAX || capacity > UINT_MAX) fail(L"Not enough buffer size for data decompression");
  // The vector never shrinks here, so only getOutputSize() tells how many bytes are valid.
  if (m_output.size() < capacity) m_output.resize(capacity);
  m_outputSize = 0;

  m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m_input));
  m_stream.avail_in = static_cast<uInt>(m_inputSize);
  m_stream.next_out = reinterpret_cast<Bytef*>(m_output.data());
  m_stream.avail_out = static_cast<uInt>(capacity);

  int result = ::inflate(&m_stream, Z_SYNC_FLUSH);
  m_outputSize = capacity - m_stream.avail_out;
  size_t leftOver = m_stream.avail_in;
  // Nothing of the caller's input may be touched once inflate() has returned.
  m_stream.next_in = nullptr;
  m_stream.avail_in = 0;

  switch (result) {
    // No break is needed between these cases, because fail() never returns.
    case Z_STREAM_END: fail(L"ZLib stream end");
    case Z_NEED_DICT: fail(L"ZLib need dictionary");
    case Z_MEM_ERROR: fail(L"ZLib memory error");
    case Z_DATA_ERROR: fail(L"Zlib data error");
    case Z_STREAM_ERROR: fail(L"ZLib stream error");
    default: break;
  }
  if (leftOver != 0) fail(L"Not enough buffer size for data decompression");
}
