/*
 * Converts stream segments between raw bytes and ZTStreamSegment. ParseStreamSegment checks the
 * fixed header first, then hands the option bytes to ParseOptions, and sets the data pointer only
 * once everything has passed. EncodeStreamSegment writes the same layout from the struct, working
 * out the option length before the header because the header carries it. Parsed data is not
 * copied, so the input buffer must outlive the segment's use.
 */
#include "transport/ZTStreamSegment.h"

#include <algorithm>
#include <cstring>

#include "platform/base/byte_order.h"

// Its 25 header bytes and 7 data bytes make 32. The first four bytes, read big-endian like other
// segments, give kStreamResetConversation.
const uint8_t kStreamResetPacket[kStreamResetPacketBytes] = {
    0x0F, 0xFF, 0xFF, 0xFF,  // conversation (the little-endian word -241)
    0xFF, 0xFF, 0xFF, 0xFF,  // sequence
    0xFF, 0xFF, 0xFF, 0xFF,  // acknowledgement
    0x00,                    // window shift
    0x05,                    // flags RST|FIN
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // window, timestamps, option length
    '3', '7', '4', '7', '2', '1', 0,
};

namespace {

// Option sizes include the kind and length bytes, so 4 leaves two bytes of value.
constexpr size_t kMssOptionBytes = 4;
constexpr size_t kFeaturesOptionBytes = 4;
constexpr size_t kSackBlockBytes = 8;

// Fills out as it goes, so after BadOption the options before the bad one are already stored. When
// a kind is repeated, the later option overwrites the earlier.
ZTSegmentError ParseOptions(const uint8_t* p, size_t length, ZTStreamSegment* out) {
  size_t at = 0;
  while (at < length) {
    const uint8_t kind = p[at];
    // Tested before the length byte is read, because the end marker has none and may be the last
    // byte. Whatever follows it within the options is ignored.
    if (kind == kStreamOptionEnd) return ZTSegmentError::None;
    if (length - at < 2) return ZTSegmentError::BadOption;
    const uint8_t optionLength = p[at + 1];
    // A length of 0 would keep the loop on the same option forever. Comparing with length - at,
    // which is at least 2 here, keeps the value inside the options.
    if (optionLength < 2 || optionLength > length - at) return ZTSegmentError::BadOption;
    if (kind == kStreamOptionMss) {
      if (optionLength != kMssOptionBytes) return ZTSegmentError::BadOption;
      out->mss = byte_order::LoadBe16(p + at + 2);
    } else if (kind == kStreamOptionFeatures) {
      if (optionLength != kFeaturesOptionBytes) return ZTSegmentError::BadOption;
      out->hasFeatures = true;
      out->features = p[at + 2];
      out->ackDelayMs = p[at + 3];
    } else if (kind == kStreamOptionSack) {
      const size_t blocks = (optionLength - 2) / kSackBlockBytes;
      // Valid lengths are 10, 18, 26 and 34: for 34, 32 / 8 gives 4 blocks, as many as the sack
      // array holds. A length of 2 has no block and is refused.
      if ((optionLength - 2) % kSackBlockBytes != 0 || blocks == 0 || blocks > kStreamMaxSackBlocks)
        return ZTSegmentError::BadOption;
      out->sackCount = static_cast<uint8_t>(blocks);
      for (size_t i = 0; i < blocks; ++i) {
        out->sack[i].left = byte_order::LoadBe32(p + at + 2 + i * kSackBlockBytes);
        out->sack[i].right = byte_order::LoadBe32(p + at + 6 + i * kSackBlockBytes);
      }
    }
    at += optionLength;
  }
  return ZTSegmentError::None;
}

}  // namespace

bool IsStreamResetPacket(const uint8_t* data, size_t length) {
  if (data == nullptr || length != kStreamResetPacketBytes) return false;
  return std::memcmp(data, kStreamResetPacket, 4) == 0 && data[13] == 5;
}

const char* DescribeSegmentError(ZTSegmentError error) {
  // There is no default case, so compilers that check enum switches can report an error value
  // added without a text.
  switch (error) {
    case ZTSegmentError::None: return "ok";
    case ZTSegmentError::Truncated: return "shorter than a segment header";
    case ZTSegmentError::OptionsTruncated: return "options run past the end";
    case ZTSegmentError::BadOption: return "malformed option";
    case ZTSegmentError::BadWindowShift: return "window shift above 14";
    case ZTSegmentError::BadFlags: return "SYN with FIN or RST";
  }
  return "unknown";
}

ZTSegmentError ParseStreamSegment(const uint8_t* bytes, size_t length, ZTStreamSegment* out) {
  *out = ZTStreamSegment();
  // Must come before the subtractions of the header size below, which would wrap around for a
  // shorter input.
  if (bytes == nullptr || length < kStreamSegmentHeaderBytes) return ZTSegmentError::Truncated;
  out->conversation = byte_order::LoadBe32(bytes);
  out->sequence = byte_order::LoadBe32(bytes + 4);
  out->acknowledgement = byte_order::LoadBe32(bytes + 8);
  out->windowShift = bytes[12];
  out->flags = bytes[13];
  out->window = byte_order::LoadBe16(bytes + 14);
  out->timestamp = byte_order::LoadBe32(bytes + 16);
  out->timestampEcho = byte_order::LoadBe32(bytes + 20);
  const size_t optionLength = bytes[24];
  // For a 30-byte input with option length 4, the options start at 25 and the data at 29, with 1
  // byte left. A length of 6 would exceed the 5 bytes available.
  if (optionLength > length - kStreamSegmentHeaderBytes) return ZTSegmentError::OptionsTruncated;
  // Keeps WindowBytes bounded: the largest window is 65535 << 14, or 1073725440 bytes.
  if (out->windowShift > kStreamMaxWindowShift) return ZTSegmentError::BadWindowShift;
  if (out->Has(kStreamFlagSyn) && (out->Has(kStreamFlagFin) || out->Has(kStreamFlagRst)))
    return ZTSegmentError::BadFlags;
  ZTSegmentError e = ParseOptions(bytes + kStreamSegmentHeaderBytes, optionLength, out);
  if (e != ZTSegmentError::None) return e;
  out->data = bytes + kStreamSegmentHeaderBytes + optionLength;
  out->dataLength = length - kStreamSegmentHeaderBytes - optionLength;
  return ZTSegmentError::None;
}

// The segment's data must not point into *out, which is cleared before the data is copied. Flags
// and window shift are written unchecked, so the caller must keep them within what
// ParseStreamSegment accepts.
void EncodeStreamSegment(const ZTStreamSegment& s, std::vector<uint8_t>* out) {
  out->clear();
  // Limits a too large sackCount to the array's size, so the loop below stays within sack.
  const size_t sackBlocks = std::min<size_t>(s.sackCount, kStreamMaxSackBlocks);
  // An MSS option with two SACK blocks takes 4 + 18 = 22 bytes. The most possible is 4 + 4 + 34 =
  // 42, which fits the one-byte length field.
  const size_t optionBytes = (s.mss != 0 ? kMssOptionBytes : 0) + (s.hasFeatures ? kFeaturesOptionBytes : 0) +
                             (sackBlocks != 0 ? 2 + sackBlocks * kSackBlockBytes : 0);
  out->reserve(kStreamSegmentHeaderBytes + optionBytes + s.dataLength);
  byte_order::AppendBe32(*out, s.conversation);
  byte_order::AppendBe32(*out, s.sequence);
  byte_order::AppendBe32(*out, s.acknowledgement);
  out->push_back(s.windowShift);
  out->push_back(s.flags);
  byte_order::AppendBe16(*out, s.window);
  byte_order::AppendBe32(*out, s.timestamp);
  byte_order::AppendBe32(*out, s.timestampEcho);
  out->push_back(static_cast<uint8_t>(optionBytes));
  if (s.mss != 0) {
    out->push_back(kStreamOptionMss);
    out->push_back(kMssOptionBytes);
    byte_order::AppendBe16(*out, s.mss);
  }
  if (s.hasFeatures) {
    out->push_back(kStreamOptionFeatures);
    out->push_back(kFeaturesOptionBytes);
    out->push_back(s.features);
    out->push_back(s.ackDelayMs);
  }
  if (sackBlocks != 0) {
    out->push_back(kStreamOptionSack);
    out->push_back(static_cast<uint8_t>(2 + sackBlocks * kSackBlockBytes));
    for (size_t i = 0; i < sackBlocks; ++i) {
      byte_order::AppendBe32(*out, s.sack[i].left);
      byte_order::AppendBe32(*out, s.sack[i].right);
    }
  }
  if (s.dataLength != 0) out->insert(out->end(), s.data, s.data + s.dataLength);
}
