/*
 * Collects bytes in head_ until the blank line that ends the header, parses the header lines once,
 * then moves on to the body. Feed may be called with pieces of any size, and Finish must be called
 * when the connection ends, because a body without Content-Length has no other end. kDone and
 * kFailed are final: later calls return the same state and change nothing.
 */
#include "webapi/ZTHttpReplyParser.h"

#include <cctype>
#include <cstring>

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t start = s.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  size_t end = s.find_last_not_of(" \t");
  return s.substr(start, end - start + 1);
}

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

ZTHttpReplyParser::ZTHttpReplyParser(size_t maxBodyBytes) : maxBodyBytes_(maxBodyBytes) {}

ZTHttpReplyParser::State ZTHttpReplyParser::Fail(const std::string& why) {
  state_ = kFailed;
  error_ = why;
  // A failed reply exposes no partial body; the status and headers read so far remain.
  body_.clear();
  return state_;
}

ZTHttpReplyParser::State ZTHttpReplyParser::Feed(const char* data, size_t size) {
  if (state_ == kDone || state_ == kFailed) return state_;
  if (state_ == kBody) return AppendBody(data, size);
  // Only as much as can still belong to the header is kept; the end mark may straddle feeds.
  const size_t searchFrom = head_.size() >= 3 ? head_.size() - 3 : 0;
  head_.append(data, size);
  size_t end = head_.find("\r\n\r\n", searchFrom);
  if (end == std::string::npos) {
    if (head_.size() > kMaxHeaderBytes) return Fail("reply header too large or not ended by CR LF CR LF");
    return state_;
  }
  // The end mark may be found in a large feed that already exceeds the limit, so the size is
  // checked here too, with the mark's four bytes included.
  if (end + 4 > kMaxHeaderBytes) return Fail("reply header too large");
  // Bytes after the mark belong to the body and must be saved before head_ is cut.
  std::string rest = head_.substr(end + 4);
  // With every line ended by CR LF, the search for the line end in ParseHeader succeeds for the
  // last line as well.
  head_.resize(end + 2);  // keep the last line's CR LF
  if (!ParseHeader()) return state_;
  state_ = kBody;
  head_.clear();
  if (hasLength_ && length_ == 0) {
    state_ = kDone;
    return state_;
  }
  return AppendBody(rest.data(), rest.size());
}

bool ZTHttpReplyParser::ParseHeader() {
  size_t pos = 0;
  bool first = true;
  while (pos < head_.size()) {
    size_t eol = head_.find("\r\n", pos);
    std::string line = head_.substr(pos, eol - pos);
    pos = eol + 2;
    if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos) {
      Fail("reply header line without CR LF");
      return false;
    }
    if (first) {
      // The shortest accepted line is 12 characters, as in "HTTP/1.0 200": the blank is at index 8
      // and the digits at 9 to 11. A reason is optional but needs a blank before it.
      first = false;
      // "HTTP/1.x NNN reason"
      if (line.size() < 12 || line.compare(0, 7, "HTTP/1.") != 0 || line[8] != ' ' ||
          !std::isdigit(static_cast<unsigned char>(line[9])) || !std::isdigit(static_cast<unsigned char>(line[10])) ||
          !std::isdigit(static_cast<unsigned char>(line[11])) || (line.size() > 12 && line[12] != ' ')) {
        Fail("bad reply status line");
        return false;
      }
      status_ = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) {
      Fail("bad reply header line");
      return false;
    }
    std::string name = Lower(Trim(line.substr(0, colon)));
    std::string value = Trim(line.substr(colon + 1));
    if (name == "content-length") {
      // Twelve digits at most keep std::stoull within range, so it cannot throw here.
      if (!AllDigits(value) || value.size() > 12) {
        Fail("bad Content-Length");
        return false;
      }
      size_t length = std::stoull(value);
      // A repeated Content-Length is accepted when both values are equal.
      if (hasLength_ && length != length_) {
        Fail("conflicting Content-Length");
        return false;
      }
      if (length > maxBodyBytes_) {
        Fail("reply too large");
        return false;
      }
      hasLength_ = true;
      length_ = length;
    } else if (name == "transfer-encoding" && Lower(value) != "identity") {
      Fail("transfer encoding not supported");
      return false;
    }
    headers_.emplace_back(name, value);
  }
  if (first) {
    Fail("empty reply header");
    return false;
  }
  return true;
}

ZTHttpReplyParser::State ZTHttpReplyParser::AppendBody(const char* data, size_t size) {
  if (hasLength_) {
    // Bytes beyond the announced length are ignored. With length 10 and 8 bytes held, a feed of 5
    // adds 2 and ends in kDone.
    size_t want = length_ - body_.size();
    body_.append(data, size < want ? size : want);
    if (body_.size() == length_) state_ = kDone;
    return state_;
  }
  // Without a length the total is unknown in advance, so the limit is tested before each append.
  if (body_.size() + size > maxBodyBytes_) return Fail("reply too large");
  body_.append(data, size);
  return state_;
}

ZTHttpReplyParser::State ZTHttpReplyParser::Finish() {
  if (state_ == kDone || state_ == kFailed) return state_;
  if (state_ == kHeader) return Fail(head_.empty() ? "connection closed without a reply" : "connection closed in the reply header");
  if (hasLength_) return Fail("connection closed mid-body");
  state_ = kDone;
  return state_;
}

std::string ZTHttpReplyParser::Header(const std::string& name) const {
  const std::string key = Lower(name);
  for (const auto& h : headers_) {
    if (h.first == key) return h.second;
  }
  return {};
}
