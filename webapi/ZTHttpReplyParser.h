// Reads one HTTP/1.0 reply as it arrives: the status line, the header lines (each ended by
// CR LF) and the body, counted by Content-Length or running to the end of the connection.
// Anything malformed, oversized or cut short ends in kFailed with a reason.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class ZTHttpReplyParser {
 public:
  enum State { kHeader, kBody, kDone, kFailed };
  static constexpr size_t kMaxHeaderBytes = 16 * 1024;
  // Nothing the web API sends comes near this; a larger reply is refused, not buffered.
  static constexpr size_t kDefaultMaxBodyBytes = 4 * 1024 * 1024;

  explicit ZTHttpReplyParser(size_t maxBodyBytes = kDefaultMaxBodyBytes);

  State Feed(const char* data, size_t size);
  // The connection ended: completes a body without Content-Length, fails anything unfinished.
  State Finish();

  State state() const { return state_; }
  int status() const { return status_; }
  const std::string& body() const { return body_; }
  const std::string& error() const { return error_; }
  // The value of the first header of that name (any case); empty when absent.
  std::string Header(const std::string& name) const;

 private:
  State Fail(const std::string& why);
  bool ParseHeader();
  State AppendBody(const char* data, size_t size);

  const size_t maxBodyBytes_;
  State state_ = kHeader;
  std::string head_;
  std::string body_;
  std::string error_;
  int status_ = 0;
  bool hasLength_ = false;
  size_t length_ = 0;
  std::vector<std::pair<std::string, std::string>> headers_;
};
