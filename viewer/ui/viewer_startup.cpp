#include "viewer/ui/viewer_startup.h"

#include "viewer/ui/ViewerConfig.h"
#include "viewer/ui/ViewerSettingsManager.h"

Logger* StartViewerSettings() {
  static ViewerConfig* config = nullptr;
  static Logger* const logger = [] {
    ViewerSettingsManager::initInstance();
    config = new ViewerConfig();
    // A missing key keeps its default: a config.ini without a "Vnc" section is the usual case.
    config->loadFromStorage(ViewerSettingsManager::getInstance());
    return config->initLog();
  }();
  return logger;
}
