/*
 * Offers a WinFile through the FileChannel interface by forwarding each call to it. Only seek
 * translates failures, turning a caught Exception into an IOException with the same message.
 */
#include "viewer/core/WinFileChannel.h"

#include "viewer/core/IOException.h"

WinFileChannel::WinFileChannel(const wchar_t* path, int access) : m_file(path, WinFile::kOpenExisting, access) {}

WinFileChannel::~WinFileChannel() = default;

size_t WinFileChannel::read(void* buffer, size_t size) { return m_file.read(buffer, size); }

size_t WinFileChannel::write(const void* buffer, size_t size) { return m_file.write(buffer, size); }

void WinFileChannel::close() { m_file.close(); }

void WinFileChannel::seek(int64_t offset) {
  try {
    m_file.seek(offset);
  } catch (const Exception& e) {
    throw IOException(e.getMessage());
  }
}
