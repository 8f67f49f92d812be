// What a hosted chat window asks of the chat frame that holds it. The frame (one per process)
// implements it; a chat window reaches the frame only through its CZTWindowImplChildrenChat base,
// which passes itself as the chat. Main thread only.
#pragma once

#include <string>

#include "windows.h"

class CZTWindowImplChildrenChat;

class IFrameChatWindow {
 public:
  virtual ~IFrameChatWindow() = default;
  // WM_DESTROY drops the chat; minimise, maximise and restore commands and caption clicks are
  // posted to the frame window, so they act on the frame. Always true.
  virtual bool OnChildMessage(CZTWindowImplChildrenChat* chat, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // Selects the chat, restores, shakes and flashes the frame window.
  virtual void ShakeChild(CZTWindowImplChildrenChat* chat) = 0;
  // One unread message more on the chat's list item when another chat is selected; flashes the frame.
  virtual void FlashChild(CZTWindowImplChildrenChat* chat) = 0;
  // Selects a hosted chat, or takes a pending one into the list and shows it.
  virtual void ShowChild(CZTWindowImplChildrenChat* chat) = 0;
  virtual void EnableChildClose(CZTWindowImplChildrenChat* chat) = 0;
  virtual void DisableChildClose(CZTWindowImplChildrenChat* chat) = 0;
  virtual void SetChildRemoteHead(CZTWindowImplChildrenChat* chat, bool remote) = 0;
  // The chat's close button: the frame asks (this chat or all) or closes it with result 1.
  virtual void CloseChild(CZTWindowImplChildrenChat* chat) = 0;
  // At most one chat hosted (the argument is not looked at).
  virtual bool HasSingleChild(CZTWindowImplChildrenChat* chat) = 0;
  // The chat area's size: the frame less the list column when more than one chat is hosted,
  // at least 750 wide.
  virtual void GetChildSize(int& width, int& height) = 0;
  virtual void ShowFrame(bool show) = 0;
  // Keeps the list of chats with file transfers running (asked first when all are closed).
  virtual void SetChildTransferring(CZTWindowImplChildrenChat* chat, bool transferring) = 0;
  virtual bool IsFrameZoomed() = 0;
  virtual void SetChildTitle(CZTWindowImplChildrenChat* chat, const std::wstring& title) = 0;
};
