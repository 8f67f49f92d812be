// Small helpers of the chat windows: the time their lines carry, the checks of names that come
// from outside, the Windows version the screenshot tool's command line depends on, and the wait
// for that tool.
#pragma once

#include <string>

#include "ui/chat/ZTChatContent.h"
#include "windows.h"

namespace chat_dlg {

// The server-corrected time now as a date value (the local time while no server time is known).
double ServerNow();
// A date value (days since 1899-12-30) as a SYSTEMTIME; values out of range give the local time now.
SYSTEMTIME DateToSystemTime(double date);
// A name that stays in the folder it is put in: not empty, no path separators, drive colon or "..".
bool IsPlainFileName(const std::wstring& name);
// An answer of the smart-query page as JSON text: "text" (base64 of UTF-8) and "image", a list of
// one-string lists, each the base64 of a picture tag whose address runs from its first "http" to
// its last quote before " />". Each picture becomes a picture file after the text, saved under
// its address's last part in pictureFolder; tags without such an address or whose name would
// leave the folder are left out. False when the text is no JSON object.
bool ParseRichAnswer(const std::string& json, const std::wstring& pictureFolder, ZTChatContent& answer);
// The major version of Windows (RtlGetVersion), read once per process.
DWORD WindowsMajorVersion();
// Starts a tool from its command line (cut to the 1,023 characters the system takes); the
// process and thread handles are the caller's. False, with the system's error, when it did not start.
bool StartTool(const std::wstring& commandLine, PROCESS_INFORMATION* process);
// Waits on another thread for the tool's process to end, then closes its handle and posts the
// message to the window (the window's own thread does what follows). False, with the handle
// still open, when no thread could be started.
bool PostWhenProcessEnds(HANDLE process, HWND window, UINT message);

}  // namespace chat_dlg
