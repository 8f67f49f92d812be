// A message of the agent's waiting for its pictures: its text and its pictures in order (each
// one after the text). Owned by the chat window that sends it.
#pragma once

#include <string>
#include <vector>

#include "session/ZTChatImage.h"

struct ZTChatContent {
  std::wstring text;
  std::vector<ZTChatImage> pictures;
  // The pictures' web addresses, by index into pictures.
  std::vector<std::wstring> addresses;
};
