// The CRM bind dialog with its CRM page from the web API server stand-in, shown by the browser
// host on the X display, for the page window's picture.
#pragma once

#include <string>

#include "windows.h"

// pageHost: "host:port" of the server of the CRM page. The window, once its page is drawn in
// it; null when it did not come within a minute.
HWND OpenCrmBindShot(const std::wstring& pageHost);
// The after-service window in page mode with the vendor's after-service page from that server,
// drawn by the browser host; null when the page did not come within a minute.
HWND OpenAfterServicePageShot(const std::wstring& pageHost);
// Ends the browser host the page window started.
void EndPageShots();
