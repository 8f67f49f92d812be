// The chat frame as the UI controller sees it: made after the sign-in when the chat windows are
// merged ([Main] merge_chatdlg), closed with the controller's other windows. The frame itself
// lives with the chat windows; the program's entry hands the controller this factory.
// Main thread only.
#pragma once

class CZTChatFrameFactory {
 public:
  virtual ~CZTChatFrameFactory() = default;
  // Makes the frame of the process, its window centred and hidden; false when it cannot be made.
  virtual bool CreateChatFrame() = 0;
  // Closes the frame's window and forgets the frame; hideOnly (the program exits) only hides it.
  virtual void CloseChatFrame(bool hideOnly) = 0;
};
