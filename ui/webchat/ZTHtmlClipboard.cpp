/*
 * Writes and reads the clipboard's HTML text. For a copy, BuildFragment makes markup from the
 * chunks and WrapHtmlFormat puts a header with byte offsets and a small document around it. For a
 * paste, ParseHtmlFormat uses ReadStart to find the document, lets Gumbo parse it and has Collect
 * walk the body. Collect feeds a TextCollector, which decides on blanks and line breaks and
 * appends text and picture chunks in document order.
 */
#include "ui/webchat/ZTHtmlClipboard.h"

#include <gumbo.h>

#include <cstdio>
#include <cstring>
#include <cwctype>

#include "platform/base/utf.h"

namespace ztclip {
namespace {

// Each placeholder is eight digits wide and is overwritten by eight digits, so the header keeps
// its length of 113 bytes and the offsets can be worked out before they are filled in.
constexpr char kHeader[] =
    "Version:0.9\r\n\t\t  StartHTML:12345678\r\n\t\t  EndHTML:12345678\r\n\t\t  StartFragment:12345678\r\n"
    "\t\t  EndFragment:12345678\r\n";
constexpr char kDocumentStart[] = "<!doctype html>\r\n<html>\r\n<body>\r\n";
constexpr char kFragmentStart[] = "<!--StartFragment-->\r\n<div>";
constexpr char kFragmentEnd[] = "</div>\r\n";
constexpr char kDocumentEnd[] = "<!--EndFragment-->\r\n\t\t   </body>\r\n\t\t   </html>";

// Puts the eight digits of value in place of the placeholder after name.
void FillOffset(std::string& header, const char* name, size_t value) {
  // The placeholder is part of the search key, so only a field that is still unfilled matches. A
  // value of 146 is written as 00000146.
  const std::string key = std::string(name) + "12345678";
  size_t at = header.find(key);
  if (at == std::string::npos) return;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08u", static_cast<unsigned>(value));
  header.replace(at + std::strlen(name), 8, digits, 8);
}

// Text breaks at CR alone, so CR LF gives one br element and a lone LF gives nothing. With
// lineBreaks false, as for a path inside an attribute, CR is dropped as well.
void AppendEscaped(const std::wstring& text, bool lineBreaks, std::string& out) {
  for (wchar_t c : text) {
    switch (c) {
      case L'\r':
        if (lineBreaks) out += "<br>";
        break;
      case L'\n':
        break;  // the CR before it made the break
      case L'&': out += "&amp;"; break;
      case L'<': out += "&lt;"; break;
      case L'>': out += "&gt;"; break;
      case L'"': out += "&quot;"; break;
      default: {
        wchar_t one[1] = {c};
        utf::AppendUtf8(one, 1, out);
      }
    }
  }
}

// Only the text is lowered, so prefix must be given in lower case.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// Elements whose content is no text of the page.
bool IsHidden(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_IFRAME:
      return true;
    default:
      return false;
  }
}

// Elements that stand on lines of their own.
bool IsBlock(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_FORM:
      return true;
    default:
      return false;
  }
}

// The text of the body as a reader sees it: runs of blanks as one, blocks on their own lines,
// <br> as a line break, pictures in their places.
class TextCollector {
 public:
  TextCollector(std::vector<PasteChunk>& chunks, const PasteLimits& limits) : m_chunks(chunks), m_limits(limits) {}

  // Outside preformatted text a run of blanks only sets m_pendingSpace, and the blank is written
  // when something visible follows. Blanks at the start of a line or before a break thus vanish: "
  // a  b " gives "a b". In preformatted text blanks count as visible and LF breaks the line.
  void Text(const char* utf8, bool preformatted) {
    std::wstring text = utf::WideFromUtf8(utf8, std::strlen(utf8));
    for (wchar_t c : text) {
      if (preformatted && c == L'\n') {
        LineBreak();
        continue;
      }
      if (!preformatted && std::iswspace(static_cast<wint_t>(c))) {
        if (!m_lineEmpty) m_pendingSpace = true;
        continue;
      }
      if (c == L'\r') continue;
      Content();
      m_text += c;
    }
  }
  // An explicit break is written at once and takes the place of a waiting block break, so the two
  // give one new line. Repeated calls do give empty lines.
  void LineBreak() {
    m_pendingSpace = false;
    m_pendingBreak = false;
    m_text += L"\r\n";
    m_lineEmpty = true;
    m_any = true;
  }
  // Called at both the start and the end of a block. The break only waits here, so adjoining or
  // nested blocks share one: two paragraphs "a" and "b" give "a", CR LF, "b", with nothing after
  // the last.
  void Block() {
    if (m_any && !m_lineEmpty) m_pendingBreak = true;
  }
  void Cell() {
    if (!m_lineEmpty) m_pendingSpace = true;
  }
  void Picture(const std::string& source) {
    // Tested before Content, so a dropped picture leaves a waiting break or blank untouched for
    // what follows.
    if (m_pictures >= m_limits.maxPictures) return;
    ++m_pictures;
    // Content must run before Flush: the waiting break or blank then ends the text chunk in front
    // of the picture instead of turning up behind it.
    Content();
    Flush();
    PasteChunk chunk;
    if (StartsWithNoCase(source, "file:///")) {
      chunk.kind = PasteChunk::kLocalPicture;
      chunk.value = utf::WideFromUtf8(source.substr(8));
    } else {
      chunk.kind = PasteChunk::kRemotePicture;
      chunk.value = utf::WideFromUtf8(source);
    }
    m_chunks.push_back(std::move(chunk));
  }
  void Flush() {
    if (m_text.empty()) return;
    PasteChunk chunk;
    // The swap leaves m_text empty, so the next text starts a new chunk.
    chunk.value.swap(m_text);
    m_chunks.push_back(std::move(chunk));
  }

 private:
  // Something visible comes: the break or blank waiting before it goes out first.
  void Content() {
    // A break outranks a blank: a blank waiting beside it would only end the old line or start the
    // new one.
    if (m_pendingBreak) {
      m_text += L"\r\n";
      m_pendingSpace = false;
    } else if (m_pendingSpace) {
      m_text += L' ';
    }
    m_pendingBreak = m_pendingSpace = false;
    m_lineEmpty = false;
    m_any = true;
  }

  std::vector<PasteChunk>& m_chunks;
  // Held by reference, so the limits must outlive the collector; ParseHtmlFormat's parameter does.
  const PasteLimits& m_limits;
  std::wstring m_text;
  size_t m_pictures = 0;
  bool m_pendingSpace = false;
  bool m_pendingBreak = false;
  // True until something visible stands on the current line; Text, Block and Cell then ignore
  // blanks and breaks.
  bool m_lineEmpty = true;
  bool m_any = false;
};

// Looks only at the direct children of the root, where the parser puts the body; null when there
// is none.
GumboNode* FindBody(GumboNode* root) {
  if (!root || root->type != GUMBO_NODE_ELEMENT) return nullptr;
  const GumboVector& children = root->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    auto* child = static_cast<GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY) return child;
  }
  return nullptr;
}

// A walk of the tree with a stack of its own: pages can nest elements deeper than the thread's
// stack would allow a recursion.
void Collect(GumboNode* body, TextCollector& out) {
  struct Step {
    GumboNode* node;
    // The index of the child to visit next, so the walk resumes in the right place after a subtree
    // is popped.
    unsigned next;
    bool preformatted;
  };
  std::vector<Step> stack{{body, 0, false}};
  while (!stack.empty()) {
    Step& top = stack.back();
    const GumboVector& children = top.node->v.element.children;
    if (top.next >= children.length) {
      const GumboTag tag = top.node->v.element.tag;
      // The element's children are done. A block closes its line, and a cell asks for a blank,
      // which keeps neighbouring cells of a row apart.
      if (IsBlock(tag)) out.Block();
      if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) out.Cell();
      stack.pop_back();
      continue;
    }
    auto* child = static_cast<GumboNode*>(children.data[top.next++]);
    // Copied because the push_back below may move the stack's storage and leave top dangling. For
    // the same reason next is advanced before the push.
    const bool preformatted = top.preformatted;
    switch (child->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        out.Text(child->v.text.text, preformatted);
        break;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboTag tag = child->v.element.tag;
        if (IsHidden(tag) || child->type == GUMBO_NODE_TEMPLATE) break;
        if (tag == GUMBO_TAG_BR) {
          out.LineBreak();
          break;
        }
        if (tag == GUMBO_TAG_IMG) {
          const GumboAttribute* src = gumbo_get_attribute(&child->v.element.attributes, "src");
          if (src && src->value && *src->value) out.Picture(src->value);
          break;
        }
        if (IsBlock(tag)) out.Block();
        // The flag is inherited, so a span inside a pre element keeps its line breaks too.
        stack.push_back({child, 0, preformatted || tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_TEXTAREA});
        break;
      }
      default:
        break;  // comments, the document
    }
  }
  out.Flush();
}

// The start of the document: the number after "StartHTML:" up to the CR LF, both found in the
// first 40 bytes as the header always has them there.
bool ReadStart(const std::string& text, size_t& start, std::string& error) {
  if (text.size() <= 40) {
    error = "the text is too short to hold a header";
    return false;
  }
  const std::string head = text.substr(0, 40);
  // The key must lie wholly within the first 40 bytes. In text from WrapHtmlFormat it starts at
  // byte 17 and its number at byte 27.
  const size_t key = head.find("StartHTML:");
  if (key == std::string::npos) {
    error = "no StartHTML in the first 40 bytes";
    return false;
  }
  const size_t end = text.find("\r\n", key);
  if (end == std::string::npos) {
    error = "the StartHTML line has no end";
    return false;
  }
  size_t at = key + 10;
  while (at < end && (text[at] == ' ' || text[at] == '\t')) ++at;
  if (at == end) {
    error = "StartHTML has no value";
    return false;
  }
  uint64_t value = 0;
  for (; at < end; ++at) {
    // Testing value before it is multiplied stops a long row of digits before it can overflow. A
    // sign, or a blank after the digits, is refused as well.
    if (text[at] < '0' || text[at] > '9' || value > text.size()) {
      error = "StartHTML is not a number of the text";
      return false;
    }
    value = value * 10 + static_cast<uint64_t>(text[at] - '0');
  }
  // Guarantees a start inside the text, so the caller's substr cannot throw and the document has
  // at least one byte.
  if (value >= text.size()) {
    error = "StartHTML " + std::to_string(value) + " lies past the end of the text (" + std::to_string(text.size()) +
            " bytes)";
    return false;
  }
  start = static_cast<size_t>(value);
  return true;
}

}  // namespace

// Text chunks turn CR into br elements, while a picture's path is escaped without them so that a
// quote cannot end the src attribute early.
std::string BuildFragment(const std::vector<CopyChunk>& chunks) {
  std::string out;
  for (const CopyChunk& chunk : chunks) {
    if (!chunk.picture) {
      AppendEscaped(chunk.text, true, out);
      continue;
    }
    out += "<img src=\"file:///";
    AppendEscaped(chunk.text, false, out);
    out += "\">";
  }
  return out;
}

// Offsets count UTF-8 bytes from the start of the header. For a fragment of 10 bytes,
// StartFragment is 113 + 33 = 146, EndFragment 146 + 27 + 10 + 8 = 191 and EndHTML 191 + 46 = 237.
std::string WrapHtmlFormat(const std::string& fragmentUtf8) {
  std::string header = kHeader;
  const std::string bodyToFragmentEnd = std::string(kDocumentStart) + kFragmentStart + fragmentUtf8 + kFragmentEnd;
  const std::string body = bodyToFragmentEnd + kDocumentEnd;
  const size_t headerSize = header.size();
  FillOffset(header, "StartHTML:", headerSize);
  FillOffset(header, "EndHTML:", headerSize + body.size());
  FillOffset(header, "StartFragment:", headerSize + std::strlen(kDocumentStart));
  FillOffset(header, "EndFragment:", headerSize + bodyToFragmentEnd.size());
  return header + body;
}

bool ParseHtmlFormat(const std::string& given, std::vector<PasteChunk>& chunks, std::string& error,
                     const PasteLimits& limits) {
  // Cleared first, so a refused text leaves no chunks of an earlier call behind.
  chunks.clear();
  // The clipboard block ends with a NUL (and may have slack after it).
  const std::string text = given.substr(0, given.find('\0'));
  if (text.size() > limits.maxBytes) {
    error = "the text is longer than " + std::to_string(limits.maxBytes) + " bytes";
    return false;
  }
  size_t start = 0;
  if (!ReadStart(text, start, error)) return false;
  // Must outlive output, because the parse tree keeps pointers into this buffer.
  const std::string document = text.substr(start);
  GumboOptions options = kGumboDefaultOptions;
  // Bounds the parse errors Gumbo records for badly broken markup; the parse itself goes on.
  options.max_errors = 100;
  GumboOutput* output = gumbo_parse_with_options(&options, document.data(), document.size());
  if (!output) {
    error = "the document cannot be read";
    return false;
  }
  if (GumboNode* body = FindBody(output->root)) {
    TextCollector collector(chunks, limits);
    Collect(body, collector);
  }
  // Only after Collect, which reads strings owned by the tree. A document without a body still
  // succeeds, with no chunks.
  gumbo_destroy_output(&options, output);
  return true;
}

}  // namespace ztclip
