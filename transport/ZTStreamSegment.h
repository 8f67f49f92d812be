// One segment of the reliable stream protocol (see CZTStreamProtocol.cpp for the protocol): the
// 25-byte header, the options and the data, with the parser that checks every field read from the
// peer and the encoder. All header integers are big-endian.
//
//   offset size field
//   0      4    conversation number, chosen by the side that connects
//   4      4    sequence number of the first byte (a SYN and a FIN take one number each)
//   8      4    acknowledgement: the next sequence number expected (valid with the ACK flag)
//   12     1    window shift: the window field counts units of 2^shift bytes (0..14)
//   13     1    flags: FIN 0x01, SYN 0x02, RST 0x04, ACK 0x08; other bits are ignored
//   14     2    receive window, in units of 2^shift bytes
//   16     4    timestamp: the sender's clock (never 0); the peer only echoes it, so the unit is
//                 the sender's own: microseconds here, milliseconds in older programs
//   20     4    timestamp echo: the latest timestamp received from the peer (0: none yet)
//   24     1    option length: bytes of options between the header and the data
//   25     n    options: kind, length (both bytes, the length counts them), value; kind 0 ends
//                 the list; kind 1 (length 4) is the largest segment data the sender takes,
//                 16-bit; kind 3 (length 4, on SYN and SYN|ACK) says what the sender supports:
//                 a feature byte (0x01: selective acknowledgement) and the longest time in
//                 milliseconds it holds an acknowledgement back; kind 2 (length 2 + 8n, n from 1
//                 to 4) carries blocks of data the receiver holds beyond the acknowledgement, each
//                 the first and one past the last sequence number; unknown kinds are skipped, so
//                 a program that knows only kind 1 ignores kinds 2 and 3
//   25+n   ...  data
//
// The reset packet of the tunnel peers is such a segment: conversation 0x0FFFFFFF, sequence and
// acknowledgement all ones, flags RST|FIN (5), and 7 bytes of data. It is recognised by its length
// of 32 bytes, its first four bytes and its flags byte alone, whatever the rest holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t kStreamSegmentHeaderBytes = 25;
constexpr uint8_t kStreamFlagFin = 0x01;
constexpr uint8_t kStreamFlagSyn = 0x02;
constexpr uint8_t kStreamFlagRst = 0x04;
constexpr uint8_t kStreamFlagAck = 0x08;
constexpr uint8_t kStreamMaxWindowShift = 14;
constexpr uint8_t kStreamOptionEnd = 0;
constexpr uint8_t kStreamOptionMss = 1;
constexpr uint8_t kStreamOptionSack = 2;
constexpr uint8_t kStreamOptionFeatures = 3;
constexpr uint8_t kStreamFeatureSack = 0x01;
constexpr size_t kStreamMaxSackBlocks = 4;

struct ZTSackBlock {
  uint32_t left = 0;   // first sequence number held
  uint32_t right = 0;  // one past the last
};

constexpr size_t kStreamResetPacketBytes = 32;
constexpr uint32_t kStreamResetConversation = 0x0FFFFFFF;
extern const uint8_t kStreamResetPacket[kStreamResetPacketBytes];

// The tunnel peers' test for a reset: exactly 32 bytes, first word -241 (little-endian), byte 13 = 5.
bool IsStreamResetPacket(const uint8_t* data, size_t length);

struct ZTStreamSegment {
  uint32_t conversation = 0;
  uint32_t sequence = 0;
  uint32_t acknowledgement = 0;
  uint8_t windowShift = 0;
  uint8_t flags = 0;
  uint16_t window = 0;
  uint32_t timestamp = 0;
  uint32_t timestampEcho = 0;
  uint16_t mss = 0;  // from the option; 0 when absent
  bool hasFeatures = false;  // the features option is present
  uint8_t features = 0;
  uint8_t ackDelayMs = 0;
  uint8_t sackCount = 0;
  ZTSackBlock sack[kStreamMaxSackBlocks];
  const uint8_t* data = nullptr;
  size_t dataLength = 0;

  bool Has(uint8_t flag) const { return (flags & flag) != 0; }
  // The receive window in bytes.
  uint64_t WindowBytes() const { return static_cast<uint64_t>(window) << windowShift; }
};

enum class ZTSegmentError {
  None,
  Truncated,         // shorter than the header
  OptionsTruncated,  // the option length runs past the end
  BadOption,         // an option whose length is below 2, runs past the options, or is malformed
  BadWindowShift,    // above 14
  BadFlags,          // SYN together with FIN or RST
};

const char* DescribeSegmentError(ZTSegmentError error);

// Parses a segment; data points into the input.
ZTSegmentError ParseStreamSegment(const uint8_t* bytes, size_t length, ZTStreamSegment* out);
// Writes header, options (the MSS option when mss is not 0, the features option when
// hasFeatures, the SACK option when sackCount is not 0) and `data` of the segment to `out`.
void EncodeStreamSegment(const ZTStreamSegment& segment, std::vector<uint8_t>* out);
