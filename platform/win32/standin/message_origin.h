// Where the message that a window procedure handles came from. Not part of the Win32 API: there
// a posted message carries no sender, and a window that must not trust another process's
// parameters keeps such messages off its interface.
#pragma once

namespace win32 {

// True while a window procedure of the calling thread handles a message (posted or sent) that
// another process delivered; false for messages of this process and outside any handler.
bool IsMessageFromOtherProcess();

}  // namespace win32
