/*
 * Holds the viewer-wide settings in memory, moves them to and from a settings store, and owns the
 * log and the connection history. The getters and setters take the one lock, so a value can be
 * read on one thread while another changes it. The log level and history limit are clamped and
 * also passed on to the logger and the history. Loading before initLog means the log starts at the
 * stored level; a later change reaches the running logger through setLogLevel.
 */
#include "viewer/ui/ViewerConfig.h"

#include <algorithm>

#include "foundation/file_helpers.h"
#include "viewer/core/AutoLock.h"

// The history keeps the address of the registry key, which is declared before it and so is built
// earlier and destroyed later.
ViewerConfig::ViewerConfig() : m_history(&m_registryKey, kDefaultHistoryLimit) {}

ViewerConfig::~ViewerConfig() {}

bool ViewerConfig::loadFromStorage(SettingsManager* storage) {
  bool all = true;
  int logLevel = 0;
  if (storage->getInt(L"LogLevel", &logLevel)) {
    // setLogLevel takes the lock itself, so it is called before this method takes it.
    setLogLevel(logLevel);
  } else {
    all = false;
  }
  AutoLock l(&m_lock);
  // The &= operator does not stop at a failure, so the remaining keys are read even after one is
  // missing.
  all &= storage->getInt(L"ListenPort", &m_listenPort);
  all &= storage->getInt(L"HistoryLimit", &m_historyLimit);
  // Clamping comes before the cast below, where a negative number would turn into a huge size. A
  // stored 5000 becomes 1024 and -5 becomes 0.
  m_historyLimit = std::clamp(m_historyLimit, 0, kMaxHistoryLimit);
  m_history.setLimit(static_cast<size_t>(m_historyLimit));
  all &= storage->getBoolean(L"NoToolbar", &m_noToolbar);
  bool skipPrompt = false;
  if (storage->getBoolean(L"SkipFullScreenPrompt", &skipPrompt)) {
    // The stored key means the opposite of the field, so it is inverted here and again in
    // saveToStorage.
    m_promptOnFullscreen = !skipPrompt;
  } else {
    all = false;
  }
  return all;
}

bool ViewerConfig::saveToStorage(SettingsManager* storage) const {
  AutoLock l(&m_lock);
  bool all = true;
  all &= storage->setInt(L"LogLevel", m_logLevel);
  all &= storage->setInt(L"ListenPort", m_listenPort);
  all &= storage->setInt(L"HistoryLimit", m_historyLimit);
  all &= storage->setBoolean(L"NoToolbar", m_noToolbar);
  all &= storage->setBoolean(L"SkipFullScreenPrompt", !m_promptOnFullscreen);
  return all;
}

void ViewerConfig::setListenPort(int port) {
  AutoLock l(&m_lock);
  m_listenPort = port;
}

int ViewerConfig::getListenPort() const {
  AutoLock l(&m_lock);
  return m_listenPort;
}

void ViewerConfig::setLogLevel(int level) {
  AutoLock l(&m_lock);
  m_logLevel = std::clamp(level, 0, kMaxLogLevel);
  // Before initLog there is no logger; the level is just kept, and initLog uses it.
  if (m_logger) m_logger->updateSettings(m_logFolder.getString(), m_logLevel);
}

int ViewerConfig::getLogLevel() const {
  AutoLock l(&m_lock);
  return m_logLevel;
}

void ViewerConfig::setHistoryLimit(int limit) {
  AutoLock l(&m_lock);
  m_historyLimit = std::clamp(limit, 0, kMaxHistoryLimit);
  m_history.setLimit(static_cast<size_t>(m_historyLimit));
}

int ViewerConfig::getHistoryLimit() const {
  AutoLock l(&m_lock);
  return m_historyLimit;
}

void ViewerConfig::showToolbar(bool show) {
  AutoLock l(&m_lock);
  m_noToolbar = !show;
}

bool ViewerConfig::isToolbarShown() const {
  AutoLock l(&m_lock);
  return !m_noToolbar;
}

void ViewerConfig::promptOnFullscreen(bool prompt) {
  AutoLock l(&m_lock);
  m_promptOnFullscreen = prompt;
}

bool ViewerConfig::isPromptOnFullscreenEnabled() const {
  AutoLock l(&m_lock);
  return m_promptOnFullscreen;
}

void ViewerConfig::getLogFolder(StringStorage* folder) const {
  AutoLock l(&m_lock);
  *folder = m_logFolder;
}

Logger* ViewerConfig::initLog() {
  StringStorage folder(L"log");
  // The program's folder as the rest of the program has it, with its settings and its own logs
  // (ends in a backslash; empty when the program's path is unknown).
  const std::wstring programFolder = GetModuleFolder();
  if (!programFolder.empty()) {
    // The trailing backslash is cut off because the format adds its own: "C:\App\" gives
    // "C:\App\log".
    folder.format(L"%s\\%s", programFolder.substr(0, programFolder.size() - 1).c_str(), L"log");
  }
  AutoLock l(&m_lock);
  m_logName.setString(L"agentdesk");
  m_logFolder = folder;
  // The old logger is destroyed before its successor is built, so the two never exist together.
  // Pointers returned by earlier calls become invalid here.
  m_logger.reset();
  m_logger.reset(new FileLogger(m_logFolder.getString(), m_logLevel));
  return m_logger.get();
}
