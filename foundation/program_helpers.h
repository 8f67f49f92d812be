// Starting programs, opening web pages and playing the notice sounds.
#pragma once

#include <string>

// Starts a process with the program folder as its working folder, shown or hidden; logs
// "CreateProcess [<command line>] Fail:<error>" when it cannot.
bool StartModuleProgram(const std::wstring& commandLine, bool show = true);

// Opens an http or https address with "chrome.exe", else with the system's default program.
// Anything else is refused and logged: an address is handed to the shell, which would run a
// program path or pass an option given in its place.
void OpenUrlInBrowser(const std::wstring& url);
bool IsWebAddress(const std::wstring& url);

// Opens the product web site's forward page, which signs the agent in and goes on to dest.
void OpenForwardPage(const std::wstring& dest, const std::wstring& token, const std::wstring& login);
// The address OpenForwardPage opens.
std::wstring MakeForwardPageUrl(const std::wstring& webHost, const std::wstring& dest,
                                const std::wstring& token, const std::wstring& login);

// Stops any sound, then plays "message.wav" (a new message) or "queue.wav" (the waiting queue)
// of the program folder without waiting.
void PlayNotifySound(bool newMessage);
