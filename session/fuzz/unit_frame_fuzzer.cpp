// A chat-stream frame body from a peer: split, parsed into items and put in its log form.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "foundation/string_helpers.h"
#include "session/unit_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ZTUnitFrame frame = SplitUnitFrame(data, size);
  std::map<std::wstring, std::wstring> items;
  const wchar_t* rest = nullptr;
  ParseMessageItems(frame.text, items, rest);
  ProtocolLogText(frame.text);
  return 0;
}
