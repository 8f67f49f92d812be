// Large reads of a recorded session, which a copier thread puts into the block beside the
// reading. Also built with ThreadSanitizer (viewer_core_tsan_tests).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fbs_test_support.h"
#include "viewer/core/CZTRecordRfbInputGate.h"
#include "viewer/core/IOException.h"

using namespace rfbtest;

namespace {

class Failures : public CZTRecordRfbInputGateCallback {
 public:
  void recordingProgress(uint32_t, uint64_t) override {}
  void recordingFailed(const StringStorage* message) override { failures.push_back(message->getString()); }
  std::vector<std::wstring> failures;
};

const std::vector<uint8_t> kServerInit = {0, 4, 0, 2, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0,
                                          0, 0, 0, 2, 'p', 'c'};

// Hands out at most `piece` bytes a read, as a socket does.
class PiecewiseStream : public InputStream {
 public:
  PiecewiseStream(const std::vector<uint8_t>& bytes, size_t piece) : m_bytes(bytes), m_piece(piece) {}
  size_t read(void* buffer, size_t size) override {
    if (m_at == m_bytes.size()) throw IOException(L"End of stream reached");
    const size_t n = std::min({size, m_piece, m_bytes.size() - m_at});
    std::memcpy(buffer, m_bytes.data() + m_at, n);
    m_at += n;
    return n;
  }

 private:
  std::vector<uint8_t> m_bytes;
  size_t m_piece;
  size_t m_at = 0;
};

// Large reads (a full-screen Raw rectangle) are copied into the block beside the reading; small
// ones as they are read. Whatever the mix and however the source hands its bytes out, the reader
// gets exactly its bytes, the block holds them in order, and a read the stream cuts short loses
// only its own update. Kept reads (the decoder leaves its buffer alone until it releases them)
// may be copied after they return: the block still holds what was read, though the reader
// scribbles over its buffers once it has released them, after the block went to the writer.
TEST(RecordGate, LargeAndSmallReadsOfAnUpdateAreRecordedInOrder) {
  for (bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "kept reads" : "plain reads");
    constexpr size_t kLarge = CZTRecordRfbInputGate::kOffThreadTeeBytes;
    // The reads of each update after its type byte.
    const std::vector<std::vector<size_t>> updates = {
        {12, 1 << 20, 5, 300 * 1024 + 3, 1},
        {kLarge},
        {kLarge - 1, kLarge + 1},
        {3 * 1024 * 1024 + 7, 3 * 1024 * 1024 + 7},
    };
    for (size_t piece : {size_t(1000), size_t(64 * 1024 + 1), size_t(64) << 20}) {
      SCOPED_TRACE("the source hands out at most " + std::to_string(piece) + " bytes a read");
      std::mt19937 random(static_cast<uint32_t>(piece));
      std::vector<uint8_t> bytes = kServerInit;
      std::vector<std::vector<uint8_t>> expected;
      for (const auto& reads : updates) {
        std::vector<uint8_t> update = {0};
        for (size_t n : reads) {
          for (size_t i = 0; i < n; ++i) update.push_back(static_cast<uint8_t>(random()));
        }
        bytes.insert(bytes.end(), update.begin(), update.end());
        expected.push_back(update);
      }
      // One more update, cut short within a large read.
      bytes.push_back(0);
      bytes.resize(bytes.size() + kLarge + kLarge / 2, 0x77);

      PiecewiseStream stream(bytes, piece);
      Failures progress;
      auto owned = std::make_unique<CZTRecordRfbInputGate>(&stream);
      CZTRecordRfbInputGate& gate = *owned;
      gate.setCallback(&progress);
      gate.setCaptureFlag(true);
      std::vector<uint8_t> init(kServerInit.size());
      gate.readFully(init.data(), init.size());
      gate.setCaptureFlag(false);
      const std::string name = std::string(kept ? "kept-" : "large-") + std::to_string(piece) + ".fbs";
      // The decoder's two buffers of kept reads, used in turn.
      std::vector<uint8_t> buffers[2];
      StringStorage path(DrivePath(name).c_str());
      gate.requestStart(&path);
      auto update = [&](const std::vector<size_t>& reads, std::vector<uint8_t>* got) {
        gate.setMessageBoundary(true);
        got->push_back(gate.readUInt8());
        gate.setMessageBoundary(false);
        gate.appendToBlock(got->data(), 1);
        gate.setTeeFlag(true);
        for (size_t i = 0; i < reads.size(); ++i) {
          const size_t n = reads[i];
          std::vector<uint8_t> own(kept ? 0 : n);
          std::vector<uint8_t>& buffer = kept ? buffers[i % 2] : own;
          if (buffer.size() < n) buffer.resize(n);
          if (kept) {
            gate.readFullyKept(buffer.data(), n);
          } else {
            gate.readFully(buffer.data(), n);
          }
          got->insert(got->end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
        }
        gate.setTeeFlag(false);
        gate.flushBlock();
        gate.releaseKeptReads();
        for (std::vector<uint8_t>& buffer : buffers) std::fill(buffer.begin(), buffer.end(), uint8_t(0xEE));
      };
      for (size_t u = 0; u < updates.size(); ++u) {
        std::vector<uint8_t> got;
        update(updates[u], &got);
        ASSERT_EQ(got, expected[u]) << "what the reader got, update " << u;
      }
      std::vector<uint8_t> cut;
      EXPECT_THROW(update({2 * kLarge}, &cut), IOException);
      // The session ends with the failed read, and the gate with it.
      owned.reset();
      EXPECT_TRUE(progress.failures.empty());

      std::vector<FbsBlock> blocks;
      ASSERT_TRUE(ParseFbs(testing_support::ReadFile(NativePath(name)), &blocks));
      ASSERT_EQ(blocks.size(), updates.size() + 1) << "the first block and each whole update";
      for (size_t u = 0; u < updates.size(); ++u) EXPECT_TRUE(blocks[u + 1].data == expected[u]) << "update " << u;
    }
  }
}

}  // namespace
