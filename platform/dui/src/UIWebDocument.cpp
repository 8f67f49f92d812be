// The browser stand-in's document model: the IMG elements of a local page, read with an HTML5
// parser, so that a page's pictures can be measured and changed as with an engine's.
#include <gumbo.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cwctype>
#include <string>
#include <vector>

#include "dui/UIMisc.h"
#include "platform/base/utf.h"
#include "windows.h"

namespace DuiLib {
namespace {

// Pages larger than this are not read: the record pages are a few hundred kilobytes.
constexpr DWORD kMostPageBytes = 16u * 1024 * 1024;

std::wstring Attribute(const GumboElement& element, const char* name) {
  const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
  return attribute ? utf::WideFromUtf8(attribute->value) : std::wstring();
}

// A size attribute as a layout reads it: its leading decimal digits; 0 when there are none or
// the number is out of range.
int SizeAttribute(const GumboElement& element, const char* name) {
  const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
  if (!attribute) return 0;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(attribute->value, &end, 10);
  if (errno != 0 || end == attribute->value || value < 0 || value > INT_MAX) return 0;
  return static_cast<int>(value);
}

void CollectImages(const GumboNode* node, std::vector<CWebBrowserUI::DocumentImage>& images) {
  // The tree is walked with a list of its own: a deep page does not exhaust the stack.
  std::vector<const GumboNode*> pending{node};
  while (!pending.empty()) {
    const GumboNode* at = pending.back();
    pending.pop_back();
    if (at->type != GUMBO_NODE_ELEMENT && at->type != GUMBO_NODE_TEMPLATE) continue;
    const GumboElement& element = at->v.element;
    if (element.tag == GUMBO_TAG_IMG) {
      CWebBrowserUI::DocumentImage image;
      image.alt = Attribute(element, "alt");
      image.name = Attribute(element, "name");
      image.width = SizeAttribute(element, "width");
      image.height = SizeAttribute(element, "height");
      images.push_back(std::move(image));
    }
    for (unsigned i = element.children.length; i > 0; --i) {
      pending.push_back(static_cast<const GumboNode*>(element.children.data[i - 1]));
    }
  }
}

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    if (i >= text.size() || std::towlower(text[i]) != std::towlower(prefix[i])) return false;
  }
  return true;
}

}  // namespace

std::vector<CWebBrowserUI::DocumentImage> CWebBrowserUI::ReadDocumentImages(const std::string& bytes) {
  std::string html;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    html = utf::Utf8FromWide(utf::WideFromUtf16Le(bytes.substr(2)));
  } else {
    html = utf::Utf8FromWide(utf::WideFromUtf8(bytes));  // invalid sequences become U+FFFD
  }
  std::vector<DocumentImage> images;
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  if (!output) return images;
  CollectImages(output->root, images);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return images;
}

std::string CWebBrowserUI::ReadLocalPage(const std::wstring& url) {
  std::wstring path = url;
  if (StartsWithNoCase(path, L"file:///")) {
    path = path.substr(8);
  } else if (path.size() < 3 || !std::iswalpha(path[0]) || path[1] != L':' || (path[2] != L'\\' && path[2] != L'/')) {
    return std::string();  // not a local file
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::string bytes;
  const DWORD size = GetFileSize(file, nullptr);
  if (size != INVALID_FILE_SIZE && size <= kMostPageBytes) {
    bytes.resize(size);
    DWORD read = 0;
    if (!ReadFile(file, bytes.data(), size, &read, nullptr)) read = 0;
    bytes.resize(read);
  }
  CloseHandle(file);
  return bytes;
}

}  // namespace DuiLib
