// The agent's photo, cached in the program folder as "skin\photo_<account>_<picture date>.png",
// and its download into that file.
//
// The file name is built only from parts that are plain names (letters, digits, "-" and "_"),
// so no value from the server can lead the path elsewhere; the download is bounded in size.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "transport/http_helpers.h"
#include "windows.h"

class CZTInteractToWebByMainDlg;

class ZTPhotoCache {
 public:
  static constexpr size_t kMaxPhotoBytes = 2 * 1024 * 1024;
  static constexpr size_t kMaxPartLength = 64;

  // The cache file of the account's photo of that date; empty when either part is not a plain name.
  static std::wstring CachePath(const std::wstring& account, const std::wstring& pictureDate);
  static bool IsPlainPart(const std::wstring& part);
};

// One download of the photo. It owns itself: the download worker's report becomes a task that is
// posted to the window (message 2049) and run there; a window that is gone by then never sees it.
class ZTPhotoDownload : public CZTDownloadFileCallback {
 public:
  // Run on the window's thread with the outcome.
  typedef std::function<void(bool ok)> Done;

  // False, with nothing to come, when the download could not be started.
  static bool Start(CZTInteractToWebByMainDlg& web, HWND window, const std::wstring& url, const std::wstring& path,
                    Done done);

  void OnDownloaded(int success, int reserved, void* userData) override;

 private:
  ZTPhotoDownload(HWND window, Done done) : m_window(window), m_done(std::move(done)) {}

  HWND m_window;
  Done m_done;
};
