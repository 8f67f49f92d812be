// What the remote file manager asks of its owner, the support chat window, which puts each
// request on the session's chat stream. Every path is a whole path.
#pragma once

#include <string>

class CZTNoVNCTransFileDlgCallback {
 public:
  virtual ~CZTNoVNCTransFileDlgCallback() = default;
  virtual void listDir(const std::wstring& path) = 0;
  virtual void rename(const std::wstring& oldPath, const std::wstring& newPath) = 0;
  virtual void makeDir(const std::wstring& path) = 0;
  virtual void deleteFile(const std::wstring& path) = 0;
  virtual void uploadFile(const std::wstring& localPath) = 0;
  virtual void downloadFile(const std::wstring& remotePath) = 0;
  virtual void setReceivePath(const std::wstring& remotePath) = 0;
  virtual void setLog(bool on) = 0;
  virtual void restart() = 0;
  // The window is gone.
  virtual void onFileManagerClosed() = 0;
};
