/*
 * Forwards one page control's place, visibility, loads and scripts to the process-wide browser
 * wrapper, which knows the control by its window handle. The constructor fetches the wrapper once;
 * where that pointer stays null, requests to it are dropped and the load methods just mark the
 * control as loaded. The addresses kept by the load methods are what Reload builds on later. Calls
 * from the page come back through DispatchPageCall into the table of registered functions.
 */
#include "ui/shell/CCEFControlUI.h"

#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"
#include "ui/shell/CZTCEFWrapper.h"
#include "ui/shell/cef_records.h"

using namespace DuiLib;

namespace {
constexpr const wchar_t* kNeedsNewerWindows = L"本功能需要 Win7 或 Server2008 R2 及以上系统";
}

CCEFControlUI::CCEFControlUI(CPaintManagerUI* manager) {
  CZTCEFWrapper::Init();
  m_pManager = manager;
  // The key must be set before AddControl, which files the control under it.
  if (manager) m_key = manager->GetPaintWindow();
  if (CZTCEFWrapper::IsNewEnough()) {
    m_wrapper = CZTCEFWrapper::Instance();
    if (m_wrapper) m_wrapper->AddControl(this);
  } else {
    SetText(kNeedsNewerWindows);
  }
}

CCEFControlUI::~CCEFControlUI() {
  m_pageFunctions.clear();
  // A released wrapper (the hub's shutdown) has forgotten every control already.
  if (m_wrapper && CZTCEFWrapper::Instance() == m_wrapper) m_wrapper->RemoveControl(this);
}

void CCEFControlUI::SetPos(RECT rc, bool bNeedInvalidate) {
  if (m_wrapper) m_wrapper->SetBrowserPos(this, rc);
  CControlUI::SetPos(rc, bNeedInvalidate);
}

void CCEFControlUI::SetVisible(bool bVisible) {
  if (m_wrapper) m_wrapper->ShowBrowser(this, bVisible ? SW_SHOW : SW_HIDE);
  CControlUI::SetVisible(bVisible);
}

// The browser is a window of its own, so it does not vanish with a hidden parent layout unless
// told here.
void CCEFControlUI::SetInternVisible(bool bVisible) {
  if (m_wrapper) m_wrapper->ShowBrowser(this, bVisible ? SW_SHOW : SW_HIDE);
  CControlUI::SetInternVisible(bVisible);
}

void CCEFControlUI::PaintText(HDC) {
  if (CZTCEFWrapper::IsNewEnough()) return;  // the host's window covers the control
  IRenderUI* renderer = GetRenderer();
  if (!renderer || !m_pManager) return;
  TDrawText text;
  TDrawTextItem item;
  item.text = GetText().GetData();
  item.color = m_pManager->GetDefaultFontColor();
  text.items.push_back(item);
  text.style = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  renderer->DrawText(m_rcItem, text);
}

void CCEFControlUI::SetLoadState(int state) { m_loadState = state; }

void CCEFControlUI::Reload(const std::wstring& token) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const std::wstring time = FormatWStr(L"%02d%02d%02d", now.wHour, now.wMinute, now.wSecond);
  std::wstring url;
  if (m_fixedReloadUrl.empty()) {
    // The additions start with "&", so the base address must already hold a query. The time, such
    // as 090507 for 09:05:07, makes the address differ between reloads.
    url = m_baseUrl + L"&Reload=" + time + L"&PassPhrase=" + token + L"&AuthCode=" + token;
  } else {
    url = m_fixedReloadUrl + L"&Reload=" + time;
  }
  if (m_wrapper) m_wrapper->LoadUrl(this, url);
}

void CCEFControlUI::LoadUrl(const std::wstring& url, const std::wstring& baseUrl) {
  if (!m_wrapper) {
    // Without a wrapper no load report will come, so the state is set here.
    SetLoadState(kLoaded);
    return;
  }
  m_baseUrl = baseUrl;
  m_wrapper->LoadUrl(this, url);
}

void CCEFControlUI::LoadFixedUrl(const std::wstring& url) {
  if (!m_wrapper) {
    SetLoadState(kLoaded);
    return;
  }
  m_fixedReloadUrl = url;
  m_wrapper->LoadUrl(this, url);
}

// The name goes in unquoted; with "show" and the arguments a and b the result is
// window.show('a','b').
std::wstring CCEFControlUI::ScriptOf(const std::wstring& name, const std::vector<std::wstring>& arguments) {
  std::wstring script = L"window." + name + L"(";
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i) script += L",";
    script += ScriptString(arguments[i]);
  }
  return script + L")";
}

void CCEFControlUI::CallScript(const std::wstring& name, const std::vector<std::wstring>& arguments) {
  if (m_wrapper) m_wrapper->ExecuteScript(this, ScriptOf(name, arguments));
}

void CCEFControlUI::ReloadIfLoaded() {
  if (m_wrapper && m_loadState == kLoaded) m_wrapper->ReloadBrowser(this);
}

void CCEFControlUI::CheckVisibleLater() {
  if (m_wrapper) m_wrapper->CheckVisibleLater(this);
}

void CCEFControlUI::DispatchPageCall(const std::wstring& name, const std::vector<std::wstring>& arguments) {
  auto it = m_pageFunctions.find(name);
  if (it == m_pageFunctions.end()) {
    // A page may call anything; only a short piece of the name is worth a log line.
    WriteLog(L"a page called " + name.substr(0, 64) + L", which its control does not take; ignored", L"ui");
    return;
  }
  // The number of arguments is whatever the page sent, so each handler has to check it before
  // indexing.
  it->second(this, arguments);
}
