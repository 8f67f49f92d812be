// The window-extension library stand-in: it binds, sees every window and extends none of them,
// unless a test asks it to:
// - PELLIUM_CONTROLS names a UTF-8 file of lines "<class name><TAB><control XML>": those
//   "ZTControl_" classes are built from that XML (case as written in the layout);
// - PELLIUM_TRACE names a UTF-8 file to which every call is appended as one line.
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <string>

#include "vendor/Pellium/Pellium_api.h"

namespace {

std::string Utf8(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) {
    auto c = static_cast<uint32_t>(*text);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

void Trace(const std::string& line) {
  const char* path = std::getenv("PELLIUM_TRACE");
  if (!path || !*path) return;
  std::ofstream out(path, std::ios::app);
  out << line << "\n";
}

// The control XML the test gave for a class name, or empty.
std::string ControlXml(const std::string& className) {
  const char* path = std::getenv("PELLIUM_CONTROLS");
  if (!path || !*path) return "";
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    if (tab != std::string::npos && line.substr(0, tab) == className) return line.substr(tab + 1);
  }
  return "";
}

// The XML is ASCII or UTF-8 from the test's file; characters outside ASCII are kept byte-wise
// wide, which the tests do not use.
wchar_t* CopyWide(const std::string& text) {
  auto* out = new wchar_t[text.size() + 1];
  for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<unsigned char>(text[i]);
  out[text.size()] = L'\0';
  return out;
}

}  // namespace

extern "C" {

PELLIUM_EXPORT int PelliumGetInterfaceVersion() { return PELLIUM_INTERFACE_VERSION; }

PELLIUM_EXPORT void OnAfterCreateWindow(const wchar_t* windowName, IExtension2* window) {
  Trace("after-create " + Utf8(windowName) + (window && window->GetHWND() ? " hwnd" : " no-hwnd"));
}

PELLIUM_EXPORT void OnBeforeCloseWindow(const wchar_t* windowName, IExtension2*) {
  Trace("before-close " + Utf8(windowName));
}

PELLIUM_EXPORT void OnNotify(const wchar_t* windowName, const wchar_t* type, const wchar_t* sender, IExtension2*) {
  Trace("notify " + Utf8(windowName) + " " + Utf8(type) + " " + Utf8(sender));
}

PELLIUM_EXPORT int OnCreateControl(const wchar_t* windowName, const wchar_t* className, IExtension2*, wchar_t** xml,
                                   int*) {
  if (xml) *xml = nullptr;
  std::string markup = ControlXml(Utf8(className));
  Trace("create-control " + Utf8(windowName) + " " + Utf8(className) + (markup.empty() ? " declined" : " built"));
  if (markup.empty() || !xml) return 0;
  *xml = CopyWide(markup);
  return 1;
}

PELLIUM_EXPORT void FreeResult(wchar_t** xml) {
  Trace(std::string("free-result ") + (xml && *xml ? "text" : "none"));
  if (!xml) return;
  delete[] *xml;
  *xml = nullptr;
}

PELLIUM_EXPORT void OnUserSideFunctionReturn(const wchar_t*, const wchar_t*, const wchar_t*, int, const wchar_t*,
                                             IExtension2*) {}
PELLIUM_EXPORT void GetUserInfo(const wchar_t*, IExtension2*) {}

}  // extern "C"
