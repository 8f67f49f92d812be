/*
 * Holds the cursor's pixels, its bitmask and a backup of what lies beneath it. paint saves the
 * covered pixels and then overlays the cursor; erase copies the backup to the same place. The two
 * calls form a pair, and setNewCursor must not come between them, because it resizes the backup
 * and changes the hot spot from which erase computes the place. The painter's own lock guards this
 * state in each operation.
 */
#include "viewer/core/CursorPainter.h"

#include <cstring>

#include "viewer/core/AutoLock.h"

CursorPainter::CursorPainter(FrameBuffer* frameBuffer, LogWriter* logWriter)
    : m_frameBuffer(frameBuffer), m_logWriter(logWriter) {}

CursorPainter::~CursorPainter() = default;

void CursorPainter::setNewCursor(const Point* hotSpot, uint16_t width, uint16_t height, const void* pixels,
                                 const void* mask) {
  AutoLock guard(&m_lock);
  m_logWriter->logDebug(L"Cursor hot-spot is (%d, %d)", hotSpot->x, hotSpot->y);
  m_logWriter->logDebug(L"Cursor size is (%d, %d)", int(width), int(height));
  m_hotSpot = *hotSpot;
  Dimension size(width, height);
  // The pixels are copied without conversion, so cursor and backup take the format the primary has
  // at this moment.
  PixelFormat format = m_frameBuffer->getPixelFormat();
  bool ok = m_cursor.setProperties(&size, &format) && m_backup.setProperties(&size, &format);
  if (!ok) {
    // Too large to hold: no cursor rather than a cursor without pixels.
    Dimension none;
    m_cursor.setProperties(&none, &format);
    m_backup.setProperties(&none, &format);
    m_mask.clear();
    return;
  }
  // Each mask row is rounded up to whole bytes: a cursor 17 wide and 2 high needs 3 x 2 = 6 bytes.
  m_mask.assign(size_t(height) * ((size_t(width) + 7) / 8), 0);
  size_t pixelBytes = size_t(width) * height * m_cursor.getBytesPerPixel();
  // For a cursor of zero width or height, neither pixels nor mask is read, and paint then draws
  // nothing.
  if (pixelBytes != 0) {
    m_logWriter->logDebug(L"Set image of cursor...");
    std::memcpy(m_cursor.getBuffer(), pixels, pixelBytes);
    m_logWriter->logDebug(L"Set bitmask of cursor...");
    std::memcpy(m_mask.data(), mask, m_mask.size());
  }
}

void CursorPainter::updatePointerPos(const Point* position) {
  AutoLock guard(&m_lock);
  m_position = *position;
  // Until the first position arrives the cursor stays hidden.
  m_isVisible = true;
}

void CursorPainter::setIgnoreShapeUpdates(bool ignore) {
  AutoLock guard(&m_lock);
  // Only paint looks at this flag. New shapes are still stored meanwhile, so the latest one
  // appears once the flag is cleared.
  m_ignoreShape = ignore;
}

Rect CursorPainter::paint() {
  AutoLock guard(&m_lock);
  // The position is frozen for erase, since updatePointerPos may move the pointer while the cursor
  // is painted.
  m_paintedAt = m_position;
  if (m_isPainted) m_logWriter->logError(L"Error in CursorPainter: painting double copy of cursor.");
  if (m_ignoreShape || !m_isVisible || m_cursor.getDimension().isEmpty()) return Rect();
  m_logWriter->logDebug(L"Painting cursor...");
  Dimension size = m_cursor.getDimension();
  Rect place = Rect::fromSize(m_paintedAt.x - m_hotSpot.x, m_paintedAt.y - m_hotSpot.y, size.width, size.height);
  // The backup holds the primary's pixels under the cursor at the same offsets as the cursor.
  Rect all = m_backup.getRect();
  m_backup.copyRectFrom(&all, m_frameBuffer, place.left, place.top);
  m_frameBuffer->overlay(&place, &m_cursor, 0, 0, m_mask.data());
  // With the pointer at (3, 5), hot spot (5, 5) and a 16 x 16 cursor, place starts at (-2, 0) and
  // the clipped rectangle at (0, 0).
  m_backupRect = place.intersection(m_frameBuffer->getRect());
  m_isPainted = true;
  return m_backupRect;
}

Rect CursorPainter::erase() {
  AutoLock guard(&m_lock);
  if (!m_isPainted) return Rect();
  // Clearing the flag makes a second erase return an empty rectangle instead of restoring old
  // pixels.
  m_isPainted = false;
  Dimension size = m_backup.getDimension();
  Rect place = Rect::fromSize(m_paintedAt.x - m_hotSpot.x, m_paintedAt.y - m_hotSpot.y, size.width, size.height);
  m_logWriter->logInfo(L"Cursor rect: (%d, %d), (%d, %d)", place.left, place.top, place.right, place.bottom);
  if (place.isEmpty()) return Rect();
  m_logWriter->logDebug(L"Erasing cursor...");
  m_frameBuffer->copyRectFrom(&place, &m_backup, 0, 0);
  return m_backupRect;
}
