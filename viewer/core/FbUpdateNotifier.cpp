/*
 * Collects frame-buffer and cursor changes from other threads and hands them to the adapter on its
 * own thread. The add and set methods record a change under m_lock and signal m_event; execute
 * runs deliver until a pass finds nothing, then waits. deliver takes the collected state under
 * m_lock, releases it, and only then takes the frame-buffer lock for painting and for the
 * adapter's calls. The two locks are not held together here, so callers can go on adding changes
 * while the adapter is busy.
 */
#include "viewer/core/FbUpdateNotifier.h"

#include <vector>

#include "viewer/core/AutoLock.h"

FbUpdateNotifier::FbUpdateNotifier(FrameBuffer* frameBuffer, LocalMutex* frameBufferLock, LogWriter* logWriter)
    : m_frameBuffer(frameBuffer),
      m_frameBufferLock(frameBufferLock),
      m_logWriter(logWriter),
      m_cursorPainter(frameBuffer, logWriter) {}

// The thread uses the members of this class, so it must have ended before they are destroyed.
// terminate asks it to stop and wait blocks until it has.
FbUpdateNotifier::~FbUpdateNotifier() {
  terminate();
  wait();
}

void FbUpdateNotifier::addRect(const Rect* rect) {
  {
    AutoLock guard(&m_lock);
    m_region.addRect(*rect);
  }
  m_event.notify();
  m_logWriter->logDetail(L"FbUpdateNotifier: added rectangle");
}

void FbUpdateNotifier::addRegion(const Region* region) {
  {
    AutoLock guard(&m_lock);
    m_region.add(*region);
  }
  m_event.notify();
  m_logWriter->logDetail(L"FbUpdateNotifier: added Region");
}

void FbUpdateNotifier::notifyNewSize() {
  {
    AutoLock guard(&m_lock);
    // Rectangles collected before the resize refer to the old size. Those added after this call
    // are kept and delivered in the same pass, after the new size.
    m_region.clear();
    m_isNewSize = true;
  }
  m_event.notify();
  m_logWriter->logDetail(L"FbUpdateNotifier: new size of frame buffer");
}

void FbUpdateNotifier::updatePointerPos(const Point* position, bool wake) {
  m_cursorPainter.updatePointerPos(position);
  {
    AutoLock guard(&m_lock);
    m_isCursorChanged = true;
  }
  // Without a wake the flag stays set until the next pass, whatever causes it.
  if (wake) m_event.notify();
}

void FbUpdateNotifier::setPointerPosQuietly(const Point* position) { updatePointerPos(position, false); }

void FbUpdateNotifier::setNewCursor(const Point* hotSpot, uint16_t width, uint16_t height, const void* pixels,
                                    const void* mask, bool wake) {
  {
    AutoLock fbGuard(m_frameBufferLock);
    m_cursorPainter.setNewCursor(hotSpot, width, height, pixels, mask);
  }
  {
    AutoLock guard(&m_lock);
    m_isCursorChanged = true;
  }
  if (wake) m_event.notify();
}

void FbUpdateNotifier::setIgnoreShapeUpdates(bool ignore) {
  m_logWriter->logDebug(L"Set flag of ignor by cursor update is '%d'", ignore ? 1 : 0);
  m_cursorPainter.setIgnoreShapeUpdates(ignore);
  {
    AutoLock guard(&m_lock);
    m_isCursorChanged = true;
  }
  m_event.notify();
}

// Wakes a thread that sits in waitForEvent, so that it gets to test isTerminating.
void FbUpdateNotifier::onTerminate() { m_event.notify(); }

void FbUpdateNotifier::execute() {
  while (!isTerminating()) {
    // Waits only after an empty pass. A pass that did work is followed at once by another, which
    // picks up what arrived during the adapter's calls.
    if (!deliver()) m_event.waitForEvent();
  }
}

bool FbUpdateNotifier::deliver() {
  Region region;
  bool isNewSize, isCursorChanged;
  {
    // Flags and region are copied and cleared under one lock, so a change added later belongs
    // wholly to the next pass and none is lost between copy and clear.
    AutoLock guard(&m_lock);
    isNewSize = m_isNewSize;
    isCursorChanged = m_isCursorChanged;
    m_isNewSize = false;
    m_isCursorChanged = false;
    region = m_region;
    m_region.clear();
  }
  bool worked = false;
  if (isNewSize) {
    worked = true;
    m_logWriter->logDetail(L"FbUpdateNotifier (event): new size of frame buffer");
    AutoLock fbGuard(m_frameBufferLock);
    try {
      if (m_adapter) {
        m_adapter->frameBufferResized(m_frameBuffer);
        Rect all = m_frameBuffer->getRect();
        m_adapter->frameBufferUpdated(m_frameBuffer, &all);
      }
    } catch (...) {
      m_logWriter->logInfo(L"FbUpdateNotifier (event): error in set new size");
    }
  }
  // A cursor change alone is enough for a pass, even with an empty region.
  if (!region.isEmpty() || isCursorChanged) {
    worked = true;
    AutoLock fbGuard(m_frameBufferLock);
    Rect painted = m_cursorPainter.paint();
    region.addRect(painted);
    // The place where the cursor was last shown must be sent again, or its image would stay in the
    // window. When the cursor moves from (10,10) to (50,50), the first area now shows the plain
    // picture and the second the cursor.
    region.addRect(m_previousCursorRect);
    std::vector<Rect> rects;
    region.getRectVector(&rects);
    m_logWriter->logDetail(L"FbUpdateNotifier (event): %u updates", static_cast<unsigned>(rects.size()));
    try {
      if (m_adapter) {
        for (const Rect& r : rects) m_adapter->frameBufferUpdated(m_frameBuffer, &r);
      }
    } catch (...) {
      m_logWriter->logInfo(L"FbUpdateNotifier (event): error in update");
    }
    // Stands after the catch, so the cursor is taken out of the buffer even when the adapter
    // throws, and still under the frame-buffer lock. The returned area is kept for the next pass.
    m_previousCursorRect = m_cursorPainter.erase();
  }
  return worked;
}
