// The browsers of the host: one WebKit view per browser id, each in an offscreen window, shown
// through a child window of the agentdesk window that the id names. Everything runs on the
// program's one thread, which runs both the GTK loop and the Win32 queue.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "windows.h"

namespace vistamere {

class BrowserHost {
 public:
  BrowserHost();
  ~BrowserHost();
  BrowserHost(const BrowserHost&) = delete;
  BrowserHost& operator=(const BrowserHost&) = delete;

  void LoadUrl(HWND id, const std::wstring& url);
  void RunScript(HWND id, const std::wstring& script);
  void Reload(HWND id);
  void Close(HWND id);
  void CloseAll();
  // WM_SIZE and WM_SHOWWINDOW of a browser window (the wrapper moves and shows them).
  void OnBrowserWindowChanged(HWND browserWindow);
  // A click released at a point of a browser window: the element of the page there is clicked.
  void OnBrowserClick(HWND browserWindow, int x, int y);
  // Takes new pictures of the shown pages (called on a timer: pages change by themselves).
  void RefreshPictures();
  size_t Count() const { return m_views.size(); }

  struct View;
  using Views = std::map<HWND, std::unique_ptr<View>>;

 private:
  View* Find(HWND id);
  View* Create(HWND id);

  Views m_views;
  uint64_t m_nextGeneration = 1;
};

// The class of the browser windows, registered by the program before the first view.
extern const wchar_t* const kBrowserWindowClassName;

// The wrapper window, looked up again when the one known is gone; null when there is none.
HWND WrapperWindow();
void Report(UINT message, HWND id, LPARAM lParam);
void Log(const std::string& text);

}  // namespace vistamere
