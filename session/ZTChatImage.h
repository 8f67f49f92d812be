// One picture of a chat message.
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
