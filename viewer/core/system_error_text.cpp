/*
 * Asks Windows for the message text of an error code and formats the thread's last error as text
 * with its number.
 */
#include "viewer/core/system_error_text.h"

#include <vector>

namespace system_error_text {

bool lookup(DWORD code, size_t maxChars, StringStorage* out, DWORD languageId) {
  std::vector<wchar_t> buffer(maxChars + 1, L'\0');
  // Inserts are ignored because no arguments are passed for placeholders such as %1.
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, languageId,
                                buffer.data(), static_cast<DWORD>(maxChars), nullptr);
  if (length == 0) return false;
  out->setString(buffer.data());
  return true;
}

void lastErrorText(StringStorage* out) {
  // Read first, since any later call may overwrite it; the end puts it back for the caller.
  DWORD code = GetLastError();
  StringStorage text;
  if (lookup(code, 1024, &text)) {
    out->format(L"%s (%u)", text.getString(), code);
  } else {
    out->format(L"<<Cannot get text error describing>> (%u)", code);
  }
  SetLastError(code);
}

}  // namespace system_error_text
