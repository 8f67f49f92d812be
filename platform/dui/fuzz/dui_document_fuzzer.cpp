// The browser stand-in's reading of a page's pictures, which reads whatever file it is pointed at.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dui/UIMisc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const auto& image : DuiLib::CWebBrowserUI::ReadDocumentImages(bytes)) {
    if (image.width < 0 || image.height < 0) __builtin_trap();
  }
  return 0;
}
