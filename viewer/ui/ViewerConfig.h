// The viewer-wide settings of section "Vnc" and the viewer's log. Read from the engine's threads
// and written from the main thread, under the object's lock.
#pragma once
#include <memory>

#include "viewer/core/FileLogger.h"
#include "viewer/core/LocalMutex.h"
#include "viewer/core/RegistryKey.h"
#include "viewer/ui/ConnectionHistory.h"
#include "viewer/ui/SettingsManager.h"
#include "viewer/ui/Singleton.h"

class ViewerConfig : public Singleton<ViewerConfig> {
 public:
  static constexpr int kDefaultListenPort = 5500;
  static constexpr int kDefaultHistoryLimit = 32;
  static constexpr int kMaxHistoryLimit = 1024;
  static constexpr int kMaxLogLevel = 9;

  ViewerConfig();
  ~ViewerConfig() override;

  // True only when all five keys were read; a missing key leaves its field as it was.
  bool loadFromStorage(SettingsManager* storage);
  bool saveToStorage(SettingsManager* storage) const;

  void setListenPort(int port);
  int getListenPort() const;
  // Clamped to 0 ... 9 and given to the logger when there is one.
  void setLogLevel(int level);
  int getLogLevel() const;
  void setHistoryLimit(int limit);
  int getHistoryLimit() const;
  void showToolbar(bool show);
  bool isToolbarShown() const;
  void promptOnFullscreen(bool prompt);
  bool isPromptOnFullscreenEnabled() const;

  void getLogFolder(StringStorage* folder) const;
  // Creates the log in "<program folder>\log" (or "log"), replacing an earlier one.
  Logger* initLog();
  ConnectionHistory* getConnectionHistory() { return &m_history; }

 private:
  int m_listenPort = kDefaultListenPort;
  int m_logLevel = 0;
  int m_historyLimit = kDefaultHistoryLimit;
  bool m_noToolbar = true;
  bool m_promptOnFullscreen = false;
  StringStorage m_logFolder;
  StringStorage m_logName;
  std::unique_ptr<FileLogger> m_logger;
  RegistryKey m_registryKey;
  ConnectionHistory m_history;
  mutable LocalMutex m_lock;
};
