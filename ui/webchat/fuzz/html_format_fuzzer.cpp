// "HTML Format" clipboard texts of other programs as the chat rich edits read them, and the
// text they write read back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/webchat/ZTHtmlClipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<ztclip::PasteChunk> chunks;
  std::string error;
  ztclip::PasteLimits limits;
  limits.maxBytes = 1u << 20;
  ztclip::ParseHtmlFormat(text, chunks, error, limits);
  // Whatever was read, written again, reads back.
  std::vector<ztclip::CopyChunk> copy;
  for (const auto& chunk : chunks) {
    copy.push_back({chunk.kind != ztclip::PasteChunk::kText, chunk.value});
  }
  ztclip::ParseHtmlFormat(ztclip::WrapHtmlFormat(ztclip::BuildFragment(copy)), chunks, error, limits);
  return 0;
}
