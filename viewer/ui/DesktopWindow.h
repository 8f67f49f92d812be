// The child of the viewer frame that shows the remote desktop and takes the agent's input for
// it. It keeps its own copy of the remote picture in a DIB section, drawn scaled (or fitted to
// the window) with black margins; mouse messages become RFB pointer events and key messages X
// keysyms, both sent through the session's engine. The engine's update notifier copies into the
// picture under the frame-buffer lock; everything else runs on the window's thread.
#pragma once
#include <memory>

#include "viewer/core/DibFrameBuffer.h"
#include "viewer/core/LocalMutex.h"
#include "viewer/core/LogWriter.h"
#include "viewer/core/PaintWindow.h"
#include "viewer/core/RemoteViewerCore.h"
#include "viewer/core/ScaleManager.h"
#include "viewer/core/ScrollBar.h"
#include "viewer/core/WinClipboard.h"
#include "viewer/ui/ConnectionConfig.h"
#include "viewer/ui/RfbKeySym.h"

class DesktopWindow : public PaintWindow, public RfbKeySymListener {
 public:
  DesktopWindow(LogWriter* logWriter, ConnectionConfig* conConf);
  ~DesktopWindow() override;

  void setViewerCore(RemoteViewerCore* viewerCore) { m_viewerCore = viewerCore; }

  // For the engine's frameBufferUpdated and frameBufferResized (update-notifier thread).
  void updateFramebuffer(const FrameBuffer* framebuffer, const Rect* rect);
  void setNewFramebuffer(const FrameBuffer* framebuffer);
  // Percent, or -1 to fit the picture to the window.
  void setScale(int scale);
  void getFrameBufferGeometry(int* width, int* height, int* bitsPerPixel);
  Rect getScaledSize();
  // For the engine's cutTextReceived (protocol thread).
  void setServerClipboard(const StringStorage* text);

  void sendCtrlAltDel() { m_rfbKeySym->sendCtrlAltDel(); }
  void sendVirtualKey(unsigned char virtualKey, bool down) { m_rfbKeySym->sendVirtualKey(virtualKey, down); }

  void onRfbKeySymEvent(uint32_t keySym, bool down) override;

 protected:
  bool windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool onMouse(unsigned char buttons, unsigned short wheelSteps, POINT position) override;
  void onPaint(DeviceContext* dc, PAINTSTRUCT* paintStruct) override;

 private:
  void readClientRect();
  void repaint(const Rect* rect);
  void fillMargins(DeviceContext* dc, const Rect& picture);
  void onClipboardChanged();
  // Under the frame-buffer lock: shows, hides and sizes the scroll bars for the scaled picture.
  void calculateScrollBars(bool forced);
  void onScroll(int bar, WPARAM wParam);

  LogWriter* m_log;
  std::unique_ptr<RfbKeySym> m_rfbKeySym;
  Rect m_clientArea;
  ScaleManager m_scaleManager;
  int m_scale = 100;
  int m_fbWidth = 0;
  int m_fbHeight = 0;
  HBRUSH m_brush;
  LocalMutex m_bufferLock;
  DibFrameBuffer m_framebuffer;
  std::unique_ptr<WinClipboard> m_clipboard;
  StringStorage m_strClipboard;
  RemoteViewerCore* m_viewerCore = nullptr;
  ConnectionConfig* m_conConf;
  ScrollBar m_scrollBar;
  bool m_showVert = false;
  bool m_showHorz = false;
  bool m_sizeIsChanged = false;
  bool m_isNewSize = false;
};
