// The support chat window of a session for windowshots: the lines the program stored for the customer
// (its chat record beside the program), else a short sample conversation.
#pragma once

#include <string>

#include "windows.h"

// Opens the window; null when it cannot be made. The window object lives until the program ends.
HWND OpenChatShot(const std::wstring& customer);
