// The application object as the hub sees it: the host of the embedded remote viewer. Called on
// the main thread.
#pragma once

#include <string>

#include "windows.h"

class CZTJingleSocketByVnc;

class CZTContainerCallback {
 public:
  virtual ~CZTContainerCallback() = default;
  virtual bool PreTranslateMessage(MSG* msg) = 0;
  virtual void OpenViewer(CZTJingleSocketByVnc* stream, const std::wstring& sessionText, bool runsAsService,
                          bool isMobile, const std::wstring& title) = 0;
  virtual void OnRemoteViewClosed(CZTJingleSocketByVnc* stream) = 0;
  virtual void CloseViewers(CZTJingleSocketByVnc* stream) = 0;
  virtual void PlayRecording(const std::wstring& path) = 0;
  virtual void RaiseViewer(const std::string& peer) = 0;
  virtual HWND FindViewer(const std::string& peer) = 0;
  virtual void CloseAllPlaybackViewers() = 0;
};

// The hub as the embedded viewer reaches it through the application object.
class CZTContainerInterface {
 public:
  virtual ~CZTContainerInterface() = default;
  // Any thread: the hub starts its exit on the main thread.
  virtual void CloseFromOuter() = 0;
  virtual void ReopenRemoteView(const std::string& peer, uint16_t index) = 0;
  virtual void SendViewerCommand(const std::string& peer, uint16_t index, const std::wstring& command,
                                 const std::wstring& argument) = 0;
};
