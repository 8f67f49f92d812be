// The emotion list file "emotion\map.json" as the program reads it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/webchat/ZTEmotionItem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CZTEmotionList list;
  if (list.Parse(std::string(reinterpret_cast<const char*>(data), size))) {
    for (const auto& item : list.Items()) {
      list.FindByValue(item->value);
      list.FindByIcon(item->icon);
    }
  }
  return 0;
}
