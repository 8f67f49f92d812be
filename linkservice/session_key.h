// The session key of a five-minute slot and the authcode check. A page fetches the key, then
// proves that it knows the shared text by sending MD5(shared text + key + user name); the key
// follows the service's local clock, so a proof is worth something for a few minutes only.
#pragma once

#include <string>

#include "windows.h"

// The text a slot's key is made from: fixed letters, the date as eight digits, the hour and the
// slot number (minute / 5) as two digits each.
std::string MakeSessionText(const SYSTEMTIME& localTime);
// The 32 lower-case hex digits of the slot that holds the moment (local time): MD5 of the base64
// of the session text.
std::string MakeSessionKey(const SYSTEMTIME& localTime);

// The authcode a page sends for a key and a user name (the bytes of "username").
std::string MakeAuthCode(const std::string& sessionKey, const std::string& userName);

// True when the authcode matches the key of now, of one minute later or of one minute earlier
// (in that order), for that user name exactly.
bool CheckAuthCode(const std::string& authcode, const std::string& userName, const SYSTEMTIME& now);

// The text shared with the pages: the registry value "auth_text" under
// HKEY_LOCAL_MACHINE\Software\zanthe\vmt\linkservice (8 ASCII characters), read once; the
// project default when the value is missing or not 8 printable ASCII characters.
const std::string& SharedAuthText();
