// The item helpers of the support unit's message handlers: the separator, an item of a parsed
// message (empty when missing) and a text made safe to stand as one item value.
#pragma once

#include <map>
#include <string>

#include "foundation/string_helpers.h"
#include "transport/ZTKeyValueMessage.h"

namespace unit_items {

inline const std::wstring& Sep() { return GetItemSeparator(); }

inline std::wstring Item(const std::map<std::wstring, std::wstring>& items, const std::wstring& key) {
  auto it = items.find(key);
  return it == items.end() ? std::wstring() : it->second;
}

// A value from elsewhere without separators, so it cannot add items to a message.
inline std::wstring Clean(const std::wstring& text) { return ZTKeyValueMessage::WithoutSeparator(text); }

}  // namespace unit_items
