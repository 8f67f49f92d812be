// System message texts of error codes for the viewer's exceptions and file errors.
#pragma once

#include "viewer/core/StringStorage.h"
#include "windows.h"

namespace system_error_text {

// The system text of code in the language given (English, United States, unless said otherwise),
// at most maxChars characters, as the system gives it (with its closing line break). False when
// the system has no text for it.
bool lookup(DWORD code, size_t maxChars, StringStorage* out,
            DWORD languageId = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));

// The thread's last error as "text (code)", or "<<Cannot get text error describing>> (code)".
void lastErrorText(StringStorage* out);

}  // namespace system_error_text
