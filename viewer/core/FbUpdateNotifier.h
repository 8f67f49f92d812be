// The thread that tells the window which areas of the primary frame buffer changed. The protocol
// thread only adds rectangles and signals; many changes that arrive while the window is busy are
// merged into one region and delivered in one pass, with the cursor painted in for the moment of
// the window's calls (frame-buffer lock held, on this thread).
#pragma once

#include "viewer/core/CoreEventsAdapter.h"
#include "viewer/core/CursorPainter.h"
#include "viewer/core/FrameBuffer.h"
#include "viewer/core/LocalMutex.h"
#include "viewer/core/LogWriter.h"
#include "viewer/core/Point.h"
#include "viewer/core/Rect.h"
#include "viewer/core/Region.h"
#include "viewer/core/Thread.h"
#include "viewer/core/WindowsEvent.h"

class FbUpdateNotifier : public Thread {
 public:
  FbUpdateNotifier(FrameBuffer* frameBuffer, LocalMutex* frameBufferLock, LogWriter* logWriter);
  ~FbUpdateNotifier() override;

  // Set before the thread is resumed.
  void setAdapter(CoreEventsAdapter* adapter) { m_adapter = adapter; }

  void addRect(const Rect* rect);
  void addRegion(const Region* region);
  // Changes collected so far are dropped: the whole buffer is delivered after the new size.
  void notifyNewSize();
  void updatePointerPos(const Point* position, bool wake = true);
  // Called with the frame-buffer lock free; takes it.
  void setNewCursor(const Point* hotSpot, uint16_t width, uint16_t height, const void* pixels, const void* mask,
                    bool wake = true);
  // From the window's thread.
  void setIgnoreShapeUpdates(bool ignore);
  // The engine's own pointer events: shown with the next signal.
  void setPointerPosQuietly(const Point* position);

 protected:
  void execute() override;
  void onTerminate() override;

 private:
  // One pass; false when there was nothing to do.
  bool deliver();

  FrameBuffer* m_frameBuffer;
  LocalMutex* m_frameBufferLock;
  LogWriter* m_logWriter;
  CoreEventsAdapter* m_adapter = nullptr;
  LocalMutex m_lock;
  WindowsEvent m_event;
  Region m_region;
  bool m_isNewSize = false;
  bool m_isCursorChanged = false;
  Rect m_previousCursorRect;
  CursorPainter m_cursorPainter;
};
