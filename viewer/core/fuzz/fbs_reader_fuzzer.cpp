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
#include "viewer/core/fuzz/recording_fuzz.h"

namespace {

const recordingfuzz::DriveFile& File() {
  static const recordingfuzz::DriveFile file("fbs_reader_fuzzer");
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const recordingfuzz::Remover remover(File());
  FILE* f = std::fopen(File().native().c_str(), "wb");
  if (!f) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);

  ByteArrayInputStream unused(nullptr, 0);
  CZTPlayRfbInputGate gate(&unused);
  StringStorage path(File().windows().c_str());
  if (!gate.openRecording(&path)) return 0;
  recordingfuzz::ReadEveryBlock(&gate);
  return 0;
}
