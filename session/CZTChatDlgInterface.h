// The party's chat window as its unit sees it. The chat windows (a higher layer) implement it;
// the unit never holds their class. Operations are called on the main thread.
#pragma once

#include <string>
#include <vector>

#include "session/ZTChatImage.h"
#include "windows.h"

class CZTChatDlgInterface {
 public:
  virtual ~CZTChatDlgInterface() = default;
  // A sent or received message with its pictures (placeholders until their files exist).
  virtual void ShowChatMessage(double time, const std::wstring& text, const std::wstring& fontText,
                               const std::vector<ZTChatImage>& pictures, const std::wstring& title) = 0;
  virtual void OnShakeReceived() = 0;
  virtual void OnPictureReceived(const std::wstring& fileName, const std::wstring& path,
                                 const std::wstring& position) = 0;
  virtual void AppendDisplayLine(const std::wstring& text) = 0;
  // kind 3 info, 4 success, 5 error; store hands the line to the owner's SaveRecord.
  virtual void ShowStatusMessage(const std::wstring& text, int kind, bool store) = 0;
  virtual void OnRemoteStarted() = 0;
  virtual void OnRemoteEnded() = 0;
  virtual void ShowChat() = 0;
  // Closes the window; its final message reaches the owner's OnChatDialogClosed.
  virtual void Close() = 0;
  virtual HWND GetHWND() const = 0;
};
