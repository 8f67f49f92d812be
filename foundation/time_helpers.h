// The program's time texts.
#pragma once

#include <string>

#include "windows.h"

// "%02d-%02d-%02d %02d:%02d:%02d" (year printed in full, month, day, hour, minute, second), or
// "%02d:%02d:%02d" without the date.
std::wstring FormatTime(const SYSTEMTIME& time, bool withDate = true);
// The local time now in the same forms.
std::wstring GetNowText(bool withDate = true);
