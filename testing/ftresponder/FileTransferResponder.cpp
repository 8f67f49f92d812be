/*
 * Answers binary file-transfer requests with real operations on a local folder. handle() cuts
 * whole requests off the input, and handleOne() reads all fields of one through a Reader before it
 * acts, so a partial request has no effect and can be parsed again later. Remote paths go through
 * localPath() before they touch the disk. One upload, one download and one deflate stream live on
 * between requests, so the order of requests matters. A mutex covers handling and the log of
 * requests seen.
 */
#include "testing/FileTransferResponder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <system_error>

namespace testing_support {

namespace {

namespace fs = std::filesystem;

// 1 MiB (1048576 bytes): the most a text or data field may hold, and the most one download reply
// reads from the file.
constexpr uint32_t kMaxRequestPiece = 1u << 20;

uint64_t MillisecondsOf(const fs::path& path) {
  std::error_code error;
  auto when = fs::last_write_time(path, error);
  if (error) return 0;
  // The file clock may count from another epoch, so the time is converted to the system clock
  // before it is turned into milliseconds.
  auto system = fs::file_time_type::clock::to_sys(when);
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count());
}

void SetMilliseconds(const fs::path& path, uint64_t ms) {
  auto system = std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
  std::error_code error;
  fs::last_write_time(path, fs::file_time_type::clock::from_sys(system), error);
}

uint64_t FolderSize(const fs::path& folder) {
  uint64_t total = 0;
  std::error_code error;
  // Folders add nothing themselves. An error while stepping ends the walk, and the sum so far is
  // returned.
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->is_regular_file(error)) total += it->file_size(error);
  }
  return total;
}

// The customer's file system ignores letter case: an existing entry of another case is the one.
std::string CaseInsensitiveChild(const fs::path& folder, const std::string& name) {
  std::error_code error;
  // An exact match wins over one in another case. With no match the name comes back as given, so
  // that paths of entries still to be created resolve too.
  if (fs::exists(folder / name, error)) return name;
  auto lower = [](std::string text) {
    // The cast keeps bytes above 0x7F within the range tolower() accepts where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    std::string other = entry.path().filename().string();
    if (lower(other) == lower(name)) return other;
  }
  return name;
}

}  // namespace

void PutU8(std::string& out, uint8_t v) { out.push_back(static_cast<char>(v)); }
// The high byte goes first, and the wider helpers build on this: 0xFC000119 is written as FC 00 01
// 19.
void PutU16(std::string& out, uint16_t v) {
  PutU8(out, static_cast<uint8_t>(v >> 8));
  PutU8(out, static_cast<uint8_t>(v));
}
void PutU32(std::string& out, uint32_t v) {
  PutU16(out, static_cast<uint16_t>(v >> 16));
  PutU16(out, static_cast<uint16_t>(v));
}
void PutU64(std::string& out, uint64_t v) {
  PutU32(out, static_cast<uint32_t>(v >> 32));
  PutU32(out, static_cast<uint32_t>(v));
}
void PutText(std::string& out, const std::string& utf8) {
  // "ab" becomes 00 00 00 03, then the two letters and a zero byte.
  PutU32(out, static_cast<uint32_t>(utf8.size() + 1));
  out += utf8;
  out.push_back('\0');
}

std::string ListingReply(const std::vector<WireEntry>& entries) {
  std::string data;
  PutU32(data, static_cast<uint32_t>(entries.size()));
  for (const WireEntry& e : entries) {
    PutU64(data, e.size);
    PutU64(data, e.time);
    PutU16(data, e.flags);
    PutText(data, e.name);
  }
  std::string out;
  PutU32(out, 0xFC000103);
  // The 0 marks plain data, which is why the stored size and the unpacked size that follow are
  // equal. An empty list still carries its 4-byte count, 17 bytes in all.
  PutU8(out, 0);
  PutU32(out, static_cast<uint32_t>(data.size()));
  PutU32(out, static_cast<uint32_t>(data.size()));
  return out + data;
}

// Reads a request from the front of the input; `ok` turns false when it is not all there yet.
struct FileTransferResponder::Reader {
  const std::string& bytes;
  size_t pos = 0;
  bool ok = true;

  bool need(size_t n) {
    // pos never passes the end, so the subtraction cannot wrap. Once ok is false it stays so, and
    // later reads return zero or empty text without moving pos; callers can therefore read all
    // fields and check ok once.
    if (bytes.size() - pos < n) ok = false;
    return ok;
  }
  uint64_t number(int size) {
    if (!need(static_cast<size_t>(size))) return 0;
    uint64_t v = 0;
    // Most significant byte first: 00 00 01 19 gives 0x119.
    for (int i = 0; i < size; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[pos++]);
    return v;
  }
  std::string text() {
    uint32_t count = static_cast<uint32_t>(number(4));
    if (!ok || count > kMaxRequestPiece || !need(count)) {
      ok = false;
      return "";
    }
    std::string t = bytes.substr(pos, count);
    pos += count;
    // pos has moved past the full count, while the text ends at its first zero byte: a count of 3
    // with "ab" and a zero gives "ab". A count of 0 gives an empty text.
    size_t nul = t.find('\0');
    if (nul != std::string::npos) t.resize(nul);
    return t;
  }
  std::string raw(uint32_t count) {
    if (count > kMaxRequestPiece || !need(count)) {
      ok = false;
      return "";
    }
    std::string t = bytes.substr(pos, count);
    pos += count;
    return t;
  }
};

FileTransferResponder::FileTransferResponder(const fs::path& root) : m_root(root) {
  // The stream is set up once and kept until the destructor, since each compressed block continues
  // from the ones before it.
  deflateInit(&m_deflate, Z_DEFAULT_COMPRESSION);
}

FileTransferResponder::~FileTransferResponder() {
  deflateEnd(&m_deflate);
  // An upload that never got its end request is closed without the rename, so its ".uploading"
  // file stays beside the target.
  if (m_upload) std::fclose(m_upload);
  if (m_download) std::fclose(m_download);
}

std::string FileTransferResponder::compressionSupportReply() const {
  std::string out;
  PutU32(out, 0xFC000101);
  PutU8(out, 1);
  return out;
}

std::vector<FileTransferResponder::Seen> FileTransferResponder::seen() {
  // Returns a copy made under the lock, so a test may call this while another thread is in
  // handle().
  std::lock_guard<std::mutex> guard(m_lock);
  return m_seen;
}

bool FileTransferResponder::localPath(const std::string& remote, fs::path& out) const {
  if (remote.empty() || remote[0] != '/') return false;
  fs::path path = m_root;
  size_t start = 1;
  // Resolves one segment at a time, so each is matched against the folder already found on disk.
  // Empty segments are skipped: "/a//b/" leads to b inside a, and "/" to the root itself. On
  // refusal out is left untouched.
  while (start <= remote.size()) {
    size_t end = remote.find('/', start);
    if (end == std::string::npos) end = remote.size();
    std::string segment = remote.substr(start, end - start);
    if (segment == "." || segment == ".." || segment.find('\\') != std::string::npos ||
        segment.find(':') != std::string::npos) {
      return false;
    }
    if (!segment.empty()) path /= CaseInsensitiveChild(path, segment);
    start = end + 1;
  }
  out = path;
  return true;
}

void FileTransferResponder::block(const std::string& data, bool compress, std::string& out) {
  if (!compress) {
    PutU8(out, 0);
    PutU32(out, static_cast<uint32_t>(data.size()));
    PutU32(out, static_cast<uint32_t>(data.size()));
    out += data;
    return;
  }
  // The 64 spare bytes leave room for the sync flush marker on top of zlib's bound.
  std::string packed(deflateBound(&m_deflate, data.size()) + 64, '\0');
  m_deflate.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  m_deflate.avail_in = static_cast<uInt>(data.size());
  m_deflate.next_out = reinterpret_cast<Bytef*>(packed.data());
  m_deflate.avail_out = static_cast<uInt>(packed.size());
  // A sync flush brings out all pending data up to a byte boundary, so the client can unpack this
  // block at once, yet keeps the history. Blocks must therefore be sent in the order they were
  // packed.
  deflate(&m_deflate, Z_SYNC_FLUSH);
  packed.resize(packed.size() - m_deflate.avail_out);
  PutU8(out, 1);
  PutU32(out, static_cast<uint32_t>(packed.size()));
  PutU32(out, static_cast<uint32_t>(data.size()));
  out += packed;
}

void FileTransferResponder::listing(const fs::path& folder, bool compress, std::string& out) {
  std::vector<WireEntry> entries;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    WireEntry e;
    e.name = entry.path().filename().string();
    bool isFolder = entry.is_directory(error);
    e.flags = isFolder ? 1 : 0;
    e.size = isFolder ? 0 : entry.file_size(error);
    e.time = isFolder ? 0 : MillisecondsOf(entry.path());
    entries.push_back(e);
  }
  // Directory iteration has no fixed order; sorting by name makes replies repeatable.
  std::sort(entries.begin(), entries.end(), [](const WireEntry& a, const WireEntry& b) { return a.name < b.name; });
  std::string reply = ListingReply(entries);
  // The listing's data follows the 13 bytes of code and block header.
  PutU32(out, 0xFC000103);
  // ListingReply() wrote a header for plain data. It is cut off here because block() writes its
  // own, with the flag and sizes of the form chosen.
  block(reply.substr(13), compress, out);
}

namespace {

void Failed(std::string& out, const std::string& message) {
  PutU32(out, 0xFC000119);
  PutText(out, message);
}

void Empty(std::string& out, uint32_t code) { PutU32(out, code); }

}  // namespace

bool FileTransferResponder::handle(std::string& in, std::string& out) {
  std::lock_guard<std::mutex> guard(m_lock);
  for (;;) {
    // Each pass starts a fresh Reader at the front. With one and a half requests in the input, the
    // first is answered and erased, and the half stays for the next call.
    Reader reader{in};
    if (in.size() < 4) return true;
    std::string replies;
    // Replies to earlier requests are already in out when a later one turns out malformed.
    if (!handleOne(reader, replies)) return false;
    if (!reader.ok) return true;  // not all there yet
    in.erase(0, reader.pos);
    out += replies;
  }
}

bool FileTransferResponder::handleOne(Reader& r, std::string& out) {
  // In the cases below, the request is logged only after its fields are known to be complete. A
  // partial one is parsed again from its start on the next call and would otherwise be logged
  // twice.
  uint32_t code = static_cast<uint32_t>(r.number(4));
  std::error_code error;
  fs::path path;
  switch (code) {
    case 0xFC000100: {  // compression support: answered with the setting
      m_seen.push_back({code, ""});
      PutU32(out, 0xFC000101);
      PutU8(out, m_compression ? 1 : 0);
      return true;
    }
    case 0xFC000102: {  // file list
      bool compress = r.number(1) != 0;
      std::string remote = r.text();
      if (!r.ok) return true;
      m_seen.push_back({code, remote});
      if (!localPath(remote, path) || !fs::is_directory(path, error)) {
        Failed(out, "Cannot list '" + remote + "'");
      } else {
        listing(path, compress && m_compression, out);
      }
      return true;
    }
    case 0xFC000117: {  // folder size
      std::string remote = r.text();
      if (!r.ok) return true;
      m_seen.push_back({code, remote});
      if (!localPath(remote, path) || !fs::is_directory(path, error)) {
        Failed(out, "Cannot get the size of '" + remote + "'");
        return true;
      }
      PutU32(out, 0xFC000118);
      PutU64(out, FolderSize(path));
      return true;
    }
    case 0xFC000111: {  // mkdir
      std::string remote = r.text();
      if (!r.ok) return true;
      m_seen.push_back({code, remote});
      // create_directory() makes just the last level, so a missing parent fails as well.
      if (!localPath(remote, path) || fs::exists(path, error) || !fs::create_directory(path, error)) {
        Failed(out, "Cannot create the folder '" + remote + "'");
      } else {
        Empty(out, 0xFC000112);
      }
      return true;
    }
    case 0xFC000113: {  // remove
      std::string remote = r.text();
      if (!r.ok) return true;
      m_seen.push_back({code, remote});
      // Refuses the root itself. fs::remove() deletes a file or an empty folder, and returns false
      // when there is nothing to delete.
      if (!localPath(remote, path) || path == m_root || !fs::remove(path, error)) {
        Failed(out, "Cannot remove '" + remote + "'");
      } else {
        Empty(out, 0xFC000114);
      }
      return true;
    }
    case 0xFC000115: {  // move
      std::string from = r.text();
      std::string to = r.text();
      if (!r.ok) return true;
      m_seen.push_back({code, from});
      fs::path target;
      // An existing target is refused first, because rename() could replace a file there.
      if (!localPath(from, path) || !localPath(to, target) || !fs::exists(path, error) || fs::exists(target, error)) {
        Failed(out, "Cannot rename '" + from + "'");
        return true;
      }
      fs::rename(path, target, error);
      if (error) {
        Failed(out, "Cannot rename '" + from + "'");
      } else {
        Empty(out, 0xFC000116);
      }
      return true;
    }
    case 0xFC000106: {  // upload start
      std::string remote = r.text();
      bool overwrite = r.number(1) != 0;
      uint64_t offset = r.number(8);
      if (!r.ok) return true;
      m_seen.push_back({code, remote});
      // A new start abandons an upload still open, without moving its side file into place.
      if (m_upload) std::fclose(m_upload);
      m_upload = nullptr;
      if (!localPath(remote, path) || fs::is_directory(path, error)) {
        Failed(out, "Cannot upload to '" + remote + "'");
        return true;
      }
      m_uploadTarget = path;
      // Here the file is written from its beginning and the offset plays no part; an old target
      // keeps its content until the upload end.
      if (overwrite || !fs::exists(path, error)) {
        m_uploadAside = path;
        m_uploadAside += ".uploading";
        m_upload = std::fopen(m_uploadAside.c_str(), "wb");
      } else {
        // Resuming writes into the target itself: "r+b" keeps the existing bytes, and offset 4096
        // leaves the first 4096 alone. The empty side path tells the upload end that there is
        // nothing to rename.
        m_uploadAside.clear();
        m_upload = std::fopen(path.c_str(), "r+b");
        if (m_upload && std::fseek(m_upload, static_cast<long>(offset), SEEK_SET) != 0) {
          std::fclose(m_upload);
          m_upload = nullptr;
        }
      }
      if (!m_upload) {
        Failed(out, "Cannot open '" + remote + "'");
      } else {
        Empty(out, 0xFC000107);
      }
      return true;
    }
    case 0xFC000108: {  // upload data
      uint8_t flag = static_cast<uint8_t>(r.number(1));
      uint32_t k = static_cast<uint32_t>(r.number(4));
      uint32_t n = static_cast<uint32_t>(r.number(4));
      std::string data = r.raw(k);
      if (!r.ok) return true;
      m_seen.push_back({code, ""});
      // Uploaded data is accepted uncompressed only: flag 0 and both sizes equal. A failure leaves
      // the upload open.
      if (flag != 0 || k != n || !m_upload || std::fwrite(data.data(), 1, data.size(), m_upload) != data.size()) {
        Failed(out, "Cannot write the uploaded data");
      } else {
        Empty(out, 0xFC000109);
      }
      return true;
    }
    case 0xFC00010A: {  // upload end
      // Read just to step over these two bytes; the time follows them.
      r.number(2);
      uint64_t time = r.number(8);
      if (!r.ok) return true;
      m_seen.push_back({code, ""});
      if (!m_upload) {
        Failed(out, "No upload is open");
        return true;
      }
      // Closing comes first: it writes out buffered data, which would otherwise change the
      // modification time set below.
      std::fclose(m_upload);
      m_upload = nullptr;
      if (!m_uploadAside.empty()) fs::rename(m_uploadAside, m_uploadTarget, error);
      if (error) {
        Failed(out, "Cannot put the uploaded file in place");
        return true;
      }
      SetMilliseconds(m_uploadTarget, time);
      Empty(out, 0xFC00010B);
      return true;
    }
    case 0xFC00010C: {  // download start
      std::string remote = r.text();
      uint64_t offset = r.number(8);
      if (!r.ok) return true;
      m_seen.push_back({code, remote});
      if (m_download) std::fclose(m_download);
      m_download = nullptr;
      if (localPath(remote, path) && fs::is_regular_file(path, error)) m_download = std::fopen(path.c_str(), "rb");
      if (!m_download || std::fseek(m_download, static_cast<long>(offset), SEEK_SET) != 0) {
        Failed(out, "Cannot download '" + remote + "'");
        return true;
      }
      // Kept because the reply that ends the download carries this file's time.
      m_downloadPath = path;
      Empty(out, 0xFC00010D);
      return true;
    }
    case 0xFC00010E: {  // download data
      bool compress = r.number(1) != 0;
      uint32_t size = static_cast<uint32_t>(r.number(4));
      if (!r.ok) return true;
      m_seen.push_back({code, ""});
      if (!m_download) {
        Failed(out, "No download is open");
        return true;
      }
      // A request for 5000000 bytes is cut to 1048576; the client gets the rest by asking again.
      std::string piece(std::min(size, kMaxRequestPiece), '\0');
      size_t got = std::fread(piece.data(), 1, piece.size(), m_download);
      // The end shows only when a read yields nothing. For 2500 bytes asked for in pieces of 1000,
      // the replies hold 1000, 1000 and 500, and the fourth request gets the end reply with the
      // file's time.
      if (got == 0) {
        std::fclose(m_download);
        m_download = nullptr;
        PutU32(out, 0xFC000110);
        PutU8(out, 0);
        PutU64(out, MillisecondsOf(m_downloadPath));
        return true;
      }
      piece.resize(got);
      PutU32(out, 0xFC00010F);
      block(piece, compress && m_compression, out);
      return true;
    }
    default:
      // The length of an unknown request cannot be told, so there is no way to skip to the next
      // one.
      return false;
  }
}

}  // namespace testing_support
