// Arbitrary files as FBS recordings: opening, indexing, and reading every indexed block from a
// seek to it, as playback does.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "viewer/core/ByteArrayInputStream.h"
#include "viewer/core/CZTPlayRfbInputGate.h"
#include "viewer/core/Exception.h"

namespace {

// The file in the root of drive C:, wherever the drive is mapped.
const std::string& FileName() {
  static const std::string name = "fbs_reader_fuzzer." + std::to_string(getpid()) + ".fbs";
  return name;
}
const std::string& NativeFile() {
  static const std::string path = [] {
    const char* root = std::getenv("AGENTDESK_DRIVE_ROOT");
    return std::string(root && *root ? root : "") + "/" + FileName();
  }();
  return path;
}

// No file is left behind by a run, whichever way it ends.
struct FileRemover {
  ~FileRemover() { std::remove(NativeFile().c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FileRemover remover;
  FILE* f = std::fopen(NativeFile().c_str(), "wb");
  if (!f) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);

  ByteArrayInputStream unused(nullptr, 0);
  CZTPlayRfbInputGate gate(&unused);
  const std::wstring windowsPath = L"C:\\" + std::wstring(FileName().begin(), FileName().end());
  StringStorage path(windowsPath.c_str());
  if (!gate.openRecording(&path)) return 0;

  std::vector<uint8_t> buffer(4096);
  auto drain = [&] {
    try {
      // Each read takes at least one byte, so the end of the file ends the loop.
      for (;;) gate.readFully(buffer.data(), 1 + (buffer[0] % 97));
    } catch (const Exception&) {
    }
  };
  drain();
  std::vector<uint32_t> times;
  for (const auto& entry : gate.getIndex()) times.push_back(entry.first);
  for (uint32_t t : times) {
    gate.seek(t);
    drain();
  }
  gate.seek(-1);
  drain();
  return 0;
}
