// An answer of the smart-query page as the chat window reads it: every picture it keeps must
// be a plain file in the picture folder, after the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/chat/chat_dlg_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring folder = L"C:\\app\\UserData\\f00000001\\Image\\";
  ZTChatContent answer;
  if (!chat_dlg::ParseRichAnswer(std::string(reinterpret_cast<const char*>(data), size), folder, answer)) return 0;
  for (const ZTChatImage& picture : answer.pictures) {
    if (!chat_dlg::IsPlainFileName(picture.m_fileName) || picture.m_path != folder + picture.m_fileName ||
        picture.m_position != static_cast<int>(answer.text.size())) {
      std::abort();
    }
  }
  if (answer.pictures.size() != answer.addresses.size()) std::abort();
  return 0;
}
