// The input box of a chat window (skin control "ZTInputRichEdit"): what the agent types, with
// pictures and emotions as embedded pictures, and the pictures of a message for the sender.
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "session/ZTChatImage.h"
#include "ui/webchat/CZTRichEditUI.h"

class CZTInputRichEditUI : public DuiLib::CZTRichEditUI {
 public:
  CZTInputRichEditUI(HWND owner, std::wstring pictureFolder, CZTRichEditUICallback* callback);

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  // The pictures of the box in order: a picture file (kind 0), an emotion directly in the
  // program's "emotion\" folder (kind 1) or in the agent's own folder below it (kind 2). A
  // picture without a folder in its path is left out. False before InitRichEdit.
  bool GetContent(const std::wstring& programFolder, const std::wstring& ownEmotionFolder,
                  std::vector<ZTChatImage>& pictures);

  // The owner fills it from the chat font and makes it the default format (ApplyCharFormat).
  CHARFORMAT2W& CharFormat() { return m_format; }
  void ApplyDefaultFormat();

 private:
  CHARFORMAT2W m_format{};
};
