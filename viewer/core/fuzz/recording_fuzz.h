// What the recording fuzz targets share: a file of this process in the root of drive C:
// (wherever the drive is mapped), which no run leaves behind, and reading a recording as
// playback does.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "viewer/core/CZTPlayRfbInputGate.h"
#include "viewer/core/Exception.h"

namespace recordingfuzz {

class DriveFile {
 public:
  explicit DriveFile(const std::string& prefix) : m_name(prefix + "." + std::to_string(getpid()) + ".fbs") {
    const char* root = std::getenv("AGENTDESK_DRIVE_ROOT");
    m_native = std::string(root && *root ? root : "") + "/" + m_name;
    m_windows = L"C:\\" + std::wstring(m_name.begin(), m_name.end());
  }
  const std::string& native() const { return m_native; }
  const std::wstring& windows() const { return m_windows; }

 private:
  std::string m_name;
  std::string m_native;
  std::wstring m_windows;
};

// Removes the file when made and when it goes, whichever way the run ends.
class Remover {
 public:
  explicit Remover(const DriveFile& file) : m_file(file) { std::remove(m_file.native().c_str()); }
  ~Remover() { std::remove(m_file.native().c_str()); }
  Remover(const Remover&) = delete;
  Remover& operator=(const Remover&) = delete;

 private:
  const DriveFile& m_file;
};

// Every block read from the start, from a seek to each indexed time, and past the end.
inline void ReadEveryBlock(CZTPlayRfbInputGate* gate) {
  std::vector<uint8_t> buffer(4096);
  auto drain = [&] {
    try {
      // Each read takes at least one byte, so the end of the file ends the loop.
      for (;;) gate->readFully(buffer.data(), 1 + (buffer[0] % 97));
    } catch (const Exception&) {
    }
  };
  drain();
  std::vector<uint32_t> times;
  for (const auto& entry : gate->getIndex()) times.push_back(entry.first);
  for (uint32_t t : times) {
    gate->seek(t);
    drain();
  }
  gate->seek(-1);
  drain();
}

}  // namespace recordingfuzz
