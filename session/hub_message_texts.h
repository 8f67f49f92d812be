// The texts other local processes hand the hub's hidden window, read as the hub reads them: the
// ticket text of copy-data 2234, the narrow start link of copy-data 2232, the SDK caller's
// command (item CommandParam), what a "play" command may open, and the form in which such texts
// reach the log (tokens and passwords masked).
#pragma once

#include <string>

#include "windows.h"

// Copy-data blocks longer than this are refused whole: no caller hands over more than a command
// line or a ticket.
constexpr DWORD kMaxCopyDataBytes = 64 * 1024;

struct ZTTicketRequest {
  std::wstring id;
  std::wstring type;
  std::wstring extra;  // may hold colons itself
};

// "id:type:extra", split at the first colon and the first colon after it. False without two colons.
bool SplitTicketText(const std::wstring& text, ZTTicketRequest& ticket);

// The UTF-16 text of a copy-data block up to its first NUL (an odd byte count or no data: empty).
std::wstring WideTextFromCopyData(const COPYDATASTRUCT* data);
// The narrow text (system code page) of a copy-data block up to its first NUL, made wide.
std::wstring NarrowTextFromCopyData(const COPYDATASTRUCT* data);

struct ZTSdkCommand {
  std::string command;
  std::string param;
};
// {"command": "...", "param": "..."}. False, with the reason, when the text is no JSON object;
// members that are missing or not strings read empty.
bool ParseSdkCommand(const std::string& text, ZTSdkCommand& command, std::string& error);

// The text with the values of tokens, passwords and start-link parameters replaced by "****":
// "key=value", "key:value" and JSON "key":"value" forms, keys compared without case.
std::wstring MaskSecretsForLog(const std::wstring& text);

// A session recording the viewer can play: an existing plain file named *.fbs that begins with
// the recording header. False with the reason otherwise.
bool IsRecordingFile(const std::wstring& path, std::wstring& reason);
