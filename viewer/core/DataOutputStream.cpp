/*
 * Builds every typed write on writeFully, which repeats partial writes until the target has taken
 * all bytes.
 */
#include "viewer/core/DataOutputStream.h"

#include <vector>

#include "viewer/core/IOException.h"

DataOutputStream::DataOutputStream(OutputStream* target) : m_target(target) {}

DataOutputStream::~DataOutputStream() = default;

size_t DataOutputStream::write(const void* buffer, size_t size) { return m_target->write(buffer, size); }

void DataOutputStream::flush() { m_target->flush(); }

void DataOutputStream::writeFully(const void* buffer, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  while (size > 0) {
    size_t sent = m_target->write(p, size);
    // A result of 0 would loop forever, and one above size would make the unsigned remainder wrap.
    if (sent == 0 || sent > size) throw IOException(L"The target stream took no data");
    p += sent;
    size -= sent;
  }
}

void DataOutputStream::writeUtf8(const wchar_t* text) {
  StringStorage copy(text);
  std::vector<char> bytes;
  copy.toUtf8(&bytes);
  // The count is of converted bytes, not characters: U+00E9 is sent as count 3, then C3 A9 00.
  writeUInt32(static_cast<uint32_t>(bytes.size()));
  writeFully(bytes.data(), bytes.size());
}
