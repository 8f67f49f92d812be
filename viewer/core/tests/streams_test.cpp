/*
 * Checks the byte and value streams against in-memory ends. Values go through DataOutputStream
 * into a sink that keeps the bytes and the size of each write, and come back through
 * DataInputStream from sources that deliver small pieces, run out or move nothing. The buffered
 * streams are put in between, and the recorded calls and write sizes show when they touch the
 * stream below. Each wrapper is given a pointer to the stream under it, so a source or sink is
 * declared first and outlives its wrappers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/core/BufferedInputStream.h"
#include "viewer/core/BufferedOutputStream.h"
#include "viewer/core/ByteArrayInputStream.h"
#include "viewer/core/DataInputStream.h"
#include "viewer/core/DataOutputStream.h"
#include "viewer/core/EOFException.h"

namespace {

// Hands out its bytes in pieces of at most pieceSize, then throws EOFException, as a file or a
// socket that has reached its end does. Counts the calls.
class PieceStream : public InputStream {
 public:
  PieceStream(std::string bytes, size_t pieceSize) : m_bytes(std::move(bytes)), m_pieceSize(pieceSize) {}
  size_t read(void* buffer, size_t size) override {
    ++calls;
    // The read that takes the last byte still succeeds, even when it returns less than was asked
    // for; it is the next one that throws.
    if (m_pos == m_bytes.size()) throw EOFException(L"End of file reached");
    // The smallest of the caller's size, the piece limit and the rest decides: asked for 8 with
    // pieces of 3 and 1 byte left, the result is 1.
    size_t n = std::min({size, m_pieceSize, m_bytes.size() - m_pos});
    memcpy(buffer, m_bytes.data() + m_pos, n);
    m_pos += n;
    return n;
  }
  size_t consumed() const { return m_pos; }
  int calls = 0;

 private:
  std::string m_bytes;
  size_t m_pieceSize;
  size_t m_pos = 0;
};

class SinkStream : public OutputStream {
 public:
  size_t write(const void* buffer, size_t size) override {
    // Sizes are kept per call, so a test can tell one write of 1400 bytes from a write of 1399
    // followed by one of 1, which the bytes alone would not show.
    writes.push_back(size);
    bytes.append(static_cast<const char*>(buffer), size);
    return size;
  }
  std::vector<size_t> writes;
  std::string bytes;
};

// A broken source that moves nothing: readers must fail instead of spinning.
class StuckStream : public InputStream {
 public:
  size_t read(void*, size_t) override { return 0; }
};

TEST(DataStreams, BigEndianValuesRoundTrip) {
  SinkStream sink;
  DataOutputStream out(&sink);
  out.writeUInt8(0xFE);
  out.writeUInt16(0x1234);
  out.writeUInt32(0x89ABCDEF);
  out.writeUInt64(0x0102030405060708ULL);
  out.writeInt8(-2);
  out.writeInt16(-2);
  out.writeInt32(-2);
  out.writeInt64(INT64_MIN);
  // The unsigned values take 1 + 2 + 4 + 8 = 15 bytes, highest byte first. The signed values after
  // them are checked by reading them back.
  EXPECT_EQ(std::string("\xFE\x12\x34\x89\xAB\xCD\xEF\x01\x02\x03\x04\x05\x06\x07\x08", 15), sink.bytes.substr(0, 15));

  // Pieces of 3 bytes make every value straddle a piece boundary somewhere.
  PieceStream source(sink.bytes, 3);
  DataInputStream in(&source);
  EXPECT_EQ(0xFE, in.readUInt8());
  EXPECT_EQ(0x1234, in.readUInt16());
  EXPECT_EQ(0x89ABCDEFu, in.readUInt32());
  EXPECT_EQ(0x0102030405060708ULL, in.readUInt64());
  EXPECT_EQ(-2, in.readInt8());
  EXPECT_EQ(-2, in.readInt16());
  EXPECT_EQ(-2, in.readInt32());
  EXPECT_EQ(INT64_MIN, in.readInt64());
}

TEST(DataStreams, ReadAcrossTheEndThrowsEof) {
  // In each case available is one less than width, so the end is met inside the value. With 7
  // bytes in pieces of 2 the source gives 2, 2, 2 and 1 and throws on the fifth call; a
  // half-filled value must not be returned.
  struct Case {
    size_t available;
    int width;
  } cases[] = {{0, 1}, {1, 2}, {3, 4}, {7, 8}};
  for (const Case& c : cases) {
    for (bool buffered : {false, true}) {
      PieceStream source(std::string(c.available, '\x11'), 2);
      BufferedInputStream buffer(&source, 16);
      // The two pointers have different types, so one is cast to the common base for the
      // conditional to have a type.
      DataInputStream in(buffered ? static_cast<InputStream*>(&buffer) : &source);
      auto readOne = [&] {
        switch (c.width) {
          case 1: in.readUInt8(); break;
          case 2: in.readUInt16(); break;
          case 4: in.readUInt32(); break;
          default: in.readUInt64(); break;
        }
      };
      EXPECT_THROW(readOne(), EOFException) << c.width << " bytes from " << c.available;
    }
  }
}

TEST(DataStreams, BufferedSourceServesManySmallReadsFromFewSourceReads) {
  std::string bytes;
  for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>(i));
  // Pieces larger than the buffer of 512 leave the buffer as the limit of each refill.
  PieceStream source(bytes, 1000);
  BufferedInputStream buffer(&source, 512);
  DataInputStream in(&buffer);
  for (int i = 0; i < 4096; i += 4) {
    // Byte k of the source holds k modulo 256, so the expected value is built from the low bytes
    // of the positions: at i = 260 the four bytes are 4, 5, 6, 7 and the value is 0x04050607.
    uint32_t expected = (uint32_t(uint8_t(i)) << 24) | (uint32_t(uint8_t(i + 1)) << 16) |
                        (uint32_t(uint8_t(i + 2)) << 8) | uint8_t(i + 3);
    ASSERT_EQ(expected, in.readUInt32()) << i;
  }
  // Checked before the read at the end below, because that read may call the source once more and
  // PieceStream counts calls that throw as well.
  EXPECT_LE(source.calls, 9);  // 4096 / 512 refills, not 1024 reads
  EXPECT_THROW(in.readUInt8(), EOFException);

  // A large block bypasses the buffer once it is empty.
  PieceStream big(std::string(100000, 'z'), 100000);
  BufferedInputStream direct(&big, 512);
  DataInputStream bigIn(&direct);
  std::vector<char> block(100000);
  bigIn.readFully(block.data(), block.size());
  // Through the 512-byte buffer the block would take 196 refills.
  EXPECT_EQ(1, big.calls);
}

TEST(DataStreams, Utf8TextWithU32Count) {
  struct Case {
    // A big-endian 32-bit count of the bytes that follow, then the UTF-8 text. The count includes
    // the closing zero when there is one, so "ab" counts 3 with it and 2 without. The strings are
    // built with explicit lengths because a zero byte would otherwise end them.
    std::string wire;
    std::wstring text;
  } cases[] = {
      {std::string("\0\0\0\0", 4), L""},
      {std::string("\0\0\0\x03" "ab\0", 7), L"ab"},
      {std::string("\0\0\0\x02" "ab", 6), L"ab"},  // a peer may leave out the zero byte
      {std::string("\0\0\0\x07\xE4\xB8\xAD\xE6\x96\x87\0", 11), L"中文"},
      {std::string("\0\0\0\x01\0", 5), L""},
  };
  for (const Case& c : cases) {
    // With four bytes following, one byte read too many would leave 3 available, and a closing
    // zero left unread would leave 5.
    std::string wire = c.wire + "TAIL";
    ByteArrayInputStream source(wire.data(), wire.size());
    DataInputStream in(&source);
    // The old text must be replaced in every case, also when the count is 0.
    StringStorage out(L"old");
    in.readUtf8(&out);
    EXPECT_EQ(c.text, std::wstring(out.getString()));
    EXPECT_EQ(4u, source.getAvailable()) << "must consume exactly the counted bytes";
  }

  // The writer adds the zero byte to the text and to the count: an empty text goes out as count 1
  // and a zero, and the three UTF-8 bytes of one ideograph as count 4.
  struct Written {
    const wchar_t* text;
    std::string wire;
  } written[] = {
      {L"ab", std::string("\0\0\0\x03" "ab\0", 7)},
      {L"", std::string("\0\0\0\x01\0", 5)},
      {L"中", std::string("\0\0\0\x04\xE4\xB8\xAD\0", 8)},
  };
  for (const Written& w : written) {
    SinkStream sink;
    DataOutputStream out(&sink);
    out.writeUtf8(w.text);
    EXPECT_EQ(w.wire, sink.bytes);
  }
}

TEST(DataStreams, HostileCountsAndStuckSourcesFailCleanly) {
  // A count far beyond any real text is refused before anything is allocated for it.
  std::string huge("\xFF\xFF\xFF\xF0" "abc", 7);
  ByteArrayInputStream hugeSource(huge.data(), huge.size());
  DataInputStream hugeIn(&hugeSource);
  StringStorage out;
  EXPECT_THROW(hugeIn.readUtf8(&out), IOException);

  // A count larger than what arrives ends at the source's end, not in a hang.
  PieceStream shortSource(std::string("\0\x10\0\0" "abc", 7), 64);
  // The count is 0x00100000, that is 1,048,576 bytes, of which 3 arrive.
  DataInputStream shortIn(&shortSource);
  EXPECT_THROW(shortIn.readUtf8(&out), EOFException);

  StuckStream stuck;
  DataInputStream stuckIn(&stuck);
  // A read that returns 0 without throwing has to count as a failure; a loop that waits for the
  // missing bytes would never end.
  EXPECT_THROW(stuckIn.readUInt32(), IOException);
  BufferedInputStream stuckBuffer(&stuck);
  char byte;
  EXPECT_THROW(stuckBuffer.read(&byte, 1), IOException);
}

TEST(ByteArrayInputStream, ReadsThenReportsTheEnd) {
  const char data[5] = {1, 2, 3, 4, 5};
  ByteArrayInputStream in(data, sizeof(data));
  char buffer[3];
  EXPECT_EQ(3u, in.read(buffer, 3));
  EXPECT_EQ(3, buffer[2]);
  // Asked for 3 with 2 left, the stream gives the 2. Just the read that finds nothing at all
  // throws.
  EXPECT_EQ(2u, in.read(buffer, 3));
  EXPECT_EQ(5, buffer[1]);
  try {
    in.read(buffer, 3);
    FAIL() << "no exception";
  } catch (const IOException& e) {
    EXPECT_STREQ(L"End of stream reached", e.getMessage());
  }
}

TEST(BufferedOutputStream, HoldsSmallWritesAndPassesLargeOnes) {
  SinkStream sink;
  BufferedOutputStream out(&sink);
  for (int i = 0; i < 1399; ++i) {
    char b = static_cast<char>(i);
    EXPECT_EQ(1u, out.write(&b, 1));
  }
  EXPECT_TRUE(sink.writes.empty());
  EXPECT_EQ(1399u, out.getBufferedSize());
  char last = 'L';
  out.write(&last, 1);
  // The 1400th byte does not join the held ones: they go out as one write of 1399 and the new byte
  // follows by itself, so the order of the bytes is kept.
  ASSERT_EQ((std::vector<size_t>{1399, 1}), sink.writes);
  EXPECT_EQ(0u, out.getBufferedSize());
  EXPECT_EQ('L', sink.bytes.back());

  out.write("abc", 3);
  out.flush();
  out.flush();  // nothing held: no empty send
  EXPECT_EQ((std::vector<size_t>{1399, 1, 3}), sink.writes);

  std::string block(5000, 'b');
  out.write("x", 1);
  // The held "x" has to leave before the block, or the bytes would change places. The block then
  // goes on in one write without being cut into buffer-sized parts.
  EXPECT_EQ(block.size(), out.write(block.data(), block.size()));
  EXPECT_EQ((std::vector<size_t>{1399, 1, 3, 1, 5000}), sink.writes);
}

}  // namespace
