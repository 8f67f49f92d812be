// Draws the remote pointer into the primary frame buffer for the moment the window copies it,
// and takes it out again, so that the frame buffer itself never keeps the cursor. paint, erase
// and setNewCursor are called with the frame-buffer lock held; lock order: frame buffer, painter.
#pragma once

#include <cstdint>
#include <vector>

#include "viewer/core/FrameBuffer.h"
#include "viewer/core/LocalMutex.h"
#include "viewer/core/LogWriter.h"
#include "viewer/core/Point.h"
#include "viewer/core/Rect.h"

class CursorPainter {
 public:
  CursorPainter(FrameBuffer* frameBuffer, LogWriter* logWriter);
  virtual ~CursorPainter();

  // pixels: width x height pixels in the primary's format; mask: height x ((width + 7) / 8)
  // bytes. A size the frame buffers cannot hold leaves no cursor.
  void setNewCursor(const Point* hotSpot, uint16_t width, uint16_t height, const void* pixels, const void* mask);
  void updatePointerPos(const Point* position);
  void setIgnoreShapeUpdates(bool ignore);

  // The rectangle painted, or an empty one.
  Rect paint();
  // The rectangle restored, or an empty one.
  Rect erase();

 private:
  FrameBuffer* m_frameBuffer;
  LogWriter* m_logWriter;
  LocalMutex m_lock;
  FrameBuffer m_cursor;
  std::vector<uint8_t> m_mask;
  FrameBuffer m_backup;
  Point m_hotSpot;
  Point m_position;
  Point m_paintedAt;
  Rect m_backupRect;  // where the backup came from, clipped to the primary
  bool m_isPainted = false;
  bool m_isVisible = false;
  bool m_ignoreShape = false;
};
