// A live session recorded as it runs (see session_fuzz.h), whatever the server sends: once the
// recording reported its first block written (and no failure), the file must open as a recording,
// and reading every block of it from a seek, as playback does, must stay inside the file.
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "viewer/core/ByteArrayInputStream.h"
#include "viewer/core/CZTPlayRfbInputGate.h"
#include "viewer/core/Exception.h"
#include "viewer/core/fuzz/session_fuzz.h"

namespace {

// The file in the root of drive C:, wherever the drive is mapped.
const std::string& FileName() {
  static const std::string name = "viewer_recording_fuzzer." + std::to_string(getpid()) + ".fbs";
  return name;
}
const std::string& NativeFile() {
  static const std::string path = [] {
    const char* root = std::getenv("AGENTDESK_DRIVE_ROOT");
    return std::string(root && *root ? root : "") + "/" + FileName();
  }();
  return path;
}

// No recording is left behind by a run, whichever way it ends.
struct FileRemover {
  FileRemover() { std::remove(NativeFile().c_str()); }
  ~FileRemover() { std::remove(NativeFile().c_str()); }
};

class RecordingEvents : public CZTRecordRfbInputGateCallback {
 public:
  void recordingProgress(uint32_t, uint64_t) override { begun = true; }
  void recordingFailed(const StringStorage*) override { failed = true; }
  std::atomic<bool> begun{false};
  std::atomic<bool> failed{false};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FileRemover remover;
  const std::wstring windowsPath = L"C:\\" + std::wstring(FileName().begin(), FileName().end());
  StringStorage path(windowsPath.c_str());
  RecordingEvents recording;
  sessionfuzz::RunSession(data, size, &path, &recording);
  if (!recording.begun || recording.failed) return 0;

  ByteArrayInputStream unused(nullptr, 0);
  CZTPlayRfbInputGate gate(&unused);
  if (!gate.openRecording(&path)) __builtin_trap();  // what was written was lost
  std::vector<uint8_t> buffer(4096);
  auto drain = [&] {
    try {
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
  return 0;
}
