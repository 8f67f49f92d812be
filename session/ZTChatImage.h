// One picture of a chat message, and one link of a status line.
#pragma once

#include <string>

struct ZTChatImage {
  static constexpr int kPictureFile = 0;
  static constexpr int kBuiltInEmotion = 1;
  static constexpr int kUserEmotion = 2;

  // Takes the next id of the process-wide counter (1 for the first picture).
  ZTChatImage();

  int m_spare1 = 0;
  int m_spare2 = 0;
  int m_kind = kPictureFile;
  std::wstring m_fileName;
  std::wstring m_path;
  std::wstring m_extra;
  bool m_present = true;
  int m_position = 0;
  int m_id;
};

// A clickable range of a status line: characters start to end, opening a file or a folder.
struct ZTChatLink {
  int start = 0;
  int end = 0;
  std::wstring target;
  bool folder = false;
};
