// The connection options of one viewer (dialog resource 136): encodings and colours, restrictions,
// display, mouse and cursors, sharing. Edits the options it is given; ends with 1 on OK (the
// options written) and 0 on Cancel (nothing changed).
#pragma once
#include "viewer/core/BaseDialog.h"
#include "viewer/core/Controls.h"
#include "viewer/ui/ConnectionConfig.h"

class OptionsDialog : public BaseDialog {
 public:
  static constexpr WORD kResourceId = 136;
  enum : int {
    kEncoding = 1049, k8Bit = 1050, kCustomCompression = 1051, kCompressionLevel = 1052, kCompressionText = 1053,
    kCompressionFast = 1054, kCompressionBest = 1055, kAllowJpeg = 1056, kJpegQuality = 1057, kJpegPoor = 1058,
    kJpegBest = 1059, kCopyRect = 1060, kScale = 1061, kFullScreen = 1062, kDeiconify = 1063, kSwapMouse = 1065,
    kTrackCursor = 1066, kServerCursor = 1067, kNoRemoteCursor = 1068, kShared = 1069, kViewOnly = 1070,
    kNoClipboard = 1071, kNormalDot = 1072, kSmallDot = 1073, kArrow = 1074, kNoLocalCursor = 1075,
    kJpegText = 1076, kCompressionLabel = 1077, kJpegLabel = 1078
  };

  OptionsDialog();
  void setConnectionConfig(ConnectionConfig* config) { m_config = config; }
  // A running connection cannot change its sharing.
  void setConnected(bool connected) { m_connected = connected; }

  // The scale box's text as it is kept when the box loses the focus: a whole number limited to
  // 1 .. 400, "Auto", or else "100".
  static StringStorage correctedScaleText(const wchar_t* text);

 protected:
  INT_PTR onInitDialog() override;
  INT_PTR onCommand(UINT controlId, UINT notificationCode) override;
  void onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void enableGroup(const int* ids, size_t count, bool enabled);
  void onEncodingChanged();
  void onColourChanged();
  void updateCompressionGroup();
  void updateJpegGroup();
  void onOk();
  int selectedEncoding();

  ConnectionConfig* m_config = nullptr;
  bool m_connected = false;
  ComboBox m_encoding;
  ComboBox m_scale;
  Trackbar m_compression;
  Trackbar m_quality;
  CheckBox m_customCompression;
  CheckBox m_allowJpeg;
  CheckBox m_8bit;
  CheckBox m_viewOnly;
};
