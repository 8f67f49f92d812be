/*
 * Checks the datagram that BuildWakeRequest writes and the protobuf messages it rests on. Build
 * returns just the bytes the builder reports as used, which the WakeRequest tests compare with
 * fixed bytes, parse back, or measure against the size limit with the help of MacForMessageBytes.
 * The WakeProtocol tests use the generated message classes directly, to hold required fields and
 * field numbers in place.
 */
#include "wakeagent/wake_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote_wol.pb.h"

namespace {

std::vector<std::uint8_t> Build(const WakeTarget& target) {
  WakeDatagram datagram;
  // The filler makes a byte that is counted but never written stand out, where a leftover zero
  // could pass for a real one.
  datagram.fill(0xAA);
  std::size_t length = BuildWakeRequest(target, datagram);
  // A length of 0, the builder's answer to a message that is too long, becomes an empty vector.
  return {datagram.begin(), datagram.begin() + static_cast<std::ptrdiff_t>(length)};
}

// A mac text that makes the serialised remote_cmd exactly messageBytes long.
std::string MacForMessageBytes(std::size_t messageBytes) {
  // These fields must match what the builder sends, and the router id must match the caller's
  // "1234", or the size found here would not be the datagram's.
  remote_cmd command;
  command.set_msg_type(remote_cmd::C_WOL);
  command.set_sequence(1);
  command.mutable_cw_cmd()->set_router_id("1234");
  std::string mac;
  // One more character usually adds one byte, but two when a length prefix grows to a second byte:
  // 127 characters give 142 bytes and 128 give 144, so 143 cannot be reached and the check after
  // the loop fails. For 2048 the loop stops at 2032 characters.
  for (;;) {
    command.mutable_cw_cmd()->set_mac(mac);
    if (command.ByteSizeLong() >= messageBytes) break;
    mac.push_back('m');
  }
  EXPECT_EQ(command.ByteSizeLong(), messageBytes) << "no mac length gives that size";
  return mac;
}

// The length counts the 14 bytes after it, not its own two.
TEST(WakeRequest, DatagramIsBigEndianLengthThenCommand) {
  const std::vector<std::uint8_t> expected = {0x00, 0x0e, 0x08, 0x01, 0x10, 0x01, 0x1a, 0x08,
                                              0x0a, 0x02, 0x52, 0x31, 0x12, 0x02, 0x4d, 0x31};
  EXPECT_EQ(Build({"R1", "M1"}), expected);
}

TEST(WakeRequest, TextsGoOutAsTypedAndParseBack) {
  // The explicit 6 keeps the embedded NUL; without it the id would end after "r".
  const WakeTarget target{std::string("r\0\xff id", 6), "not a MAC at all: \xe4\xbd\xa0"};
  std::vector<std::uint8_t> datagram = Build(target);
  ASSERT_GE(datagram.size(), 2u);
  ASSERT_EQ((datagram[0] << 8 | datagram[1]) + 2u, datagram.size());
  remote_cmd command;
  ASSERT_TRUE(command.ParseFromArray(datagram.data() + 2, static_cast<int>(datagram.size() - 2)));
  EXPECT_EQ(command.msg_type(), remote_cmd::C_WOL);
  EXPECT_EQ(command.sequence(), 1);
  EXPECT_EQ(command.cw_cmd().router_id(), target.routerId);
  EXPECT_EQ(command.cw_cmd().mac(), target.mac);
}

// The limit applies to the message without its prefix, so the largest datagram is 2050 bytes.
TEST(WakeRequest, MessageOfUpTo2048BytesIsBuiltAndLongerIsNot) {
  // Message sizes on both sides of the limit, and where the length's high byte first matters.
  const struct {
    std::size_t messageBytes;
    std::size_t datagramBytes;
  } cases[] = {{255, 257}, {256, 258}, {2047, 2049}, {2048, 2050}, {2049, 0}, {3000, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.messageBytes);
    std::vector<std::uint8_t> datagram = Build({"1234", MacForMessageBytes(c.messageBytes)});
    ASSERT_EQ(datagram.size(), c.datagramBytes);
    if (datagram.empty()) continue;
    // For 256 the prefix is 1, 0; for 255 it is 0, 255.
    EXPECT_EQ(datagram[0], c.messageBytes >> 8);
    EXPECT_EQ(datagram[1], c.messageBytes & 0xff);
  }
}

// A required field counts as present once it is set, even to an empty text, and a gap in the
// nested message makes the outer one incomplete.
TEST(WakeProtocol, RequiredFieldsDecideWhetherAMessageIsComplete) {
  remote_cmd noSequence;
  noSequence.set_msg_type(remote_cmd::C_WOL);
  noSequence.mutable_cw_cmd()->set_router_id("R1");
  noSequence.mutable_cw_cmd()->set_mac("M1");
  EXPECT_FALSE(noSequence.IsInitialized());

  remote_cmd withIncompleteWake;
  withIncompleteWake.set_msg_type(remote_cmd::C_WOL);
  withIncompleteWake.set_sequence(1);
  withIncompleteWake.mutable_cw_cmd()->set_router_id("R1");
  EXPECT_FALSE(withIncompleteWake.IsInitialized());

  c_wol emptyMac;
  emptyMac.set_router_id("R1");
  EXPECT_FALSE(emptyMac.IsInitialized());
  emptyMac.set_mac("");
  EXPECT_TRUE(emptyMac.IsInitialized());
}

// Renumbering a field would change these bytes. The texts start with R and M, which are not hex
// digits; a text starting with A to F would be drawn into the \x02 escape before it.
TEST(WakeProtocol, RouterMessagesKeepTheirFieldNumbers) {
  router_cmd heartbeat;
  heartbeat.set_msg_type(router_cmd::R_HEARTBEAT);
  heartbeat.set_sequence(7);
  heartbeat.mutable_ht()->set_router_id("R1");
  router_cmd wake;
  wake.set_msg_type(router_cmd::R_WOL);
  wake.set_sequence(2);
  wake.mutable_rw_cmd()->set_mac("M1");

  EXPECT_EQ(heartbeat.SerializeAsString(), std::string("\x08\x02\x10\x07\x1a\x04\x0a\x02R1"));
  EXPECT_EQ(wake.SerializeAsString(), std::string("\x08\x01\x10\x02\x22\x04\x0a\x02M1"));
}

}  // namespace
