// The base of every window of the program: the skin archive "skin\skin.zip", the window's
// language texts (sections named after its skin file, with ".tip" and ".show" variants), the
// background image in the control "bg", registration with the skin, language and OEM
// singletons, the window-extension library's hooks and the IExtension2 it is handed, routing of
// the caption buttons, self-deletion after the final message, and small utilities.
//
// Every window lives on the main thread; other threads post messages to it.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "UIlib.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTOEM.h"
#include "foundation/CZTSkin.h"
#include "vendor/Pellium/Pellium_api.h"

class CZTWindowImplBase : public DuiLib::WindowImplBase,
                          public CZTSkinCallback,
                          public CZTLanguageCallback,
                          public IExtension2 {
 public:
  // The create style of CreateWithStyle: a visible overlapped window with caption, system menu,
  // thick frame and the minimise and maximise boxes.
  static constexpr DWORD kCreateStyle = 0x10CF0000;
  // The vendor whose installations get no OEM notices.
  static constexpr const wchar_t* kOwnVendor = L"zanthe";

  explicit CZTWindowImplBase(bool deleteSelf);
  ~CZTWindowImplBase() override;

  // Creates the window (sized from its skin afterwards) with the given parent and title.
  HWND CreateWithStyle(HWND parent, LPCTSTR title);

  DuiLib::CControlUI* FindControl(LPCTSTR name);
  template <typename T>
  T* FindControlAs(LPCTSTR name, LPCTSTR interfaceName) {
    DuiLib::CControlUI* control = FindControl(name);
    return control ? static_cast<T*>(control->GetInterface(interfaceName)) : nullptr;
  }
  // Window timers on the root control, delivered as "timer" notifications (wParam: the id) to
  // OnNotify. A running timer of that id is restarted.
  bool SetTimer(UINT id, UINT milliseconds);
  bool KillTimer(UINT id);
  // Closes the window with result 1 the first time; later calls do nothing.
  void CloseOnce();
  bool IsClosing() const { return m_closed; }
  void SetIconFile(const std::wstring& icoPath);
  void ResizeWindow(int width, int height);
  void ResizeCentred(int width, int height);
  // Places a popup at a screen point (above it or below), inside the nearest monitor (its work
  // area when below), and shows it; the owner keeps its active caption.
  void ShowAtPoint(int x, int y, bool above);
  DuiLib::CPaintManagerUI* GetPaintManager() override { return &m_PaintManager; }
  bool IsDeleteSelf() const { return m_deleteSelf; }

  // The extension library's way of opening a page window (the page dialog registers it).
  using WebDialogOpener = std::function<void(const std::wstring& title, const std::wstring& url, HWND parent,
                                             int width, int height)>;
  static void SetWebDialogOpener(WebDialogOpener opener);

  // CZTSkinCallback and CZTLanguageCallback: derived overrides call these first.
  bool OnSkinChanged(const std::wstring& imagePath) override;
  void OnLanguageChanged() override;

  // IExtension, as the window base answers it.
  HWND GetHWND() override { return m_hWnd; }
  void ShowMessage(const wchar_t* text, HWND parent) override;
  void OpenWebDialog(const wchar_t* title, const wchar_t* url, HWND parent, int width, int height) override;
  void SetValue(const wchar_t* name, const wchar_t* value) override;
  void GetValue(const wchar_t* name, wchar_t** buffer, int* length) override;
  void CallUserSideFunction(const wchar_t*, const wchar_t*, const wchar_t*) override {}
  void ShowCustomAppraise(const wchar_t*, int, int) override {}
  void FreeValue(wchar_t** buffer) override;
  void SetCustomerInfo(const char*, const char*, const char*, const char*) override {}

  // The control factory: "ZTControl_" classes come from the extension library.
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

  void Notify(DuiLib::TNotifyUI& msg) override;

 protected:
  DuiLib::CDuiString GetSkinFolder() override { return L"\\skin"; }
  DuiLib::UILIB_RESOURCETYPE GetResourceType() const override { return DuiLib::UILIB_ZIP; }
  DuiLib::CDuiString GetZIPFileName() const override { return L"skin.zip"; }

  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnFinalMessage(HWND hWnd) override;

  // Hooks.
  virtual void OnInitWindow() {}
  virtual void OnNotify(DuiLib::TNotifyUI&) {}
  virtual void OnCloseButton(DuiLib::TNotifyUI& msg);
  virtual void OnSkinImage(std::wstring) {}
  virtual void OnOEMInfoChanged(bool) {}
  virtual void OnOEMImagesChanged() {}

  void ApplyLanguageTexts(const std::wstring& section, bool tooltips);
  void ApplyLanguageVisibility(const std::wstring& section);
  std::wstring SkinFileName();

 private:
  // The OEM singleton's callbacks reach the hooks only while the window lives.
  class OEMForwarder : public CZTOEMCallback {
   public:
    explicit OEMForwarder(CZTWindowImplBase& window) : m_window(window) {}
    void OnOEMInfoChanged(bool fromWeb) override;
    void OnOEMImagesChanged() override;

   private:
    CZTWindowImplBase& m_window;
  };

  bool m_deleteSelf;
  bool m_closed = false;
  std::map<std::wstring, std::wstring> m_values;
  OEMForwarder m_oem{*this};
  HICON m_bigIcon = nullptr;
  HICON m_smallIcon = nullptr;
};
