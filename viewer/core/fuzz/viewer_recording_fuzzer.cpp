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
#include "viewer/core/fuzz/recording_fuzz.h"
#include "viewer/core/fuzz/session_fuzz.h"

namespace {

const recordingfuzz::DriveFile& File() {
  static const recordingfuzz::DriveFile file("viewer_recording_fuzzer");
  return file;
}

class RecordingEvents : public CZTRecordRfbInputGateCallback {
 public:
  void recordingProgress(uint32_t, uint64_t) override { begun = true; }
  void recordingFailed(const StringStorage*) override { failed = true; }
  std::atomic<bool> begun{false};
  std::atomic<bool> failed{false};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const recordingfuzz::Remover remover(File());
  StringStorage path(File().windows().c_str());
  RecordingEvents recording;
  sessionfuzz::RunSession(data, size, &path, &recording);
  if (!recording.begun || recording.failed) return 0;

  ByteArrayInputStream unused(nullptr, 0);
  CZTPlayRfbInputGate gate(&unused);
  if (!gate.openRecording(&path)) __builtin_trap();  // what was written was lost
  recordingfuzz::ReadEveryBlock(&gate);
  return 0;
}
