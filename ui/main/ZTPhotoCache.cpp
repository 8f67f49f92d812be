/*
 * Builds the photo's cache path and brings a download's outcome back to the window's thread. Start
 * hands a ZTPhotoDownload to the web object; OnDownloaded, on the worker thread, moves the
 * callback into a PhotoTask and posts it, and Invoke calls it and deletes the task.
 */
#include "ui/main/ZTPhotoCache.h"


#include "foundation/file_helpers.h"
#include "webapi/CZTInteractToWebByMainDlg.h"
#include "webapi/ZTWebCallbackBase.h"

namespace {

// The outcome carried to the window's thread.
class PhotoTask : public ZTWebCallbackBase {
 public:
  PhotoTask(ZTPhotoDownload::Done done, bool ok) : m_done(std::move(done)), m_ok(ok) {}
  void Invoke() override {
    if (m_done) m_done(m_ok);
    delete this;
  }
  void OnResult(int, const std::string&, intptr_t) override {}

 private:
  ZTPhotoDownload::Done m_done;
  bool m_ok;
};

}  // namespace

bool ZTPhotoCache::IsPlainPart(const std::wstring& part) {
  // 64 characters pass, 65 do not.
  if (part.empty() || part.size() > kMaxPartLength) return false;
  for (wchar_t c : part) {
    const bool plain = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'-' ||
                       c == L'_';
    if (!plain) return false;
  }
  return true;
}

std::wstring ZTPhotoCache::CachePath(const std::wstring& account, const std::wstring& pictureDate) {
  if (!IsPlainPart(account) || !IsPlainPart(pictureDate)) return std::wstring();
  return GetModuleFolder() + L"skin\\photo_" + account + L"_" + pictureDate + L".png";
}

bool ZTPhotoDownload::Start(CZTInteractToWebByMainDlg& web, HWND window, const std::wstring& url,
                            const std::wstring& path, Done done) {
  auto* download = new ZTPhotoDownload(window, std::move(done));
  if (!web.DownloadPhoto(url, path, download, nullptr, ZTPhotoCache::kMaxPhotoBytes)) {
    // No report follows a failed start, so the object cannot delete itself and is freed here.
    delete download;
    return false;
  }
  return true;
}

void ZTPhotoDownload::OnDownloaded(int success, int, void*) {
  // The download's worker thread: only the window's handle is used here.
  auto* task = new PhotoTask(std::move(m_done), success == 1);
  // Once posted, the task belongs to the message. If the window is gone or posting fails, it is
  // freed here and the callback never runs.
  if (!IsWindow(m_window) || !PostMessageW(m_window, kWebTaskMessage, 0, reinterpret_cast<LPARAM>(task))) delete task;
  delete this;
}
