// The web API's reply texts: "APIResult;" + a two-digit code + ";" + items separated by ";".
#pragma once

#include <string>

#include "webapi/web_text.h"

namespace webreply {

// True for "APIResult;00;...": items are the rest split at ";" (a final empty piece dropped).
// Any other code gives false with the items after it (a single item: the server's reason);
// a text that does not begin with "APIResult;" gives false and no items.
bool CheckApiReply(const std::string& body, ZTWebItems& items);

// The random-value form "APIResult;" + value + one final character: the value.
bool ParseRandomValue(const std::string& body, std::string& value);

// Pieces between ";" in order, empty ones kept, but none after a final ";".
ZTWebItems SplitItems(const std::string& text);

}  // namespace webreply
