/*
 * Holds a viewer connection's settings in one Fields struct behind one lock, so threads can read
 * and change them while the session runs. Accessors lock for a single field, while snapshot copies
 * the whole struct and serves both copy operations. Loading and saving map the fields to named
 * values in a SettingsManager and hold the lock throughout, so other threads never see a
 * half-loaded set.
 */
#include "viewer/ui/ConnectionConfig.h"

#include "viewer/core/AutoLock.h"

namespace {

// Euclid's algorithm: gcd(150, 100) goes to (100, 50), then (50, 0), and returns 50. Two positive
// inputs give at least 1, so setScale can divide by the result.
int gcd(int a, int b) {
  while (b != 0) {
    int r = a % b;
    a = b;
    b = r;
  }
  return a;
}

}  // namespace

ConnectionConfig::ConnectionConfig() {}

// Copies only the fields; the new object has a lock of its own.
ConnectionConfig::ConnectionConfig(const ConnectionConfig& other) : m_fields(other.snapshot()) {}

ConnectionConfig& ConnectionConfig::operator=(const ConnectionConfig& other) {
  if (this == &other) return *this;
  // The other object's lock is released again before this one's is taken. Holding both could
  // deadlock two threads that assign a = b and b = a at the same time.
  Fields copy = other.snapshot();
  AutoLock l(&m_lock);
  m_fields = copy;
  return *this;
}

ConnectionConfig::~ConnectionConfig() {}

// The returned copy is made before the lock is released, so its fields belong together.
ConnectionConfig::Fields ConnectionConfig::snapshot() const {
  AutoLock l(&m_lock);
  return m_fields;
}

// Returns true only if each value was read. &= does not stop at a failure as && would, so one
// missing value does not keep the later ones from loading.
bool ConnectionConfig::loadFromStorage(SettingsManager* storage) {
  AutoLock l(&m_lock);
  Fields& f = m_fields;
  bool all = true;
  // "copyrect" is read after "use_encoding_1" so that it wins when both are there; the same for
  // "local_cursor_shape" over "localcursor".
  all &= storage->getBoolean(L"use_encoding_1", &f.copyRect);
  all &= storage->getBoolean(L"copyrect", &f.copyRect);
  all &= storage->getBoolean(L"viewonly", &f.viewOnly);
  all &= storage->getBoolean(L"fullscreen", &f.fullscreen);
  all &= storage->getBoolean(L"8bit", &f.use8BitColor);
  all &= storage->getBoolean(L"shared", &f.shared);
  all &= storage->getBoolean(L"belldeiconify", &f.deiconifyOnBell);
  // Stored with the opposite meaning, so it is read into a local first; if it is missing, the
  // clipboard field keeps its value.
  bool disableClipboard = false;
  if (storage->getBoolean(L"disableclipboard", &disableClipboard)) {
    f.clipboard = !disableClipboard;
  } else {
    all = false;
  }
  all &= storage->getBoolean(L"swapmouse", &f.swapMouse);
  all &= storage->getBoolean(L"fitwindow", &f.fitWindow);
  all &= storage->getBoolean(L"cursorshape", &f.requestShapeUpdates);
  all &= storage->getBoolean(L"noremotecursor", &f.ignoreShapeUpdates);
  all &= storage->getByte(L"preferred_encoding", &f.preferredEncoding);
  all &= storage->getInt(L"compresslevel", &f.compressionLevel);
  all &= storage->getInt(L"quality", &f.jpegQuality);
  all &= storage->getInt(L"localcursor", &f.localCursorShape);
  all &= storage->getInt(L"scale_den", &f.scaleDenominator);
  all &= storage->getInt(L"scale_num", &f.scaleNumerator);
  all &= storage->getInt(L"local_cursor_shape", &f.localCursorShape);
  return all;
}

// Writes the old and the new name of the copy-rect and cursor settings with the same value, so
// loadFromStorage gets one result whichever it reads last. Returns false if any write failed,
// after trying them all.
bool ConnectionConfig::saveToStorage(SettingsManager* storage) const {
  AutoLock l(&m_lock);
  const Fields& f = m_fields;
  bool all = true;
  all &= storage->setBoolean(L"use_encoding_1", f.copyRect);
  all &= storage->setBoolean(L"copyrect", f.copyRect);
  all &= storage->setBoolean(L"viewonly", f.viewOnly);
  all &= storage->setBoolean(L"fullscreen", f.fullscreen);
  all &= storage->setBoolean(L"8bit", f.use8BitColor);
  all &= storage->setBoolean(L"shared", f.shared);
  all &= storage->setBoolean(L"belldeiconify", f.deiconifyOnBell);
  all &= storage->setBoolean(L"disableclipboard", !f.clipboard);
  all &= storage->setBoolean(L"swapmouse", f.swapMouse);
  all &= storage->setBoolean(L"fitwindow", f.fitWindow);
  all &= storage->setBoolean(L"cursorshape", f.requestShapeUpdates);
  all &= storage->setBoolean(L"noremotecursor", f.ignoreShapeUpdates);
  all &= storage->setByte(L"preferred_encoding", f.preferredEncoding);
  all &= storage->setInt(L"compresslevel", f.compressionLevel);
  all &= storage->setInt(L"quality", f.jpegQuality);
  all &= storage->setInt(L"localcursor", f.localCursorShape);
  all &= storage->setInt(L"scale_den", f.scaleDenominator);
  all &= storage->setInt(L"scale_num", f.scaleNumerator);
  all &= storage->setInt(L"local_cursor_shape", f.localCursorShape);
  return all;
}

// Keeps the scale a positive fraction in lowest terms, at most 400 percent: 150/100 becomes 3/2,
// 500/100 becomes 4/1, and a zero or negative part gives 1/1.
void ConnectionConfig::setScale(int numerator, int denominator) {
  if (numerator <= 0 || denominator <= 0) {
    numerator = 1;
    // Calculated in double so that a large numerator times 100 cannot overflow an int. Exactly 400
    // percent passes on to the reduction, where 8/2 becomes 4/1 as well.
    denominator = 1;
  } else if (static_cast<double>(numerator) * 100.0 / denominator > 400.0) {
    numerator = 4;
    denominator = 1;
  } else {
    int divisor = gcd(numerator, denominator);
    numerator /= divisor;
    denominator /= divisor;
  }
  // Both parts are stored under one lock, so a snapshot never mixes an old numerator with a new
  // denominator.
  AutoLock l(&m_lock);
  m_fields.scaleNumerator = numerator;
  m_fields.scaleDenominator = denominator;
}

// Generates a setter and getter pair that locks for one field and passes it by value. The setter
// stores what it is given, without a range check.
#define LOCKED_FIELD(setter, getter, type, field) \
  void ConnectionConfig::setter(type value) {     \
    AutoLock l(&m_lock);                          \
    m_fields.field = value;                       \
  }                                               \
  type ConnectionConfig::getter() const {         \
    AutoLock l(&m_lock);                          \
    return m_fields.field;                        \
  }

// Names and types here must match the class declaration. Method and field names can differ:
// setJpegCompressionLevel writes jpegQuality, which is stored as "quality".
LOCKED_FIELD(allowCopyRect, isCopyRectAllowed, bool, copyRect)
LOCKED_FIELD(setPreferredEncoding, getPreferredEncoding, char, preferredEncoding)
LOCKED_FIELD(set8BitColor, isUsing8BitColor, bool, use8BitColor)
LOCKED_FIELD(setCustomCompressionLevel, getCompressionLevel, int, compressionLevel)
LOCKED_FIELD(setJpegCompressionLevel, getJpegCompressionLevel, int, jpegQuality)
LOCKED_FIELD(setViewOnly, isViewOnly, bool, viewOnly)
LOCKED_FIELD(enableClipboard, isClipboardEnabled, bool, clipboard)
LOCKED_FIELD(enableFullscreen, isFullscreenEnabled, bool, fullscreen)
LOCKED_FIELD(deiconifyOnRemoteBell, isDeiconifyOnRemoteBellEnabled, bool, deiconifyOnBell)
LOCKED_FIELD(swapMouse, isMouseSwapEnabled, bool, swapMouse)
LOCKED_FIELD(setSharedFlag, getSharedFlag, bool, shared)
LOCKED_FIELD(fitWindow, isFitWindowEnabled, bool, fitWindow)
LOCKED_FIELD(requestShapeUpdates, isRequestingShapeUpdates, bool, requestShapeUpdates)
LOCKED_FIELD(ignoreShapeUpdates, isIgnoringShapeUpdates, bool, ignoreShapeUpdates)
LOCKED_FIELD(setLocalCursorShape, getLocalCursorShape, int, localCursorShape)

#undef LOCKED_FIELD

int ConnectionConfig::getScaleNumerator() const {
  // Each scale getter locks on its own, so setScale may run between two calls; a matching pair
  // comes from snapshot.
  AutoLock l(&m_lock);
  return m_fields.scaleNumerator;
}

int ConnectionConfig::getScaleDenominator() const {
  AutoLock l(&m_lock);
  return m_fields.scaleDenominator;
}
