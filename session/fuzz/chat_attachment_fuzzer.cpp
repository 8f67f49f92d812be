// The attachment text of a stored chat line (read back from a database file that may be
// damaged or written by another program) parsed into its pictures.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/string_helpers.h"
#include "session/CZTChatRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<ZTChatImage> pictures;
  CZTChatRecord::ParseAttachment(text, pictures);
  CZTChatRecord::MakePictureAttachment(pictures);
  return 0;
}
