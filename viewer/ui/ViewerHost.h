// What a viewer frame window needs of the program that hosts it: the support session's side of
// the view (a new remote-view stream, and the viewer commands the session handles or passes to
// the customer's program), and the opening of a recording in a frame of its own.
#pragma once
#include <cstdint>
#include <string>

#include "viewer/core/StringStorage.h"

class ViewerHost {
 public:
  virtual ~ViewerHost() {}
  // Asks the support session on that peer and index for a new remote-view stream.
  virtual void reopenRemoteView(const std::string& peerId, uint16_t socketIndex, const StringStorage& title) = 0;
  // Hands a viewer command ("chat_window", "transfer_file", "remote_show", the remote tools and the
  // mobile keys) to that support session. Called on the frame's thread.
  virtual void sendViewerCommand(const std::string& peerId, uint16_t socketIndex, const wchar_t* command,
                                 const wchar_t* parameter) = 0;
};

class CZTViewerWindowCallback {
 public:
  virtual ~CZTViewerWindowCallback() {}
  // Opens a new frame window that plays the recording at path.
  virtual void openPlaybackFile(const StringStorage* path) = 0;
};
