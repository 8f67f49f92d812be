/*
 * Builds the file path of an automatic recording from a folder, a local time and a title cleaned
 * of path syntax.
 */
#include "viewer/ui/recording_name.h"

#include <string>

StringStorage safeRecordingTitle(const wchar_t* title) {
  std::wstring text;
  for (const wchar_t* p = title ? title : L""; *p != L'\0'; ++p) {
    wchar_t c = *p;
    // This filter has to run before the ".." removal: "./." turns into ".." only once its slash is
    // gone. A null title simply yields empty text.
    if (c == L'\\' || c == L'/' || c == L':' || c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) continue;
    text.push_back(c);
  }
  // Removing one ".." may join two dots into another, so repeat until none is left.
  for (size_t at = text.find(L".."); at != std::wstring::npos; at = text.find(L"..")) text.erase(at, 2);
  return StringStorage(text.c_str());
}

StringStorage autoRecordingPath(const wchar_t* folder, const wchar_t* title, const SYSTEMTIME& localTime) {
  StringStorage name;
  // Zero-padded fields keep the time part at fixed width.
  name.format(L"%d%02d%02d%02d%02d%02d-%s.fbs", localTime.wYear, localTime.wMonth, localTime.wDay, localTime.wHour,
              localTime.wMinute, localTime.wSecond, safeRecordingTitle(title).getString());
  StringStorage path(folder);
  if (!path.endsWith(L'\\')) path.appendChar(L'\\');
  path.appendString(name.getString());
  return path;
}
