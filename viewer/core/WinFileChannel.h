// An existing local file as a channel (file transfer, recordings). Failures throw IOException.
#pragma once

#include "viewer/core/FileChannel.h"
#include "viewer/core/WinFile.h"

class WinFileChannel : public FileChannel {
 public:
  // Opens an existing file; throws SystemException when that fails.
  WinFileChannel(const wchar_t* path, int access);
  ~WinFileChannel() override;

  size_t read(void* buffer, size_t size) override;
  size_t write(const void* buffer, size_t size) override;
  void close() override;
  void seek(int64_t offset) override;

 private:
  WinFile m_file;
};
