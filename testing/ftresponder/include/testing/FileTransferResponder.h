// The customer's side of the RFB file-transfer extension, answering on a folder of its own as
// the customer's program does: "/" is the folder, "/a/b" the entry b in its subfolder a. Bytes in,
// bytes out, so it can sit behind any transport. Paths that would leave the folder are refused.
// An uploaded file is written beside its target and takes its place at the upload end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <zlib.h>

namespace testing_support {

class FileTransferResponder {
 public:
  explicit FileTransferResponder(const std::filesystem::path& root);
  ~FileTransferResponder();
  FileTransferResponder(const FileTransferResponder&) = delete;
  FileTransferResponder& operator=(const FileTransferResponder&) = delete;

  // Handles every whole request at the front of in (removed from it) and appends the replies to
  // out. False when a request is malformed; in then keeps it.
  bool handle(std::string& in, std::string& out);

  // Listings and download pieces are sent compressed, one zlib stream for the connection, when
  // the client asks for compression and this is on.
  void setCompression(bool on) { m_compression = on; }
  // Announces compression to the client once: a compression support reply with value 1.
  std::string compressionSupportReply() const;

  // The request codes handled so far, in order, and their first path argument ("" for none).
  struct Seen {
    uint32_t code;
    std::string path;
  };
  std::vector<Seen> seen();

 private:
  struct Reader;
  bool handleOne(Reader& reader, std::string& out);
  bool localPath(const std::string& remote, std::filesystem::path& out) const;
  void block(const std::string& data, bool compress, std::string& out);
  void listing(const std::filesystem::path& folder, bool compress, std::string& out);

  std::filesystem::path m_root;
  bool m_compression = false;
  z_stream m_deflate{};
  std::mutex m_lock;
  std::vector<Seen> m_seen;
  // The transfer in progress.
  std::filesystem::path m_uploadTarget;
  std::filesystem::path m_uploadAside;
  FILE* m_upload = nullptr;
  FILE* m_download = nullptr;
  std::filesystem::path m_downloadPath;
};

// Wire encoding helpers, for tests that write replies by hand.
void PutU8(std::string& out, uint8_t v);
void PutU16(std::string& out, uint16_t v);
void PutU32(std::string& out, uint32_t v);
void PutU64(std::string& out, uint64_t v);
// A text: count including one terminating zero byte, then the bytes and the zero.
void PutText(std::string& out, const std::string& utf8);
// An uncompressed listing reply of entries (size, time, flags, name).
struct WireEntry {
  uint64_t size;
  uint64_t time;
  uint16_t flags;
  std::string name;
};
std::string ListingReply(const std::vector<WireEntry>& entries);

}  // namespace testing_support
