// The options of one connection. The engine's threads read them while the main thread changes
// them, so every field is read and written under the object's own lock.
#pragma once
#include "viewer/core/LocalMutex.h"
#include "viewer/ui/SettingsManager.h"

class ConnectionConfig {
 public:
  static constexpr char kTightEncoding = 7;

  ConnectionConfig();
  ConnectionConfig(const ConnectionConfig& other);
  ConnectionConfig& operator=(const ConnectionConfig& other);
  virtual ~ConnectionConfig();

  // Reads the nineteen option keys; a missing key leaves its field as it was. True only when
  // every key was read.
  bool loadFromStorage(SettingsManager* storage);
  // Writes them all; true only when every write succeeded.
  bool saveToStorage(SettingsManager* storage) const;

  void allowCopyRect(bool allow);
  bool isCopyRectAllowed() const;
  void setPreferredEncoding(char encoding);
  char getPreferredEncoding() const;
  void set8BitColor(bool on);
  bool isUsing8BitColor() const;
  // -1 means "not set".
  void setCustomCompressionLevel(int level);
  int getCompressionLevel() const;
  void setJpegCompressionLevel(int level);
  int getJpegCompressionLevel() const;
  void setViewOnly(bool on);
  bool isViewOnly() const;
  void enableClipboard(bool on);
  bool isClipboardEnabled() const;
  void enableFullscreen(bool on);
  bool isFullscreenEnabled() const;
  void deiconifyOnRemoteBell(bool on);
  bool isDeiconifyOnRemoteBellEnabled() const;
  // A part not above 0 gives 1/1, a scale above 400 % gives 4/1; else the pair is reduced.
  void setScale(int numerator, int denominator);
  int getScaleNumerator() const;
  int getScaleDenominator() const;
  void swapMouse(bool on);
  bool isMouseSwapEnabled() const;
  void setSharedFlag(bool on);
  bool getSharedFlag() const;
  void fitWindow(bool on);
  bool isFitWindowEnabled() const;
  void requestShapeUpdates(bool on);
  bool isRequestingShapeUpdates() const;
  void ignoreShapeUpdates(bool on);
  bool isIgnoringShapeUpdates() const;
  void setLocalCursorShape(int shape);
  int getLocalCursorShape() const;

 private:
  struct Fields {
    bool copyRect = true;
    char preferredEncoding = kTightEncoding;
    bool use8BitColor = true;
    int compressionLevel = -1;
    int jpegQuality = 6;
    bool viewOnly = false;
    bool clipboard = true;
    bool fullscreen = false;
    bool deiconifyOnBell = false;
    int scaleNumerator = 1;
    int scaleDenominator = 1;
    bool swapMouse = false;
    bool shared = true;
    bool fitWindow = true;
    bool requestShapeUpdates = true;
    bool ignoreShapeUpdates = false;
    int localCursorShape = 1;
  };

  Fields snapshot() const;

  mutable LocalMutex m_lock;
  Fields m_fields;
};
