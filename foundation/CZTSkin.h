// The background image of the windows. Windows register as callbacks and repaint when it changes.
// Used on the main thread.
#pragma once

#include <string>

#include "platform/base/observer_list.h"

class CZTConfig;

class CZTSkinCallback {
 public:
  virtual ~CZTSkinCallback() = default;
  // The new background image path, empty for none.
  virtual bool OnSkinChanged(const std::wstring& imagePath) = 0;
};

class CZTSkin {
 public:
  static CZTSkin& GetInstance();

  // A skin over other settings (tests); the process-wide one uses CZTConfig::GetInstance().
  explicit CZTSkin(CZTConfig& config);
  CZTSkin(const CZTSkin&) = delete;
  CZTSkin& operator=(const CZTSkin&) = delete;

  void AddCallback(CZTSkinCallback* callback);
  void RemoveCallback(CZTSkinCallback* callback);

  // Stores the image ([Main] bkimage) and tells every callback the resolved path.
  void SetBkImage(const std::wstring& pathOrName);
  // The configured image as a path: a bare name is looked for in the program's "skin" folder (the
  // name itself when it is not there); a value with a folder is under the program folder.
  std::wstring GetBkImagePath();

 private:
  CZTConfig& m_config;
  ObserverList<CZTSkinCallback> m_callbacks;
};
