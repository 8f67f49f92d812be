// The body of one chat-stream frame split into its message text and its raw data, and the log
// form of protocol texts. A body is UTF-16LE text; when an item (at the start or after a NUL
// separator) begins with "data:", the text ends with that "data:" and the bytes after it are raw.
#pragma once

#include <string>

struct ZTUnitFrame {
  std::wstring text;
  bool hasData = false;
  std::string data;
};

// Splits a frame body. An odd byte at the end of a body without data is dropped.
ZTUnitFrame SplitUnitFrame(const unsigned char* body, size_t length);

// The text for a log line: NULs as blanks, and the values of secrets and message bodies (the
// items password, token, usertoken, connect_token, pwk_info and text) masked.
std::wstring ProtocolLogText(const std::wstring& text);
