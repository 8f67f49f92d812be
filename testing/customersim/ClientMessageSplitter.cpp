/*
 * Measures the message at the front of a buffer without consuming anything. MeasureClientMessage
 * goes by the first byte: it works out the RFB messages itself and hands the extension prefix to
 * MeasureRequest, which walks a field list chosen by the four-byte code. Both return kNeedMore
 * until the whole message is there, so the caller calls again with the same start and more bytes.
 * The result is filled in on kWhole alone, and no state is kept between calls.
 */
#include "testing/customersim/ClientMessageSplitter.h"

#include <cstdio>

namespace customersim {

namespace {

constexpr uint8_t kExtensionPrefix = 0xFC;

// The fields of each file-transfer request after its code: b u8, w u16, d u32, q u64, t text
// (u32 count and bytes), k data block (u8 flag, u32 size k, u32 size n, k bytes).
struct RequestLayout {
  uint32_t code;
  const char* fields;
};

// A code without an entry is refused, since its length could not be worked out and the start of
// the next message would be lost.
const RequestLayout kRequests[] = {
    {0xFC000100, ""},    {0xFC000102, "bt"}, {0xFC000104, ""},   {0xFC000106, "tbq"},
    {0xFC000108, "k"},   {0xFC00010A, "wq"}, {0xFC00010C, "tq"}, {0xFC00010E, "bd"},
    {0xFC000111, "t"},   {0xFC000113, "t"},  {0xFC000115, "tt"}, {0xFC000117, "t"},
};

// Reads big-endian. The caller makes sure that n bytes are there, and n is at most 4 to fit the
// result.
uint32_t Be(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

Measure MeasureRequest(const uint8_t* bytes, size_t size, ClientMessage* message, std::string* error) {
  if (size < 4) return Measure::kNeedMore;
  const uint32_t code = Be(bytes, 4);
  const RequestLayout* layout = nullptr;
  for (const RequestLayout& r : kRequests) {
    if (r.code == code) layout = &r;
  }
  char hex[16];
  std::snprintf(hex, sizeof(hex), "%08X", code);
  if (!layout) {
    *error = std::string("file-transfer request ") + hex + " is not known";
    return Measure::kBad;
  }
  size_t at = 4;
  // Relies on at <= size, which the check after each field keeps; otherwise the subtraction would
  // wrap.
  auto have = [&](size_t n) { return size - at >= n; };
  for (const char* f = layout->fields; *f; ++f) {
    switch (*f) {
      case 'b': at += 1; break;
      case 'w': at += 2; break;
      case 'd': at += 4; break;
      case 'q': at += 8; break;
      case 't':
      case 'k': {
        const size_t head = *f == 't' ? 4 : 9;
        if (!have(head)) return Measure::kNeedMore;
        // In a data block the flag comes first, so the size starts one byte later than in a text.
        const uint32_t count = Be(bytes + at + (*f == 't' ? 0 : 1), 4);
        // Checked as soon as the size is readable, so an oversized field is refused without
        // waiting for its bytes.
        if (count > kMaxRequestField) {
          *error = std::string("file-transfer request ") + hex + " carries " + std::to_string(count) + " bytes";
          return Measure::kBad;
        }
        at += head + count;
        break;
      }
    }
    if (at > size) return Measure::kNeedMore;
  }
  // A "tbq" request with a text of 5 bytes measures 4 + (4 + 5) + 1 + 8 = 22.
  message->length = at;
  message->fileTransfer = true;
  message->code = code;
  return Measure::kWhole;
}

}  // namespace

Measure MeasureClientMessage(const uint8_t* bytes, size_t size, ClientMessage* message, std::string* error) {
  if (size == 0) return Measure::kNeedMore;
  const uint8_t type = bytes[0];
  if (type == kExtensionPrefix) return MeasureRequest(bytes, size, message, error);
  size_t length = 0;
  switch (type) {
    case 0: length = 20; break;  // SetPixelFormat
    case 2:                      // SetEncodings
      if (size < 4) return Measure::kNeedMore;
      // Three encodings give 4 + 4 * 3 = 16 bytes.
      length = 4 + 4 * size_t(Be(bytes + 2, 2));
      break;
    case 3: length = 10; break;  // FramebufferUpdateRequest
    case 4: length = 8; break;   // KeyEvent
    case 5: length = 6; break;   // PointerEvent
    case 6: {                    // ClientCutText
      if (size < 8) return Measure::kNeedMore;
      const uint32_t count = Be(bytes + 4, 4);
      if (count > kMaxClientCutText) {
        *error = "a clipboard text of " + std::to_string(count) + " bytes";
        return Measure::kBad;
      }
      length = 8 + size_t(count);
      break;
    }
    default:
      *error = "client message type " + std::to_string(type) + " is not known";
      return Measure::kBad;
  }
  if (size < length) return Measure::kNeedMore;
  message->length = length;
  message->fileTransfer = false;
  message->code = type;
  return Measure::kWhole;
}

}  // namespace customersim
