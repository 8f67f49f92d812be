/*
 * Builds the announcement as four 16-bit counts followed by one 16-byte record for each table
 * entry, replies before requests, in the order of their counts. The counts come from the tables
 * themselves, so a new entry needs no other change. With file transfer that is 8 + (13 + 11) * 16
 * = 392 bytes; without it, the eight zero bytes of the counts.
 */
#include "testing/customersim/CustomerCapabilities.h"

#include <cstdint>

#include "testing/FileTransferResponder.h"

namespace customersim {

namespace {

struct Announced {
  uint32_t code;
  const char* signature;
};

const char kVendor[] = "TGHT";

// The folder answers every request but the md5 sum.
const Announced kReplies[] = {
    {0xFC000101, "FTSCSRLY"}, {0xFC000103, "FTSFLRLY"}, {0xFC000119, "FTLRFRLY"}, {0xFC000118, "FTSDSRLY"},
    {0xFC000116, "FTSFMRLY"}, {0xFC000112, "FTSMDRLY"}, {0xFC000114, "FTSFTRLY"}, {0xFC00010D, "FTSFDRLY"},
    {0xFC00010F, "FTSDDRLY"}, {0xFC000110, "FTSDERLY"}, {0xFC000107, "FTSFURLY"}, {0xFC000109, "FTSUDRLY"},
    {0xFC00010B, "FTSUERLY"},
};
const Announced kRequests[] = {
    {0xFC000100, "FTCCSRST"}, {0xFC000102, "FTCFLRST"}, {0xFC000117, "FTCDSRST"}, {0xFC000115, "FTCFMRST"},
    {0xFC000111, "FTCMDRST"}, {0xFC000113, "FTCFRRST"}, {0xFC00010C, "FTCFDRST"}, {0xFC00010E, "FTCDDRST"},
    {0xFC000106, "FTCFURST"}, {0xFC000108, "FTCUDRST"}, {0xFC00010A, "FTCUERST"},
};

}  // namespace

std::string CapabilityAnnouncement(bool fileTransfer) {
  using testing_support::PutU16;
  using testing_support::PutU32;
  std::string out;
  PutU16(out, fileTransfer ? static_cast<uint16_t>(std::size(kReplies)) : 0);
  PutU16(out, fileTransfer ? static_cast<uint16_t>(std::size(kRequests)) : 0);
  PutU16(out, 0);
  PutU16(out, 0);
  if (!fileTransfer) return out;
  auto put = [&](const Announced& a) {
    PutU32(out, a.code);
    // The explicit lengths leave out the terminating zero and keep the record at 4 + 4 + 8 bytes,
    // so a signature must have eight characters.
    out.append(kVendor, 4);
    out.append(a.signature, 8);
  };
  for (const Announced& a : kReplies) put(a);
  for (const Announced& a : kRequests) put(a);
  return out;
}

}  // namespace customersim
