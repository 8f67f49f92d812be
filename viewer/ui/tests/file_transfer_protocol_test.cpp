// The wire format of requests and replies.
#include <gtest/gtest.h>

#include <zlib.h>

#include "testing/FileTransferSession.h"
#include "viewer/core/ByteArrayInputStream.h"
#include "viewer/core/OperationNotSupportedException.h"
#include "viewer/core/ZLibException.h"
#include "viewer/ui/FileTransferRequestSender.h"

namespace fttest {
namespace {

// Checks the file-transfer messages byte by byte without a connection. Requests go through an
// output gate into a string and are compared with the expected bytes; replies are laid out in a
// string and read back through an input gate. The reply handlers share one stream and each takes
// just its own fields, so a test must call them in the order in which the bytes were laid.
// Compressed blocks share the inflater's state as well. The last test turns from bytes to the
// capability sets that decide which operations are supported.
class Capture : public OutputStream {
 public:
  size_t write(const void* buffer, size_t size) override {
    bytes.append(static_cast<const char*>(buffer), size);
    return size;
  }
  std::string bytes;
};

TEST(FileTransferWire, RequestsCarryTheirFieldsInOrder) {
  Capture capture;
  RfbOutputGate gate(&capture);
  LogWriter log(nullptr);
  FileTransferRequestSender sender(&log, &gate);
  using testing_support::PutU32;
  using testing_support::PutU64;
  using testing_support::PutU8;
  struct Case {
    std::function<void()> send;
    std::string expected;
  };
  // Takes ints because 0xFC would be a narrowing error in a list of signed chars, and appends byte
  // by byte because zeros inside a literal would cut the string short.
  auto bytes = [](std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out.push_back(static_cast<char>(b));
    return out;
  };
  // Numbers go high byte first, and a text follows a four-byte length that counts its closing
  // zero: abc is sent as length 4, the three letters and 0.
  Case cases[] = {
      {[&] { sender.sendFileListRequest(L"abc", true); },
       bytes({0xFC, 0, 1, 2, 1, 0, 0, 0, 4, 'a', 'b', 'c', 0})},
      {[&] { sender.sendDownloadDataRequest(false); }, bytes({0xFC, 0, 1, 0x0E, 0, 0, 0, 0x20, 0})},
      {[&] { sender.sendRenameFileRequest(L"/a", L"/b"); },
       bytes({0xFC, 0, 1, 0x15, 0, 0, 0, 3, '/', 'a', 0, 0, 0, 0, 3, '/', 'b', 0})},
      {[&] { sender.sendUploadRequest(L"/u", false, 5); },
       bytes({0xFC, 0, 1, 6, 0, 0, 0, 3, '/', 'u', 0, 0, 0, 0, 0, 0, 0, 0, 0, 5})},
      {[&] { sender.sendUploadDataRequest(2, "hi"); }, bytes({0xFC, 0, 1, 8, 0, 0, 0, 0, 2, 0, 0, 0, 2, 'h', 'i'})},
      {[&] { sender.sendUploadEndRequest(0x0102); }, bytes({0xFC, 0, 1, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2})},
  };
  for (Case& c : cases) {
    capture.bytes.clear();
    c.send();
    // Compared right after the send, so a request must have left the gate by the time the method
    // returns.
    EXPECT_EQ(capture.bytes, c.expected);
  }
}

// A reply buffer over bytes in memory.
struct Replies {
  explicit Replies(const std::string& bytes) : source(bytes.data(), bytes.size()), gate(&source) {}
  // The order of these members matters: the gate is built on the source and the buffer on the
  // gate, and members are constructed in the order they are declared.
  ByteArrayInputStream source;
  RfbInputGate gate;
  LogWriter log{nullptr};
  FileTransferReplyBuffer buffer{&gate, &log};
};

TEST(FileTransferWire, RepliesAreReadAsTheyCome) {
  using testing_support::PutText;
  using testing_support::PutU32;
  using testing_support::PutU8;
  std::string bytes;
  PutU8(bytes, 2);  // compression support: only 1 means yes
  PutU32(bytes, 0);  // an empty error text
  PutU32(bytes, 3);  // a text without its zero byte
  bytes += "abc";
  std::string listing = testing_support::ListingReply({{5, 7, 1, "dir"}, {9, 8, 0, "x>y|z"}});
  // The handlers start behind the message code, so the first four bytes of the helper's reply are
  // cut off; the replies laid by hand above have no code either.
  bytes += listing.substr(4);
  bytes += testing_support::ListingReply({}).substr(4);
  Replies r(bytes);
  r.buffer.onCompressionSupportReply();
  EXPECT_FALSE(r.buffer.isCompressionSupported());
  StringStorage message;
  r.buffer.onLastRequestFailedReply();
  r.buffer.getLastErrorMessage(&message);
  EXPECT_STREQ(message.getString(), L"");
  r.buffer.onLastRequestFailedReply();
  r.buffer.getLastErrorMessage(&message);
  EXPECT_STREQ(message.getString(), L"abc");
  r.buffer.onFileListReply();
  ASSERT_EQ(r.buffer.getFilesInfoCount(), 2u);
  EXPECT_TRUE(r.buffer.getFilesInfo()[0].isDirectory());
  EXPECT_STREQ(r.buffer.getFilesInfo()[1].getFileName(), L"x>y|z");
  EXPECT_EQ(r.buffer.getFilesInfo()[1].lastModified(), 8u);
  // The empty listing must replace the two entries of the one before, not leave them standing.
  r.buffer.onFileListReply();
  EXPECT_EQ(r.buffer.getFilesInfoCount(), 0u);
  EXPECT_THROW(r.buffer.onMd5SumReply(), OperationNotSupportedException);
}

TEST(FileTransferWire, CompressedBlocksContinueOneStream) {
  z_stream deflater{};
  deflateInit(&deflater, Z_DEFAULT_COMPRESSION);
  std::string bytes;
  for (const std::string& piece : {Pattern(5000, 1), Pattern(7000, 2)}) {
    // The bound is meant for a single finishing call, so some room is added for what the flush
    // appends.
    std::string packed(deflateBound(&deflater, piece.size()) + 64, '\0');
    deflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    deflater.avail_in = static_cast<uInt>(piece.size());
    deflater.next_out = reinterpret_cast<Bytef*>(packed.data());
    deflater.avail_out = static_cast<uInt>(packed.size());
    // The sync flush pushes out all of the piece up to a byte boundary, so the block can be
    // inflated as soon as it arrives, yet it keeps the stream open for the next piece.
    deflate(&deflater, Z_SYNC_FLUSH);
    packed.resize(packed.size() - deflater.avail_out);
    testing_support::PutU8(bytes, 1);
    testing_support::PutU32(bytes, static_cast<uint32_t>(packed.size()));
    testing_support::PutU32(bytes, static_cast<uint32_t>(piece.size()));
    bytes += packed;
  }
  deflateEnd(&deflater);
  Replies r(bytes);
  r.buffer.onDownloadDataReply();
  EXPECT_EQ(std::string(r.buffer.getDownloadBuffer().begin(), r.buffer.getDownloadBuffer().end()), Pattern(5000, 1));
  // This block has no zlib header of its own and may refer back to the first, so it inflates only
  // if the buffer kept its inflater.
  r.buffer.onDownloadDataReply();
  EXPECT_EQ(std::string(r.buffer.getDownloadBuffer().begin(), r.buffer.getDownloadBuffer().end()), Pattern(7000, 2));
}

// A broken compressed block fails with a text that says whose stream it was.
TEST(FileTransferWire, ABrokenCompressedBlockNamesTheFileTransfer) {
  std::string bytes;
  // The flag says compressed, followed by 8 packed bytes and 100 inflated ones. The text below is
  // exactly 8 bytes long, so the failure comes from inflating and not from running out of input.
  testing_support::PutU8(bytes, 1);
  testing_support::PutU32(bytes, 8);
  testing_support::PutU32(bytes, 100);
  bytes += "garbage!";
  Replies r(bytes);
  try {
    r.buffer.onDownloadDataReply();
    ADD_FAILURE() << "no failure";
  } catch (const MalformedReplyException& e) {
    EXPECT_STREQ(e.getMessage(), L"the download data reply cannot be inflated: Zlib data error (file-transfer)");
  }
}

TEST(FileTransferWire, OnlyUploadAndDownloadAreSupportedUntilTheServerAnnouncesMore) {
  FileTransferCapability capability;
  EXPECT_TRUE(capability.isAvailable());
  EXPECT_TRUE(capability.handlesMessage(0xFC000119));
  // This is the code of a request the viewer sends, so it is not one to be handled when it comes
  // in.
  EXPECT_FALSE(capability.handlesMessage(0xFC000102));
  CapsContainer* client = capability.getClientMessageCaps();
  CapsContainer* server = capability.getServerMessageCaps();
  OperationSupport none(client, server);
  EXPECT_TRUE(none.isUploadSupported());
  EXPECT_TRUE(none.isDownloadSupported());
  EXPECT_FALSE(none.isRenameSupported());
  RfbCapabilityInfo list{0xFC000102, {'T', 'G', 'H', 'T'}, {'F', 'T', 'C', 'F', 'L', 'R', 'S', 'T'}};
  RfbCapabilityInfo reply{0xFC000103, {'T', 'G', 'H', 'T'}, {'F', 'T', 'S', 'F', 'L', 'R', 'L', 'Y'}};
  // A listing takes a request and a reply, each announced in its own set; both are enabled before
  // support is expected.
  EXPECT_TRUE(capability.enableClientCapability(&list));
  EXPECT_TRUE(capability.enableServerCapability(&reply));
  EXPECT_TRUE(OperationSupport(client, server).isFileListSupported());
}

}  // namespace
}  // namespace fttest
