// The test driver's view of an embedded browser's page: the page parsed as a browser parses it
// (gumbo), and clicks on elements whose handler calls a member of window.external, run the way
// the page's script would run them, with the arguments written in the handler.
#include <gumbo.h>

#include <cwctype>
#include <fstream>
#include <iterator>
#include <optional>

#include "dui_testing/UiDriver.h"
#include "oaidl.h"
#include "platform/base/utf.h"
#include "platform/win32/standin/native_path.h"

namespace dui_testing {
namespace {

using namespace DuiLib;

std::optional<std::string> ReadLocalFile(const std::wstring& url) {
  std::wstring path = url;
  const std::wstring scheme = L"file:///";
  if (path.compare(0, scheme.size(), scheme) == 0) path = path.substr(scheme.size());
  if (path.size() < 3 || path[1] != L':') return std::nullopt;  // not a local file
  char native[4096];
  if (!GetNativePathA(path.c_str(), native, sizeof native)) return std::nullopt;
  // Binary mode keeps the bytes unchanged, which PageSource needs to recognise the byte-order mark
  // and decode UTF-16.
  std::ifstream in(native, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Adds an element before its descendants, which gives document order; ClickPageElement's index
// depends on it.
void Collect(const GumboNode* node, std::vector<PageElement>& out) {
  if (node->type != GUMBO_NODE_ELEMENT) return;
  const GumboElement& element = node->v.element;
  PageElement item;
  item.tag = utf::WideFromUtf8(gumbo_normalized_tagname(element.tag));
  // Gumbo has no normalized name for a tag it does not know, so the name is cut out of the source
  // text. The call narrows the piece in place, hence the copy.
  if (element.tag == GUMBO_TAG_UNKNOWN) {
    GumboStringPiece original = element.original_tag;
    gumbo_tag_from_original_text(&original);
    item.tag = utf::WideFromUtf8(std::string(original.data, original.length));
  }
  for (unsigned i = 0; i < element.attributes.length; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
    item.attributes.emplace_back(utf::WideFromUtf8(attribute->name), utf::WideFromUtf8(attribute->value));
  }
  // Just the element's own text: for a p holding "a", a b element with "c", and "d", the p gets
  // "ad" and the b gets "c".
  for (unsigned i = 0; i < element.children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
    if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE) {
      item.text += utf::WideFromUtf8(child->v.text.text);
    }
  }
  out.push_back(std::move(item));
  for (unsigned i = 0; i < element.children.length; ++i) {
    Collect(static_cast<const GumboNode*>(element.children.data[i]), out);
  }
}

// A script literal of the handler, read from at: true, false, a decimal integer or a quoted text
// with the usual backslash escapes. Blanks around it are skipped.
class LiteralReader {
 public:
  explicit LiteralReader(const std::wstring& text) : m_text(text) {}

  // Moves past the word if it comes next; on a mismatch it has skipped blanks at most, so the
  // caller can try another word from there.
  bool Expect(const std::wstring& word) {
    SkipBlanks();
    if (m_text.compare(m_at, word.size(), word) != 0) return false;
    m_at += word.size();
    return true;
  }
  // Allows semicolons after the call, so "f(1); " is at its end while "f(1); return false" is not.
  bool AtEnd() {
    SkipBlanks();
    while (m_at < m_text.size() && m_text[m_at] == L';') {
      ++m_at;
      SkipBlanks();
    }
    return m_at == m_text.size();
  }
  std::wstring Name() {
    SkipBlanks();
    std::wstring name;
    while (m_at < m_text.size() && (std::iswalnum(m_text[m_at]) || m_text[m_at] == L'_')) name += m_text[m_at++];
    return name;
  }
  bool Peek(wchar_t c) {
    SkipBlanks();
    return m_at < m_text.size() && m_text[m_at] == c;
  }
  // Gives nullopt for whatever is not a literal, such as a variable's name; ClickPageElement then
  // refuses the whole handler.
  std::optional<VARIANT> Literal() {
    SkipBlanks();
    VARIANT value;
    if (Expect(L"true")) {
      value.vt = VT_BOOL;
      value.boolVal = VARIANT_TRUE;
      return value;
    }
    if (Expect(L"false")) {
      value.vt = VT_BOOL;
      value.boolVal = VARIANT_FALSE;
      return value;
    }
    if (m_at < m_text.size() && (m_text[m_at] == L'\'' || m_text[m_at] == L'"')) return Quoted();
    bool negative = false;
    if (m_at < m_text.size() && m_text[m_at] == L'-') {
      negative = true;
      ++m_at;
    }
    // Also refuses a minus sign with no digit right after it.
    if (m_at >= m_text.size() || !std::iswdigit(m_text[m_at])) return std::nullopt;
    long long number = 0;
    while (m_at < m_text.size() && std::iswdigit(m_text[m_at]) && number < 0x7FFFFFFF) {
      number = number * 10 + (m_text[m_at++] - L'0');
    }
    value.vt = VT_I4;
    value.lVal = static_cast<LONG>(negative ? -number : number);
    return value;
  }

 private:
  void SkipBlanks() {
    while (m_at < m_text.size() && std::iswspace(m_text[m_at])) ++m_at;
  }
  // Ends at the same kind of quote it began with, so the other kind may stand inside unescaped.
  std::optional<VARIANT> Quoted() {
    const wchar_t quote = m_text[m_at++];
    VARIANT value;
    value.vt = VT_BSTR;
    while (m_at < m_text.size() && m_text[m_at] != quote) {
      wchar_t c = m_text[m_at++];
      if (c == L'\\') {
        if (m_at >= m_text.size()) return std::nullopt;
        // An escaped character without a case below stands for itself, which covers quotes and the
        // backslash.
        c = m_text[m_at++];
        if (c == L'n') c = L'\n';
        else if (c == L'r') c = L'\r';
        else if (c == L't') c = L'\t';
        else if (c == L'x' || c == L'u') {
          const size_t digits = c == L'x' ? 2 : 4;
          if (m_at + digits > m_text.size()) return std::nullopt;
          c = static_cast<wchar_t>(std::stoul(m_text.substr(m_at, digits), nullptr, 16));
          m_at += digits;
        }
      }
      value.bstrVal += c;
    }
    if (m_at >= m_text.size()) return std::nullopt;  // unterminated
    ++m_at;
    return value;
  }

  // A reference, so the handler text must outlive the reader.
  const std::wstring& m_text;
  size_t m_at = 0;
};

}  // namespace

// An absent attribute and an empty one both give an empty text. The comparison is exact, and the
// parser lower-cases HTML attribute names, so ask for "onclick", not "onClick".
std::wstring PageElement::Attribute(const std::wstring& name) const {
  for (const auto& [key, value] : attributes) {
    if (key == name) return value;
  }
  return L"";
}

std::wstring UiControl::PageSource() const {
  auto* browser = as<CWebBrowserUI>(L"WebBrowser");
  if (!browser) return L"";
  // A document written into the browser wins over its address; the file is read anew on each call
  // otherwise.
  if (!browser->GetDocument().empty()) return browser->GetDocument();
  const std::optional<std::string> bytes = ReadLocalFile(browser->GetCurrentUrl());
  if (!bytes) return L"";
  if (bytes->size() >= 2 && (*bytes)[0] == '\xFF' && (*bytes)[1] == '\xFE') {
    return utf::WideFromUtf16Le(bytes->substr(2));
  }
  return utf::WideFromUtf8(*bytes);
}

// The parser adds html, head and body where the source omits them, so they appear here even for a
// bare fragment.
std::vector<PageElement> UiControl::PageElements() const {
  std::vector<PageElement> elements;
  const std::string html = utf::Utf8FromWide(PageSource());
  if (html.empty()) return elements;
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  Collect(output->root, elements);
  // Collect has copied all its texts by now. Until this point html must stay alive, because the
  // parsed tree points into it.
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return elements;
}

// Finds the handler, parses it completely and only then asks for the external object, so a handler
// that is refused has had no effect on the program.
bool UiControl::ClickPageElement(int index) {
  auto* browser = as<CWebBrowserUI>(L"WebBrowser");
  if (!browser || index < 0) return false;
  int seen = 0;
  std::wstring handler;
  bool found = false;
  for (const PageElement& element : PageElements()) {
    for (const auto& [name, value] : element.attributes) {
      if (name != L"onclick") continue;
      // Counts elements with a handler, not all elements: index 1 is the second onclick on the
      // page.
      if (seen++ == index) {
        handler = value;
        found = true;
      }
    }
    if (found) break;
  }
  if (!found) return false;

  LiteralReader reader(handler);
  // The result is ignored because the prefix is optional: "external.f()" is accepted as well.
  reader.Expect(L"window.");
  if (!reader.Expect(L"external.")) return false;
  const std::wstring member = reader.Name();
  if (member.empty() || !reader.Expect(L"(")) return false;
  std::vector<VARIANT> arguments;
  if (!reader.Peek(L')')) {
    for (;;) {
      std::optional<VARIANT> value = reader.Literal();
      if (!value) return false;
      arguments.push_back(std::move(*value));
      // After a comma another literal must follow, so "f(1,)" is refused.
      if (reader.Expect(L",")) continue;
      break;
    }
  }
  if (!reader.Expect(L")") || !reader.AtEnd()) return false;

  CWebBrowserEventHandler* events = browser->GetWebBrowserEventHandler();
  void* object = nullptr;
  if (!events || events->GetExternal(browser, &object) != CWebBrowserEventHandler::kDone || !object) return false;
  auto* external = static_cast<IDispatch*>(object);
  DISPID id = DISPID_UNKNOWN;
  if (external->GetIDsOfNames({member}, &id) != S_OK) return false;
  // IDispatch expects the arguments last first: for f(1, 2), rgvarg[0] is 2. DISPPARAMS merely
  // points at this vector, which therefore has to live through Invoke.
  std::vector<VARIANT> lastFirst(arguments.rbegin(), arguments.rend());
  DISPPARAMS params;
  params.rgvarg = lastFirst.data();
  params.cArgs = static_cast<UINT>(lastFirst.size());
  VARIANT result;
  const bool ok = external->Invoke(id, DISPATCH_METHOD, &params, &result) == S_OK;
  // Runs what the call posted; the result is already stored, and the browser is not touched again,
  // since a handler may have closed its window.
  UiDriver::Pump();
  return ok;
}

}  // namespace dui_testing
