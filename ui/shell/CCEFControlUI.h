// The page control of the skin: it stands where a web page is shown, registers with the browser
// wrapper under the handle of its window, and forwards its place and visibility to the host's
// browser window over it. It loads pages, runs scripts in them and takes the pages' calls by
// function name; after a restart of the host it reloads its page under a fresh token.
//
// Main thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "UIlib.h"

class CZTCEFWrapper;

class CCEFControlUI : public DuiLib::CControlUI {
 public:
  using PageFunction = void (*)(CCEFControlUI* control, const std::vector<std::wstring>& arguments);

  static constexpr int kNothingLoaded = 0;
  static constexpr int kLoading = 1;
  static constexpr int kLoaded = 2;

  explicit CCEFControlUI(DuiLib::CPaintManagerUI* manager);
  ~CCEFControlUI() override;

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetVisible(bool bVisible = true) override;
  void SetInternVisible(bool bVisible = true) override;
  void PaintText(HDC hDC) override;

  virtual void SetLoadState(int state);
  virtual void Reload(const std::wstring& token);
  virtual void OnLoadError() {}

  // url: the full address with its token; baseUrl: the same without the token part.
  void LoadUrl(const std::wstring& url, const std::wstring& baseUrl);
  void LoadFixedUrl(const std::wstring& url);
  // Runs window.<name>('argument', ...) in the page, each argument a quoted script string.
  void CallScript(const std::wstring& name, const std::vector<std::wstring>& arguments);
  void ReloadIfLoaded();
  void CheckVisibleLater();
  HWND GetKey() const { return m_key; }
  int GetLoadState() const { return m_loadState; }
  void DispatchPageCall(const std::wstring& name, const std::vector<std::wstring>& arguments);

  // The script CallScript runs (exposed for its tests).
  static std::wstring ScriptOf(const std::wstring& name, const std::vector<std::wstring>& arguments);

 protected:
  void RegisterPageFunction(const std::wstring& name, PageFunction handler) { m_pageFunctions[name] = handler; }

 private:
  int m_loadState = kNothingLoaded;
  std::map<std::wstring, PageFunction> m_pageFunctions;
  std::wstring m_fixedReloadUrl;
  std::wstring m_baseUrl;
  HWND m_key = nullptr;
  CZTCEFWrapper* m_wrapper = nullptr;
};
