// Client messages on the wire, the output gates, and the capability lists of extensions.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "viewer/core/CZTPlayRfbOutputGate.h"
#include "viewer/core/CapsContainer.h"
#include "viewer/core/ExtensionContainer.h"
#include "viewer/core/MsgCapability.h"
#include "viewer/core/RfbCutTextEventClientMessage.h"
#include "viewer/core/RfbFramebufferUpdateRequestClientMessage.h"
#include "viewer/core/RfbKeyEventClientMessage.h"
#include "viewer/core/RfbOutputGate.h"
#include "viewer/core/RfbPointerEventClientMessage.h"
#include "viewer/core/RfbSetEncodingsClientMessage.h"
#include "viewer/core/RfbSetPixelFormatClientMessage.h"

namespace {

// Takes the place of the connection: it collects the bytes and counts the calls, so a test sees
// both what was sent and in how many pieces. It has no lock of its own.
class Sink : public OutputStream {
 public:
  size_t write(const void* buffer, size_t size) override {
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    bytes.insert(bytes.end(), p, p + size);
    ++writes;
    // Reports the whole size as written, so the caller has nothing left to send again.
    return size;
  }
  std::vector<uint8_t> bytes;
  int writes = 0;
};

using B = std::vector<uint8_t>;

TEST(ClientMessages, EachMessageIsWrittenWholeInItsLayout) {
  PixelFormat eight = PixelFormat::eightBit();
  // A negative encoding goes out in two's complement: -239 is 0xFFFFFF11.
  std::vector<int32_t> encodings = {7, -239};
  // The table's lambdas refer to these objects, so they must live until the loop has run.
  StringStorage empty(L"");
  StringStorage text(L"ab");
  struct Case {
    const char* name;
    std::function<void(RfbOutputGate*)> send;
    B bytes;
  };
  // Numbers go out with the high byte first. The update request carries a size rather than the far
  // corner: 301 - 1 = 300 is 0x012C and 402 - 2 = 400 is 0x0190. The pointer position 640, 480
  // becomes 0x0280, 0x01E0.
  const Case cases[] = {
      {"pixel format", [&](RfbOutputGate* g) { RfbSetPixelFormatClientMessage(&eight).send(g); },
       B{0, 0, 0, 0, 8, 8, 0, 1, 0, 7, 0, 7, 0, 3, 0, 3, 6, 0, 0, 0}},
      {"encodings", [&](RfbOutputGate* g) { RfbSetEncodingsClientMessage(&encodings).send(g); },
       B{2, 0, 0, 2, 0, 0, 0, 7, 0xFF, 0xFF, 0xFF, 0x11}},
      {"update request",
       [](RfbOutputGate* g) { RfbFramebufferUpdateRequestClientMessage(true, Rect(1, 2, 301, 402)).send(g); },
       B{3, 1, 0, 1, 0, 2, 1, 0x2C, 1, 0x90}},
      {"key", [](RfbOutputGate* g) { RfbKeyEventClientMessage(true, 0xFF0D).send(g); }, B{4, 1, 0, 0, 0, 0, 0xFF, 0x0D}},
      {"pointer", [](RfbOutputGate* g) { RfbPointerEventClientMessage(5, 640, 480).send(g); },
       B{5, 5, 2, 0x80, 1, 0xE0}},
      {"empty cut text", [&](RfbOutputGate* g) { RfbCutTextEventClientMessage(&empty).send(g); },
       B{6, 0, 0, 0, 0, 0, 0, 0}},
      {"cut text", [&](RfbOutputGate* g) { RfbCutTextEventClientMessage(&text).send(g); },
       B{6, 0, 0, 0, 0, 0, 0, 2, 'a', 'b'}},
  };
  for (const auto& c : cases) {
    Sink sink;
    RfbOutputGate gate(&sink);
    c.send(&gate);
    EXPECT_EQ(sink.bytes, c.bytes) << c.name;
    // The fields must be gathered in the gate and leave together, not one write for each.
    EXPECT_EQ(sink.writes, 1) << c.name << ": one send per message";
  }
}

TEST(ClientMessages, MessagesOfTwoThreadsNeverInterleave) {
  Sink sink;
  RfbOutputGate gate(&sink);
  // One such message is 4 + 400 x 4 = 1604 bytes.
  std::vector<int32_t> many(400, 7);  // larger than the gate's buffer: written in more than one send
  auto sendAll = [&](bool encodings) {
    for (int i = 0; i < 200; ++i) {
      if (encodings) {
        RfbSetEncodingsClientMessage(&many).send(&gate);
      } else {
        RfbPointerEventClientMessage(1, 2, 3).send(&gate);
      }
    }
  };
  std::thread a(sendAll, true), b(sendAll, false);
  // Both threads must be finished before the bytes are read, as the sink isn't guarded.
  a.join();
  b.join();
  // Walks the stream message by message: type 5 takes 6 bytes, type 2 takes 4 plus 4 for each
  // encoding. A message cut into by another would put a wrong byte where a type or a 7 is
  // expected.
  size_t pos = 0, messages = 0;
  while (pos < sink.bytes.size()) {
    if (sink.bytes[pos] == 5) {
      pos += 6;
    } else {
      ASSERT_EQ(sink.bytes[pos], 2);
      for (size_t i = 0; i < many.size(); ++i) ASSERT_EQ(sink.bytes[pos + 4 + 4 * i + 3], 7);
      pos += 4 + 4 * many.size();
    }
    ++messages;
  }
  // Two threads with 200 messages each.
  EXPECT_EQ(messages, 400u);
}

TEST(ClientMessages, PlaybackGateLetsNothingLeave) {
  Sink sink;
  CZTPlayRfbOutputGate gate(&sink);
  RfbKeyEventClientMessage(true, 0x61).send(&gate);
  StringStorage text(L"secret");
  RfbCutTextEventClientMessage(&text).send(&gate);
  // The gate claims the byte was written although nothing reaches the sink, so senders carry on as
  // usual during playback.
  EXPECT_EQ(gate.write("x", 1), 1u);
  EXPECT_TRUE(sink.bytes.empty());
}

TEST(CapsContainer, EnablesOnlyAnExactMatch) {
  CapsContainer caps;
  // Adding only makes the capability known; it stays disabled until enable() gets a matching
  // entry.
  caps.add(0xFC000101, "TGHT", "FTCCSRST", L"File list");
  // Same code and vendor, but the last letter of the name is X instead of T.
  RfbCapabilityInfo wrongSignature{0xFC000101, {'T', 'G', 'H', 'T'}, {'F', 'T', 'C', 'C', 'S', 'R', 'S', 'X'}};
  RfbCapabilityInfo right{0xFC000101, {'T', 'G', 'H', 'T'}, {'F', 'T', 'C', 'C', 'S', 'R', 'S', 'T'}};
  // The vendor and name are right, but this code was never added.
  RfbCapabilityInfo unknown{0x1234, {'T', 'G', 'H', 'T'}, {'F', 'T', 'C', 'C', 'S', 'R', 'S', 'T'}};
  EXPECT_FALSE(caps.isEnabled(0xFC000101));
  EXPECT_FALSE(caps.enable(&wrongSignature));
  EXPECT_FALSE(caps.isEnabled(0xFC000101));
  EXPECT_FALSE(caps.enable(&unknown));
  EXPECT_FALSE(caps.isEnabled(0x1234));
  EXPECT_TRUE(caps.enable(&right));
  EXPECT_TRUE(caps.isEnabled(0xFC000101));
  EXPECT_EQ(caps.getEnabledCodes(), std::vector<uint32_t>{0xFC000101});
  // The new entry starts disabled again, so the earlier enable() is lost and the code leaves the
  // enabled list.
  caps.add(0xFC000101, "TGHT", "FTCCSRST", L"again");
  EXPECT_FALSE(caps.isEnabled(0xFC000101)) << "adding again replaces the entry";
  EXPECT_TRUE(caps.getEnabledCodes().empty());
}

// Counts only the messages whose type it has declared as handled, so the total shows what the
// container passed on.
class CountingExtension : public MsgCapability {
 public:
  CountingExtension() { setHandled(0xFC000100, true); }
  void onServerMessage(RfbInputGate*, uint32_t code) override {
    if (handlesMessage(code)) ++handled;
  }
  int handled = 0;
};

TEST(ExtensionContainer, DispatchesToTheExtensionThatHandlesTheType) {
  ExtensionContainer container;
  EXPECT_FALSE(container.isSupported(0xFC000100));
  CountingExtension extension;
  container.addExtension(&extension);
  // Adding the same extension twice must not make it receive each message twice.
  container.addExtension(&extension);
  EXPECT_TRUE(container.isSupported(0xFC000100));
  EXPECT_FALSE(container.isSupported(0xFC000101));
  // A null gate is enough because this extension doesn't read from it.
  container.dispatchMessage(nullptr, 0xFC000100);
  // No extension handles this type, so the call must pass without effect and the count stays at 1.
  container.dispatchMessage(nullptr, 0xFC000105);
  EXPECT_EQ(extension.handled, 1) << "added once, handled once";
}

}  // namespace
