// A peer's message dispatched to a unit that has no streams: every command of the unit
// protocol with whatever items the input gives.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "session/CZTSupportUnit.h"
#include "session/unit_frame.h"

namespace {

class DetachedUnit : public CZTSupportUnit {
 public:
  DetachedUnit() : CZTSupportUnit(false, nullptr, nullptr) {}
  // Nothing to close and nothing to delete: the unit stays for the next input.
  void TryDelete(bool) override {}
};

DetachedUnit& Unit() {
  static DetachedUnit* unit = [] {
    CreateDirectories(L"C:\\fuzz\\");
    SetModuleFolderForTest(L"C:\\fuzz\\");
    return new DetachedUnit();
  }();
  return *unit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ZTUnitFrame frame = SplitUnitFrame(data, size);
  std::map<std::wstring, std::wstring> items;
  ParseMessageItems(frame.text, items);
  auto header = items.find(L"header");
  if (header == items.end() || header->second.empty()) return 0;
  Unit().OnProtocolMessage(frame.text, header->second, items, frame.hasData ? &frame.data : nullptr);
  return 0;
}
