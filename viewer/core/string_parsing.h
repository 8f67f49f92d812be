// Strict parsing of numbers typed by the user or read from settings.
#pragma once

// True and the value when the whole text is one decimal integer: leading blanks, an optional sign
// and digits, nothing after them. False (out unchanged) otherwise, also for a value outside the
// 32-bit signed range, which a plain scan would silently wrap.
bool parseIntStrict(const wchar_t* text, int* out);
