// Pictures of a running program's windows on request: while a LivePictures lives, each SIGUSR1
// the process gets draws every skinned window of the creating thread into the folder, as
// "<n>-<window class>.png" (n counts the requests from 1; a hidden window as
// "<n>-hidden-<window class>.png") and every shown top-level window of the thread without a
// control tree (drawn from its device context, with its child windows), then writes "<n>.done" with the files' names, one a line, so
// that whoever asked knows the pictures are complete. Beside each picture, under its name with
// ".controls" for ".png" and not listed, the window's shown named controls: a line each with the
// name, the tag and the left, top, right and bottom of its place in the window, tab-separated,
// after a first line for the window itself, named "#window", with its handle for the tag. The folder
// must exist and be the user's own. Made, used and destroyed on one thread (the one whose
// windows are drawn); one at a time in a process.
#pragma once

#include <memory>
#include <string>

#include "dui_draw/CairoRenderer.h"

namespace dui_draw {

class LivePictures {
 public:
  LivePictures();
  LivePictures(const LivePictures&) = delete;
  LivePictures& operator=(const LivePictures&) = delete;
  // False (with the reason) when the folder cannot be used or the signal not be taken.
  bool Start(const std::string& folder, std::string* error);
  ~LivePictures();

  // Draws the windows now, as a request does; the number of pictures written.
  int TakeAll();

 private:
  bool Save(const Picture& picture, const std::string& name, std::string* list, std::string* saved,
            std::string* error);
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace dui_draw
