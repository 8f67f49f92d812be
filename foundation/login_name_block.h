// The login-name block "vidod_support_login_name": the signed-in agent's login name as
// NUL-terminated UTF-16LE text in a 64-byte shared-memory payload, read by linkservice.
#pragma once

#include <string>

constexpr size_t kLoginNameBlockBytes = 64;
constexpr size_t kMaxLoginNameUnits = kLoginNameBlockBytes / 2 - 1;
extern const wchar_t kLoginNameBlockName[];

// Writes the name into the block, which the process keeps open from then on. A name of more
// than kMaxLoginNameUnits UTF-16 units is refused (logged) and the block is left as it was.
bool PublishLoginName(const std::wstring& login);
// The name in the block up to its first NUL; empty when there is none.
std::wstring ReadLoginName();
