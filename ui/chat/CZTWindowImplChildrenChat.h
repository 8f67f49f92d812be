// The base of every chat window. A chat window lives free (a top-level window of its own) or
// hosted in the process's chat frame, which hands it its IFrameChatWindow with SetFrame; from
// then on every operation on the window as a whole (show, flash, shake, close, title, size,
// zoom, close button, head picture, running transfers) goes to the frame. Derived windows call
// only these operations, never the frame. The frame drives its chats through the virtual
// operations below. Main thread only.
#pragma once

#include <string>

#include "ui/chat/IFrameChatWindow.h"
#include "ui/shell/CZTWindowImplBase.h"

class CZTWindowImplChildrenChat : public CZTWindowImplBase {
 public:
  explicit CZTWindowImplChildrenChat(bool deleteSelf) : CZTWindowImplBase(deleteSelf) {}

  // Called by the frame when it takes the chat (also when it only keeps it pending). Nothing
  // sets it back: once given to the frame, a chat stays with it.
  void SetFrame(IFrameChatWindow* frame) { m_frame = frame; }
  IFrameChatWindow* GetFrame() const { return m_frame; }
  bool IsHosted() const { return m_frame != nullptr; }

  // The window as a whole: to the frame when hosted, else on the chat's own window.
  void ShowChat();
  void FlashChat();
  void ShakeChat();
  void EnableCloseButton();
  void DisableCloseButton();
  void SetHeadRemote(bool remote);
  void SetTransferring(bool transferring);
  void SetChatTitle(const std::wstring& title);
  void ShowFrame(bool show);
  bool IsChatZoomed();
  // Applies the frame's chat-area size once, when the frame takes the chat.
  void FitToFrame();
  void SetInitSize(int width, int height);

  // What the frame asks of its chats; derived windows override what they need.
  virtual bool CanClose() { return true; }
  virtual std::wstring GetHeadImage() { return m_frame ? L"default_head.png" : L""; }
  virtual void OnUnreadShown(int /*count*/) {}
  virtual void FocusInput() {}
  virtual void ResizeChat(int width, int height);
  // The chat's maximise and restore buttons show the zoomed or the normal look.
  virtual void SetZoomedLook(bool /*zoomed*/) {}
  // The screenshot tool has put a picture on the clipboard.
  virtual void PasteToInput() {}
  // The background of "bg_chat": cleared when a second chat arrives (derived windows then set the
  // control's tag to 1), set again on the one chat left.
  virtual void ClearChatBackground() {}
  virtual void SetChatBackground(const std::wstring& image);
  virtual void HideBrowsers() {}

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  // The "closebtn" click: the frame decides when hosted, else the window closes once.
  void OnCloseButton(DuiLib::TNotifyUI& msg) override;

  IFrameChatWindow* m_frame = nullptr;
};
