// What a chat rich edit reports to the window that holds it.
#pragma once

#include <string>

#include <windows.h>

class CZTRichEditUICallback {
 public:
  virtual ~CZTRichEditUICallback() = default;
  // A picture was double-clicked: its size in pixels, where it is shown (screen coordinates),
  // its file and whether it is an animated format (GIF). Implementations open the picture viewer
  // with exactly these values.
  virtual void OpenPictureViewer(int width, int height, const RECT& screenRect, const std::wstring& path,
                                 bool animated) = 0;
  // A link of the display that is marked for the owner was clicked.
  virtual void OnLinkClicked(std::wstring target, std::wstring secondText) {
    (void)target;
    (void)secondText;
  }
};
