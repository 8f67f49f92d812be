// The "HTML Format" clipboard text of the chat rich edits: written from a selection of text and
// pictures, and read back into text runs and pictures in document order. The text read comes
// from other programs (browsers, office programs): it is checked, never trusted.
#pragma once

#include <string>
#include <vector>

namespace ztclip {

// One chunk of the selection to copy, in order: text (CR for a line break) or a picture file.
struct CopyChunk {
  bool picture = false;
  std::wstring text;  // the text, or the picture's file path
};

// The HTML fragment of the chunks: text with its line breaks as "<br>" and the characters that
// would be markup escaped; a picture as an img element with a "file:///" reference to its path.
std::string BuildFragment(const std::vector<CopyChunk>& chunks);

// The whole clipboard text around a UTF-8 fragment: the 113-byte header whose StartHTML is 113,
// StartFragment 146 and EndFragment and EndHTML the byte offsets of the fragment's end and of
// the text's end, then the document with the fragment in a div.
std::string WrapHtmlFormat(const std::string& fragmentUtf8);

// What an "HTML Format" text holds, in document order.
struct PasteChunk {
  enum Kind { kText, kLocalPicture, kRemotePicture };
  Kind kind = kText;
  std::wstring value;  // the text (CR LF for a line break), the local path or the address
};

// Limits on what is read from another program's text.
struct PasteLimits {
  size_t maxBytes = 16u << 20;  // longer texts are refused whole
  size_t maxPictures = 200;     // pictures past this number are dropped
};

// Reads the clipboard text: it must be longer than 40 bytes, with "StartHTML:" and a CR LF after
// it within its first 40 bytes; the number between them is where the document starts and must lie
// inside the text. False, with the reason in error, when the text cannot be used; then nothing is
// to be inserted. A picture's source that starts with "file:///" (any case) is a local path,
// every other source an address (the caller decides which addresses it fetches).
bool ParseHtmlFormat(const std::string& text, std::vector<PasteChunk>& chunks, std::string& error,
                     const PasteLimits& limits = PasteLimits());

}  // namespace ztclip
