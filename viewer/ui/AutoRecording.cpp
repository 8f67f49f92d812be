/*
 * Prepares the folder, builds the file path from title and time, and hands that path to the
 * engine.
 */
#include "viewer/ui/AutoRecording.h"

#include "foundation/file_helpers.h"
#include "viewer/ui/recording_name.h"

bool startAutoRecording(RemoteViewerCore* engine, const wchar_t* folder, const wchar_t* title,
                        const SYSTEMTIME& localTime, LogWriter* log, StringStorage* path) {
  // A null folder becomes an empty text, since a std::wstring cannot be built from null.
  std::wstring folderText = folder ? folder : L"";
  CreateDirectories(folderText);
  // Looking for the folder afterwards decides, so one that existed before counts as success.
  if (!FileExists(folderText)) {
    log->logError(L"Auto Remote Record fail : Can't Create Dir %s for %s", folderText.c_str(), title ? title : L"");
    return false;
  }
  *path = autoRecordingPath(folderText.c_str(), title, localTime);
  engine->startRecording(path);
  return true;
}
