// The viewer's own settings stores, in "config.ini" beside the program: section "Vnc" for the
// viewer-wide settings (one per process) and a named section for connection options.
#pragma once
#include "viewer/ui/IniFileSettingsManager.h"

// "<program folder>\config.ini", or the relative "config.ini" when the folder is unknown.
StringStorage viewerConfigFilePath();

class ViewerSettingsManager : public IniFileSettingsManager {
 public:
  // Creates the process-wide store, replacing an earlier one.
  static void initInstance();
  // Throws Exception "Instance of viewer settings manager is 0" before initInstance.
  static SettingsManager* getInstance();
  // Drops the process-wide store (program end, tests).
  static void freeInstance();

 private:
  ViewerSettingsManager();
};

class ConnectionConfigSM : public IniFileSettingsManager {
 public:
  // section is "Vnc_Remote" for remote-view sessions or "Vnc_Listen" for the listening mode.
  explicit ConnectionConfigSM(const wchar_t* section);
};
