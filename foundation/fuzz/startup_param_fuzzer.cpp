// Command lines and start links come from web pages and other programs: parse any text as both.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/CZTStartupParam.h"
#include "foundation/string_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
  CZTStartupParam param;
  param.ParseCommandLine(text);
  param.ParseStartUrl(text);
  param.ParseStartUrl(L"zidevereve://imparam=" + text);
  param.ParseCommandLine(L"agentdesk.exe -URL=\"zidevereve://" + text + L"\"");
  (void)CZTStartupParam::MaskStartLink(text);
  return 0;
}
