// The cipher, the zlib wrappers and the key tables.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "viewer/core/Deflater.h"
#include "viewer/core/DesCrypt.h"
#include "viewer/core/Inflater.h"
#include "viewer/core/KeyMap.h"
#include "viewer/core/ZLibException.h"

namespace {

// Two lower-case digits per byte, the high half first, so that byte strings compare and print
// readably.
std::string hex(const uint8_t* b, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[b[i] >> 4];
    s += digits[b[i] & 15];
  }
  return s;
}

// Repeatable test data: the generator starts from a fixed seed and wraps at 32 bits, so a shorter
// sample is a prefix of a longer one. With only 50 different numbers in the rows it compresses
// well, which the size checks below rely on.
std::string sampleData(size_t size) {
  std::string s;
  uint32_t x = 12345;
  while (s.size() < size) {
    x = x * 1103515245 + 12345;
    s += "pixel row " + std::to_string((x >> 16) % 50) + ";";
  }
  s.resize(size);
  return s;
}

// Turns the outcome of one inflate() into a string that can be compared: "ok" or the exception's
// text. The text is narrowed character by character, which suits the ASCII messages expected here.
// Exceptions of other types pass through and fail the test.
std::string inflateMessage(Inflater& inflater) {
  try {
    inflater.inflate();
  } catch (const ZLibException& e) {
    std::wstring w(e.getMessage());
    return std::string(w.begin(), w.end());
  }
  return "ok";
}

TEST(DesCrypt, KeyBitsAreTakenLeastSignificantFirst) {
  struct Case {
    uint8_t key[8];
    uint8_t plain[8];
    const char* cipher;
  } cases[] = {
      // The standard DES vector (key 01 23 45 67 89 ab cd ef, "Now is t") with each key byte's bits reversed.
      {{0x80, 0xC4, 0xA2, 0xE6, 0x91, 0xD5, 0xB3, 0xF7}, {'N', 'o', 'w', ' ', 'i', 's', ' ', 't'}, "3fa40e8a984d4815"},
      // Standard DES of a zero block under key 80 00 .. 00.
      {{0x01, 0, 0, 0, 0, 0, 0, 0}, {0}, "95a8d72813daa94d"},
  };
  // Key bytes are mirrored bit by bit: 0xC4 is 11000100, which read backwards is 00100011, the
  // 0x23 of the standard vector's key.
  for (const Case& c : cases) {
    DesCrypt des;
    des.setKey(c.key);
    uint8_t out[8];
    des.processBlock(c.plain, out);
    EXPECT_EQ(c.cipher, hex(out, 8));
  }
}

// The key is reached through static calls and belongs to no object. The default must therefore be
// read before the set, and the new value stays for whatever runs later in the process.
TEST(DesCrypt, ConnectionFileKeyIsASettingWithItsDefault) {
  uint8_t key[8];
  DesCrypt::getConnectionFileKey(key);
  EXPECT_EQ("5c1e93a07bd4f268", hex(key, 8));
  const uint8_t mine[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  DesCrypt::setConnectionFileKey(mine);
  DesCrypt::getConnectionFileKey(key);
  EXPECT_EQ("0102030405060708", hex(key, 8));
}

TEST(Inflater, OneStreamFedInPiecesAcrossCalls) {
  // Three rectangles' worth of data compressed as one stream, each with a sync flush, as a server
  // sends them; the receiver is then fed pieces that cut across those flush points.
  std::string original = sampleData(300000);
  Deflater deflater;
  std::string compressed;
  for (size_t at = 0; at < original.size(); at += 100000) {
    // The deflater is not reset between the three inputs, so each output continues the same stream
    // and the pieces can simply be joined.
    deflater.setInput(original.data() + at, 100000);
    deflater.deflate();
    compressed.append(deflater.getOutput(), deflater.getOutputSize());
  }
  ASSERT_LT(compressed.size(), original.size() / 3);

  Inflater inflater;
  std::string restored;
  // Six offsets make five pieces. The first holds only 7 bytes, little more than the two-byte zlib
  // header, and the last only 3, which cuts into the four bytes 00 00 FF FF that end a sync flush.
  size_t cuts[] = {0, 7, 5000, compressed.size() / 2, compressed.size() - 3, compressed.size()};
  for (size_t i = 0; i + 1 < sizeof(cuts) / sizeof(cuts[0]); ++i) {
    inflater.setInput(compressed.data() + cuts[i], cuts[i + 1] - cuts[i]);
    // The size is an upper limit for the output of one call, not an amount that must be reached:
    // every piece gets the size of the whole, though each restores only a part.
    inflater.setUnpackedSize(original.size());
    ASSERT_EQ("ok", inflateMessage(inflater)) << "piece " << i;
    restored.append(inflater.getOutput(), inflater.getOutputSize());
  }
  EXPECT_EQ(original, restored);
}

TEST(Deflater, LevelChangesBetweenInputsKeepOneStream) {
  // A recording that falls behind stores its data (level 0) and then compresses again, all in one
  // stream that one inflater reads from its start; some inputs are taken in pieces.
  const int levels[] = {Z_BEST_SPEED, Z_NO_COMPRESSION, Z_NO_COMPRESSION, Z_BEST_SPEED, Z_NO_COMPRESSION};
  std::string original = sampleData(5 * 70000);
  Deflater deflater(Z_BEST_SPEED);
  Inflater inflater;
  for (size_t i = 0; i < 5; ++i) {
    // The level is changed before the input is set, so it applies to the whole of the coming
    // input.
    deflater.setLevel(levels[i]);
    EXPECT_EQ(deflater.getLevel(), levels[i]);
    deflater.setInput(original.data() + i * 70000, 70000);
    int pauses = 0;
    if (i % 2 == 0) {
      deflater.deflate();
    } else {
      // 70000 bytes in pieces of 16384 are four full ones (65536 bytes) and a rest of 4464. The
      // callback runs between pieces and not after the last, hence four calls for five pieces.
      deflater.deflate(16384, [&] { ++pauses; });
      EXPECT_EQ(pauses, 4) << "between the five pieces of input " << i;
    }
    if (levels[i] == Z_NO_COMPRESSION) {
      // Stored data grows a little: each block has a header, and 70000 bytes do not fit into one
      // block of at most 65535.
      EXPECT_GT(deflater.getOutputSize(), 70000u) << "stored, piece " << i;
    } else {
      EXPECT_LT(deflater.getOutputSize(), 70000u / 3) << "compressed, piece " << i;
    }
    inflater.setInput(deflater.getOutput(), deflater.getOutputSize());
    // Here the limit is exactly the size of the input, so each output must be complete by itself
    // and hold nothing over for the next.
    inflater.setUnpackedSize(70000);
    ASSERT_EQ("ok", inflateMessage(inflater)) << "piece " << i;
    EXPECT_EQ(original.substr(i * 70000, 70000), std::string(inflater.getOutput(), inflater.getOutputSize()));
  }
  // A fresh stream keeps its level.
  deflater.reset();
  deflater.setInput(original.data(), 1000);
  deflater.deflate();
  // The last level set was Z_NO_COMPRESSION. If reset() went back to the starting level,
  // Z_BEST_SPEED, these repetitive 1000 bytes would shrink.
  EXPECT_GT(deflater.getOutputSize(), 1000u);
}

// Runs the same steps through Deflater and through a plain zlib stream side by side and compares
// everything both produced.
TEST(Deflater, StreamsAreByteForByteZlibsOwn) {
  // The stream skips its never-written checksum; what it sends must not change for that. Each
  // case: the starting level, then per input the level it is compressed at (-2: a fresh stream).
  struct Case {
    int startLevel;
    std::vector<int> steps;
  } cases[] = {
      {Z_DEFAULT_COMPRESSION, {Z_DEFAULT_COMPRESSION, Z_DEFAULT_COMPRESSION}},
      {Z_BEST_SPEED, {Z_BEST_SPEED, Z_NO_COMPRESSION, Z_BEST_SPEED, -2, Z_NO_COMPRESSION, Z_BEST_SPEED}},
      {Z_BEST_SPEED, {Z_NO_COMPRESSION, Z_BEST_SPEED, -2, Z_BEST_SPEED}},
      {Z_NO_COMPRESSION, {Z_NO_COMPRESSION, 4, 9, -2, 9}},
  };
  const std::string data = sampleData(150000);
  for (const Case& c : cases) {
    Deflater deflater(c.startLevel);
    z_stream z{};
    ASSERT_EQ(Z_OK, deflateInit(&z, c.startLevel));
    std::string ours, zlibs;
    // Room for the largest input in one go, with some to spare for the flush, so one deflate call
    // per input is enough and the comparison needs no output loop.
    std::vector<char> out(compressBound(data.size()) + 64);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const int level = c.steps[i];
      if (level == -2) {
        deflater.reset();
        ASSERT_EQ(Z_OK, deflateReset(&z));
        // A mark in both strings shows where the fresh stream begins, so bytes cannot slip from
        // one stream to the next and still compare equal.
        ours += '|';
        zlibs += '|';
        continue;
      }
      deflater.setLevel(level);
      // The previous call took all its input, so nothing is pending when the level changes and no
      // data is compressed at the wrong level.
      ASSERT_EQ(Z_OK, deflateParams(&z, level, Z_DEFAULT_STRATEGY));
      // Inputs of different sizes, an empty one among them.
      const size_t size = (i * 37000) % data.size();
      // The size follows the step's index: 0, 37000, 74000, 111000, 148000, and for index 5 185000
      // % 150000 = 35000. A reset step uses up its index too, so the input after it is not an
      // empty one.
      deflater.setInput(data.data(), size);
      deflater.deflate();
      ours.append(deflater.getOutput(), deflater.getOutputSize());
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
      z.avail_in = static_cast<uInt>(size);
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      const int result = ::deflate(&z, Z_SYNC_FLUSH);
      // Z_BUF_ERROR only says that there was nothing to do; the stream stays usable.
      ASSERT_TRUE(result == Z_OK || result == Z_BUF_ERROR);
      zlibs.append(out.data(), out.size() - z.avail_out);
    }
    deflateEnd(&z);
    // The first 64 bytes are compared as hex to give a readable message when the streams differ
    // early. The full comparison below uses EXPECT_TRUE so that a failure prints the sizes and not
    // the whole binary strings.
    EXPECT_EQ(hex(reinterpret_cast<const uint8_t*>(zlibs.data()), std::min<size_t>(zlibs.size(), 64)),
              hex(reinterpret_cast<const uint8_t*>(ours.data()), std::min<size_t>(ours.size(), 64)))
        << "from level " << c.startLevel;
    EXPECT_TRUE(ours == zlibs) << "from level " << c.startLevel << ": " << ours.size() << " bytes, zlib's "
                               << zlibs.size();
  }
}

TEST(Deflater, StoredStreamsInflateToTheirDataAtTheSizeTheySay) {
  const std::string data = sampleData(200000);
  // The sizes lie around the limit of a stored block, 65535 bytes: nothing at all, one byte,
  // exactly one full block, one byte more, exactly two full blocks (131070), and several with a
  // partly filled last one.
  for (size_t size : {size_t(0), size_t(1), size_t(65535), size_t(65536), size_t(131070), size_t(200000)}) {
    std::vector<uint8_t> stream = {0xEE};  // appended after what is there
    Deflater::appendStoredStream(data.data(), size, &stream);
    // The one added is the 0xEE byte already in the vector, which must survive in front of the
    // stream.
    ASSERT_EQ(stream.size(), 1 + Deflater::storedStreamSize(size)) << size;
    EXPECT_EQ(stream[0], 0xEE);
    Inflater inflater;
    inflater.setInput(reinterpret_cast<const char*>(stream.data() + 1), stream.size() - 1);
    inflater.setUnpackedSize(size);
    ASSERT_EQ("ok", inflateMessage(inflater)) << size;
    EXPECT_TRUE(data.substr(0, size) == std::string(inflater.getOutput(), inflater.getOutputSize())) << size;
    // What zlib itself stores for the same input, given room for it all at once.
    Deflater zlibs(Z_NO_COMPRESSION);
    zlibs.setInput(data.data(), size);
    zlibs.deflate();
    EXPECT_TRUE(std::string(stream.begin() + 1, stream.end()) == std::string(zlibs.getOutput(), zlibs.getOutputSize()))
        << size << " bytes stored: " << hex(stream.data() + 1, std::min<size_t>(stream.size() - 1, 16)) << "..., zlib's "
        << hex(reinterpret_cast<const uint8_t*>(zlibs.getOutput()), std::min<size_t>(zlibs.getOutputSize(), 16));
  }
}

// Deflater and inflater both live through all four sizes, so each input continues the stream of
// the one before. The limit given is the exact size, so an output that lagged behind its input
// would show at once.
TEST(Inflater, EveryDeflatedInputComesOutWholeAtOnce) {
  Deflater deflater;
  Inflater inflater;
  for (size_t size : {1u, 100u, 65536u, 200000u}) {
    std::string data = sampleData(size);
    deflater.setInput(data.data(), data.size());
    deflater.deflate();
    inflater.setInput(deflater.getOutput(), deflater.getOutputSize());
    inflater.setUnpackedSize(data.size());
    ASSERT_EQ("ok", inflateMessage(inflater));
    EXPECT_EQ(data, std::string(inflater.getOutput(), inflater.getOutputSize()));
  }
}

TEST(Inflater, FailuresCarryTheirTexts) {
  std::string zeros(1 << 20, '\0');
  uLongf finishedSize = compressBound(zeros.size());
  std::string finished(finishedSize, '\0');
  // finishedSize goes in as the room available and comes back as the length used, which is why the
  // string is cut to it afterwards. compress writes a complete stream: header, final block and the
  // Adler-32 sum at the end.
  ASSERT_EQ(Z_OK, compress(reinterpret_cast<Bytef*>(&finished[0]), &finishedSize,
                           reinterpret_cast<const Bytef*>(zeros.data()), zeros.size()));
  finished.resize(finishedSize);

  // A session's stream never ends and so skips the sum; a wrong sum then goes unnoticed, but the
  // stream's end is still an error that names whose stream it was.
  std::string badSum = finished;
  // The last byte belongs to the sum. An XOR with a value other than zero always changes it, and
  // the compressed data before it stays intact.
  badSum.back() = static_cast<char>(badSum.back() ^ 0x55);

  // The owner's name must come back in brackets at the end of each message. An output limit of 0
  // leaves no room for the data. In the six-byte input 78 9c is a valid header, but the FF after
  // it announces the reserved block type 3; "garbage!" already fails the header check.
  struct Case {
    std::string input;
    size_t unpacked;
    const wchar_t* owner;
    bool neverEnds;
    const char* message;
  } cases[] = {
      {finished, zeros.size(), L"zlib", false, "ZLib stream end (zlib)"},
      {finished, zeros.size(), L"tight-decoder", true, "ZLib stream end (tight-decoder)"},
      {badSum, zeros.size(), L"zrle-decoder", false, "Zlib data error (zrle-decoder)"},
      {badSum, zeros.size(), L"zrle-decoder", true, "ZLib stream end (zrle-decoder)"},
      {finished, 0, L"zlib", false, "Not enough buffer size for data decompression (zlib)"},
      {std::string("\x78\x9c\xff\xff\xff\xff", 6), 100, L"zrle-decoder", true, "Zlib data error (zrle-decoder)"},
      {std::string("garbage!"), 100, L"zlib", false, "Zlib data error (zlib)"},
  };
  for (const Case& c : cases) {
    // neverEnds turns the sum check off, so badSum gives a data error without it and the ordinary
    // stream end with it.
    Inflater inflater(c.owner, c.neverEnds);
    EXPECT_EQ(inflater.checksSum(), !c.neverEnds);
    inflater.setInput(c.input.data(), c.input.size());
    inflater.setUnpackedSize(c.unpacked);
    EXPECT_EQ(c.message, inflateMessage(inflater)) << c.message;
  }
}

TEST(KeyMap, VirtualKeysWithoutCharacters) {
  KeyMap map;
  size_t count = 0;
  const KeyMap::VirtualKeyRow* rows = KeyMap::virtualKeyTable(&count);
  // Pins the size of the table, so a row added or lost has to be changed here as well.
  EXPECT_EQ(73u, count);
  for (size_t i = 0; i < count; ++i) {
    uint32_t keySym = 0;
    ASSERT_TRUE(map.virtualKeyToKeySym(rows[i].virtualKey, &keySym));
    EXPECT_EQ(rows[i].keySym, keySym) << std::hex << int(rows[i].virtualKey);
    // Only the low byte of the code counts.
    ASSERT_TRUE(map.virtualKeyToKeySym(0x100u | rows[i].virtualKey, &keySym));
    EXPECT_EQ(rows[i].keySym, keySym);
  }
  // Fixed pairs, independent of the table that the loop above reads its expectations from. The
  // last two codes must be reported as not found, and their keySym is not looked at.
  struct Case {
    unsigned vk;
    bool found;
    uint32_t keySym;
  } cases[] = {
      {0x70, true, 0xFFBE}, {0x87, true, 0xFFD5}, {0x10, true, 0xFFE1}, {0xA1, true, 0xFFE2},
      {0x2E, true, 0xFFFF}, {0x6C, true, 0xFFAC}, {0x41, false, 0},     {0x30, false, 0},
  };
  for (const Case& c : cases) {
    uint32_t keySym = 0;
    EXPECT_EQ(c.found, map.virtualKeyToKeySym(c.vk, &keySym)) << std::hex << c.vk;
    if (c.found) {
      EXPECT_EQ(c.keySym, keySym);
    }
  }
}

TEST(KeyMap, CharactersToKeySyms) {
  KeyMap map;
  // Three ways to a keysym: 0x41, 0x20 and 0xE9 stand for themselves; 0x20AC becomes 0x13A4 and
  // 0x0104 becomes 0x01A1 in the legacy ranges; the others get 0x1000000 added, as 0x4E2D becomes
  // 0x1004E2D. The control characters 0x0A and 0x7F take that last way too, although they are
  // below 0x100.
  struct Case {
    uint32_t character;
    uint32_t keySym;
  } cases[] = {
      {0x41, 0x41},       {0x20, 0x20},       {0xE9, 0xE9},         {0x20AC, 0x13A4},  {0x4E2D, 0x1004E2D},
      {0x0104, 0x01A1},   {0x042F, 0x06F1},   {0x05D0, 0x0CE0},     {0x30A2, 0x04B1},  {0x7F, 0x100007F},
      {0x0A, 0x100000A},  {0x2227, 0x08DE},
  };
  for (const Case& c : cases) {
    uint32_t keySym = 0;
    EXPECT_TRUE(map.unicodeToKeySym(c.character, &keySym));
    EXPECT_EQ(c.keySym, keySym) << std::hex << c.character;
  }

  // Every row of the table round-trips to the lowest keysym of its character.
  size_t count = 0;
  const KeyMap::KeySymRow* rows = KeyMap::keySymTable(&count);
  EXPECT_EQ(758u, count);
  std::map<uint32_t, uint32_t> lowest;
  std::map<uint32_t, int> seen;
  uint32_t previous = 0;
  for (size_t i = 0; i < count; ++i) {
    // Strictly greater, so this also rules out two rows with the same keysym.
    EXPECT_GT(rows[i].keySym, previous) << "sorted by keysym";
    previous = rows[i].keySym;
    EXPECT_GE(rows[i].codePoint, 0x100u) << "Latin-1 never needs the table";
    // Rows come in rising order of keysym, so the first row met for a character holds its lowest
    // one.
    if (!lowest.count(rows[i].codePoint)) lowest[rows[i].codePoint] = rows[i].keySym;
    ++seen[rows[i].codePoint];
  }
  EXPECT_EQ(0x01A1u, rows[0].keySym);
  EXPECT_EQ(0x20ACu, rows[count - 1].keySym);
  int repeated = 0;
  for (const auto& s : seen) repeated += s.second > 1 ? 1 : 0;
  // Eleven characters have more than one row; for them the choice of the lowest keysym matters.
  EXPECT_EQ(11, repeated);
  for (size_t i = 0; i < count; ++i) {
    uint32_t keySym = 0;
    map.unicodeToKeySym(rows[i].codePoint, &keySym);
    // A later row of a repeated character must give the keysym of its first row, not its own.
    EXPECT_EQ(lowest[rows[i].codePoint], keySym) << std::hex << rows[i].codePoint;
  }
}

}  // namespace
