/*
 * Binds the INI settings store to config.ini, as one lock-guarded shared instance for section
 * "Vnc" and as separate objects for a section the caller names.
 */
#include "viewer/ui/ViewerSettingsManager.h"

#include <memory>
#include <mutex>

#include "viewer/core/Exception.h"
#include "foundation/file_helpers.h"

namespace {

std::mutex g_instanceLock;
std::unique_ptr<ViewerSettingsManager> g_instance;

}  // namespace

StringStorage viewerConfigFilePath() {
  // The program's own config.ini, which the rest of the program reads from the same folder.
  std::wstring folder = GetModuleFolder();
  if (folder.empty()) return StringStorage(L"config.ini");
  return StringStorage((folder + L"config.ini").c_str());
}

ViewerSettingsManager::ViewerSettingsManager() : IniFileSettingsManager(viewerConfigFilePath().getString(), L"Vnc") {}

void ViewerSettingsManager::initInstance() {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  // Replaces and destroys an earlier instance, so pointers already obtained from getInstance
  // become invalid, as they do after freeInstance.
  g_instance.reset(new ViewerSettingsManager());
}

SettingsManager* ViewerSettingsManager::getInstance() {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  // initInstance must have run first. The lock covers only this lookup, not the caller's later use
  // of the pointer.
  if (!g_instance) throw Exception(L"Instance of viewer settings manager is 0");
  return g_instance.get();
}

void ViewerSettingsManager::freeInstance() {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  g_instance.reset();
}

ConnectionConfigSM::ConnectionConfigSM(const wchar_t* section)
    : IniFileSettingsManager(viewerConfigFilePath().getString(), section) {}
