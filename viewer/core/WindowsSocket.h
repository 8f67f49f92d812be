// Start-up and release of the socket library, once per process (the viewer application object
// calls them in its constructor and destructor).
#pragma once

class WindowsSocket {
 public:
  // Throws Exception "WindowsSocket already initialized." on a second call.
  static void startup();
  // Throws Exception "WindowsSocket don't initialized." when not started.
  static void cleanup();
  static bool isInitialized();
};
