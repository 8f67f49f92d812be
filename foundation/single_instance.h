// One agentdesk per machine user: the single-instance mutex and the hand-over of a later start's
// command line to the running instance's hidden window.
#pragma once

#include <string>

#include "windows.h"

constexpr const wchar_t* kSingleInstanceMutexName = L"Global\\ZT_Agent_Desk_Mutex";
// Class and title of the running instance's hidden window.
constexpr const wchar_t* kSupportWindowName = L"_vmt_support_wnd_";
// The copy-data kind of a handed-over command line, and the message that brings the running
// instance forward.
constexpr ULONG_PTR kCopyDataCommandLine = 2231;
constexpr UINT kMessageBringForward = 2227;
constexpr DWORD kForwardTimeoutMs = 5000;

// The handle of the mutex, kept open for the whole run; the hub closes it (and sets it to null)
// before it starts a relogin copy.
extern HANDLE SingleInstanceMutex;

// Creates the mutex (not taken). False when another instance holds it already.
bool CreateSingleInstanceMutex();

// Hands commandLine to the running instance: as copy-data 2231 (UTF-16 with its NUL) when it
// has arguments, else posts 2227. Waits up to kForwardTimeoutMs for the window to appear.
bool ForwardToRunningInstance(const std::wstring& commandLine, bool hasArguments);

// The command line of copy-data 2231: UTF-16LE units up to the first NUL; the byte count is
// checked, so an odd or empty block gives an empty text.
std::wstring CommandLineFromCopyData(const COPYDATASTRUCT* data);
