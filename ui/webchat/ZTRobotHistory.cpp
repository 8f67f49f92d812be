/*
 * Turns a robot's HTML answer into plain text plus lists of links and pictures whose positions are
 * offsets into that text. ParseRobotContent parses the HTML and drives the walk, taking nodes from
 * a stack, while Visit appends what a node shows and pushes its children. ParseRobotTime
 * separately reads a date and time.
 */
#include "ui/webchat/ZTRobotHistory.h"

#include <gumbo.h>

#include <cstdio>
#include <utility>

#include "foundation/string_helpers.h"
#include "ui/webchat/ZTWebMessage.h"

namespace {

// A robot's answer is a few paragraphs; anything past this is not shown. It also bounds how deep
// a document can nest, which the HTML parser's own clean-up walks by recursion.
constexpr size_t kMaxContentBytes = 64 << 10;

// "a/b.png" gives "b.png"; text without a slash comes back whole.
std::wstring AfterLastSlash(const std::wstring& text) {
  const size_t slash = text.rfind(L'/');
  return slash == std::wstring::npos ? text : text.substr(slash + 1);
}

const char* Attribute(const GumboNode* node, const char* name) {
  const GumboAttribute* attribute = gumbo_get_attribute(&node->v.element.attributes, name);
  return attribute ? attribute->value : nullptr;
}

void Visit(const GumboNode* node, ZTRobotContent& out, std::vector<const GumboNode*>& pending) {
  if (node->type == GUMBO_NODE_TEXT) {
    out.text += Utf8ToWide(node->v.text.text ? node->v.text.text : "");
    return;
  }
  if (node->type != GUMBO_NODE_ELEMENT) return;  // comments, CDATA, whitespace, the document
  const GumboTag tag = node->v.element.tag;
  if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE) return;
  if (tag == GUMBO_TAG_BR) {
    out.text += L"\n";
    return;
  }
  if (tag == GUMBO_TAG_A) {
    const char* href = Attribute(node, "href");
    // An anchor without href is dropped together with its content, as its children are never
    // pushed.
    if (!href) return;
    ZTRobotContent::Link link;
    link.target = Utf8ToWide(href);
    out.text += L"  ";
    // The range starts after the two leading blanks and takes in the two trailing ones. With "ab"
    // before it and the label "go", start is 4 and end is 8; the blank added afterwards lies
    // outside.
    link.start = static_cast<int>(out.text.size());
    const GumboVector& children = node->v.element.children;
    const GumboNode* first = children.length > 0 ? static_cast<const GumboNode*>(children.data[0]) : nullptr;
    // Only a first child that is text gives the label. For an anchor around a picture, the last
    // part of the target stands in.
    const std::wstring label = first && first->type == GUMBO_NODE_TEXT && first->v.text.text
                                   ? Utf8ToWide(first->v.text.text)
                                   : AfterLastSlash(link.target);
    out.text += label + L"  ";
    link.end = static_cast<int>(out.text.size());
    out.links.push_back(std::move(link));
    out.text += L" ";
    return;
  }
  if (tag == GUMBO_TAG_IMG || tag == GUMBO_TAG_IMAGE) {
    const char* src = Attribute(node, "src");
    if (!src) return;
    const std::wstring source = Utf8ToWide(src);
    if (source.find(L'/') == std::wstring::npos) return;
    out.text += L" ";
    ZTRobotContent::Picture picture;
    picture.src = source;
    picture.name = SafeFileName(AfterLastSlash(source));
    // The offset just after the blank added above: following "ab", it is 3.
    picture.position = static_cast<int>(out.text.size());
    out.pictures.push_back(std::move(picture));
    return;
  }
  // The children in document order: pushed last to first onto the walk's own stack, so that a
  // deeply nested document does not exhaust the thread's.
  const GumboVector& children = node->v.element.children;
  // The stack hands out the last node pushed first, so children a, b, c are pushed as c, b, a.
  // Counting down from length also keeps the unsigned index from wrapping when there are no
  // children.
  for (unsigned i = children.length; i > 0; --i) pending.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
}

}  // namespace

ZTRobotContent ParseRobotContent(const std::string& html) {
  ZTRobotContent out;
  const std::string content = html.substr(0, kMaxContentBytes);
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 100;
  GumboOutput* output = gumbo_parse_with_options(&options, content.data(), content.size());
  if (!output) return out;
  if (output->root) {
    out.parsed = true;
    std::vector<const GumboNode*> pending{output->root};
    while (!pending.empty()) {
      const GumboNode* node = pending.back();
      pending.pop_back();
      Visit(node, out, pending);
    }
  }
  // The stack's pointers end with the tree, but out holds converted copies and stays valid.
  gumbo_destroy_output(&options, output);
  return out;
}

ZTRobotTime ParseRobotTime(const std::string& text) {
  ZTRobotTime time;
  // Reading stops at the first part that does not match, and the fields after it keep their
  // initial values: "2024-05-06" sets the date and leaves the time as it was.
  std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &time.year, &time.month, &time.day, &time.hour, &time.minute,
              &time.second);
  return time;
}
