// The records that come from the browser host and the texts the browser wrapper builds from
// them: page calls, the download record, the page token and its scrubbing from log lines,
// script strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Download record of the host (1464 bytes, little-endian): process id, then the suggested file
// name (in the program's copy: the chosen path) and the file's URL, both UTF-8 with a NUL.
struct ZTCEFDownloadRecord {
  static constexpr size_t kBytes = 1464;
  static constexpr size_t kNameOffset = 4;
  static constexpr size_t kNameBytes = 260;
  static constexpr size_t kUrlOffset = 264;
  static constexpr size_t kUrlBytes = 1200;

  uint8_t bytes[kBytes] = {};

  // Copies exactly kBytes; a shorter record is padded with zeros (its texts end there).
  static ZTCEFDownloadRecord From(const void* data, size_t size);
  uint32_t ProcessId() const;
  std::wstring Name() const;  // the file name, or the chosen path once set
  std::wstring Url() const;
  // The path, as UTF-8 cut to 259 bytes (never inside a character) and a NUL.
  void SetPath(const std::wstring& path);
};

// A page call "name;argument;...": pieces split at every ";" (an empty piece between two is an
// empty argument; an empty piece after a final ";" is dropped). False when nothing is left.
// The host writes a ";" inside a piece as "\;", and a "\" as "\\" where it stands before a ";", a
// "\" or the piece's end; any other "\" stands for itself, so a plain text (a JSON text with its
// own escapes) travels as it is.
constexpr wchar_t kPageCallSeparator = L';';
constexpr wchar_t kPageCallEscape = L'\\';
bool SplitPageCall(const std::wstring& text, std::wstring* name, std::vector<std::wstring>* arguments);

// The text of a NUL-terminated UTF-16LE copy-data block, which need not hold its NUL.
std::wstring CopyDataText(const void* data, size_t size);

// A file name that a page suggested, made safe to put in a folder: its last path part, without
// the characters Windows forbids in names and without leading dots; "download" when nothing is left.
std::wstring SafeDownloadName(const std::wstring& suggested);

// Page token: lower-case hex MD5 of the server's random text followed by the key (ANSI).
std::wstring MakePageToken(const std::string& randomText, const std::wstring& key);
// The random text of a reply "APIResult;<random><last character>"; false without "APIResult;".
bool RandomFromReply(const std::string& reply, std::string* randomText);

// The text with the values of "PassPhrase=" and "AuthCode=" replaced by "***", for log lines.
std::wstring WithoutToken(const std::wstring& text);

// A single-quoted script string of the text: backslash, quote and line breaks escaped, and the
// characters that could end a script block in a page written as escapes too.
std::wstring ScriptString(const std::wstring& text);
