// Progress bars and sliders, the animated button, and the placeholders for what a headless
// tree cannot hold: a native child window and an embedded browser.
#pragma once

#include <vector>

#include "dui/UILabel.h"

namespace DuiLib {

class CProgressUI : public CLabelUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  bool IsHorizontal() const { return m_bHorizontal; }
  void SetHorizontal(bool bHorizontal = true) { m_bHorizontal = bHorizontal; }
  int GetMinValue() const { return m_nMin; }
  void SetMinValue(int nMin);
  int GetMaxValue() const { return m_nMax; }
  void SetMaxValue(int nMax);
  int GetValue() const { return m_nValue; }
  void SetValue(int nValue);  // clamped to the range
  LPCTSTR GetForeImage() const { return m_sForeImage.c_str(); }
  void SetForeImage(LPCTSTR image);
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  std::wstring DumpDetails() const override;
  void PaintStatusImage(HDC hDC) override;

 protected:
  bool m_bHorizontal = true;
  int m_nMin = 0;
  int m_nMax = 100;
  int m_nValue = 0;
  CDuiString m_sForeImage;
};

// A progress bar the user can drag: a change by the mouse (or the test driver) sends
// "valuechanged"; SetValue from code sends nothing.
class CSliderUI : public CProgressUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override { return UIFLAG_TABSTOP; }
  void SetChangeStep(int step) { m_nStep = step; }
  int GetChangeStep() const { return m_nStep; }
  // What a drag to the value does.
  void SetValueByUser(int nValue);
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

 private:
  int m_nStep = 1;
};

// A button that shows an animated picture ("gif_load" and the like): the frames' count is read
// from the file.
class CButtonGifUI : public CButtonUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void SetGifImage(LPCTSTR image);
  LPCTSTR GetGifImage() const { return m_sGifImage.c_str(); }
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

 private:
  CDuiString m_sGifImage;
};

// Hosts a native window in the tree: the window follows the control's place and visibility.
class CNativeWindowUI : public CControlUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void Attach(HWND hWndChild);
  HWND Detach();
  HWND GetHostedWindow() const { return m_hWnd; }
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetVisible(bool bVisible = true) override;
  void SetInternVisible(bool bVisible = true) override;
  // The hosted window's own pixels (the surface its device context draws into).
  void PaintBkImage(HDC hDC) override;

 protected:
  void Follow();
  HWND m_hWnd = nullptr;
};

class CWebBrowserUI;

// What a page host asks and tells its owner; every operation has a default. The answers of the
// host's questions are COM results: 0 (S_OK) for "done", 0x80004001 (E_NOTIMPL) for "do your own".
class CWebBrowserEventHandler {
 public:
  static constexpr HRESULT kDone = 0;
  static constexpr HRESULT kNotImplemented = static_cast<HRESULT>(0x80004001u);

  virtual ~CWebBrowserEventHandler() = default;
  virtual void NavigateComplete2(CWebBrowserUI*, const std::wstring& /*url*/) {}
  virtual void DocumentComplete(CWebBrowserUI*, const std::wstring& /*url*/) {}
  // The page's context menu: kDone shows none, kNotImplemented lets the page show its own.
  virtual HRESULT ShowContextMenu(CWebBrowserUI*, DWORD /*kind*/, POINT /*point*/) { return kDone; }
  // The host flags (no 3-D border, no scroll bars ...).
  virtual HRESULT GetHostInfo(CWebBrowserUI*, DWORD* flags) {
    if (flags) *flags = 0;
    return kDone;
  }
  // A key before the page sees it: true swallows it.
  virtual bool TranslateAccelerator(CWebBrowserUI*, UINT /*message*/, WPARAM /*key*/) { return false; }
  // The object the page reaches as "window.external"; none by default.
  virtual HRESULT GetExternal(CWebBrowserUI*, void** external) {
    if (external) *external = nullptr;
    return kNotImplemented;
  }
};

// An engine that shows the pages of the browser controls it is given (CWebBrowserUI::SetEngine).
// It reports back through the control: CompleteNavigation when a page has loaded, CallExternal
// when the page's script calls a method of window.external. Main thread only.
class CWebBrowserEngine {
 public:
  virtual ~CWebBrowserEngine() = default;
  virtual void Navigate(CWebBrowserUI* browser, const std::wstring& url) = 0;
  // Writes HTML into the control's current document; false while it has none.
  virtual bool WriteDocument(CWebBrowserUI* browser, const std::wstring& html) = 0;
  virtual void Place(CWebBrowserUI* browser, RECT rc, bool visible) = 0;
  // The control is going: nothing of it may be used after this.
  virtual void Forget(CWebBrowserUI* browser) = 0;
};

// An embedded browser without an engine (unless one is set): it keeps what it was asked to show (addresses and
// written documents) and reports completion when told (by a test). A local file it navigates to
// (a drive path or "file:///" address of a page written as UTF-16LE with its byte-order mark, or
// as UTF-8) gives the document's pictures, as a page laid out at their width and height
// attributes would show them.
class CWebBrowserUI : public CNativeWindowUI {
 public:
  // One IMG element of the document, in document order; the page's scripts see name, width
  // and height change as they are set here.
  struct DocumentImage {
    std::wstring alt;
    std::wstring name;
    int width = 0;  // the attribute's value (the picture's laid-out size); 0 when missing or bad
    int height = 0;
  };
  // The IMG elements of an HTML text (UTF-16LE with its byte-order mark, else UTF-8). Any bytes
  // are read: what is not HTML gives none.
  static std::vector<DocumentImage> ReadDocumentImages(const std::string& bytes);

  ~CWebBrowserUI() override;
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  // The engine that shows this control's pages from now on (none: it only keeps what it was
  // asked to show). Not owned; it is told when the control goes.
  void SetEngine(CWebBrowserEngine* engine);
  CWebBrowserEngine* GetEngine() const { return m_pEngine; }
  // The page called window.external.<name>(arguments...) (from the engine): the handler's
  // external object is asked for the name's id and invoked as a method, each argument a text.
  // False (and nothing called) when there is no handler or object, or the object does not know
  // the name.
  bool CallExternal(const std::wstring& name, const std::vector<std::wstring>& arguments = {});
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetVisible(bool bVisible = true) override;
  void SetInternVisible(bool bVisible = true) override;
  void SetWebBrowserEventHandler(CWebBrowserEventHandler* handler) { m_pHandler = handler; }
  CWebBrowserEventHandler* GetWebBrowserEventHandler() const { return m_pHandler; }
  void Navigate2(LPCTSTR lpszUrl);
  // With extra request headers ("Name: value\r\n" each), kept for the one who asks; an engine
  // that cannot send headers loads the address without them.
  void Navigate2(LPCTSTR lpszUrl, const std::wstring& headers) {
    Navigate2(lpszUrl);
    m_sHeaders = headers;
  }
  const std::wstring& GetNavigationHeaders() const { return m_sHeaders; }
  void Refresh() { ++m_nRefreshes; }
  void SetHomePage(LPCTSTR lpszUrl) { m_sHomePage = lpszUrl ? lpszUrl : L""; }
  CDuiString GetHomePage() const { return m_sHomePage; }
  CDuiString GetCurrentUrl() const { return m_sUrl; }
  const std::vector<std::wstring>& GetNavigations() const { return m_navigations; }
  // The document's HTML as written; false when there is no document (nothing navigated).
  bool WriteDocument(const std::wstring& html);
  const std::wstring& GetDocument() const { return m_document; }
  // As the engine would when a page has loaded.
  void CompleteNavigation();
  int GetRefreshCount() const { return m_nRefreshes; }
  // The pictures of the document navigated to last (none for an address that is not a local
  // file, or a file that cannot be read).
  std::vector<DocumentImage>& GetDocumentImages() { return m_images; }
  // The optical zoom in percent, as the engine reports it; false while it reports none (the
  // start, and after SetOpticalZoom(0)).
  bool GetOpticalZoom(int* percent) const;
  void SetOpticalZoom(int percent) { m_nOpticalZoom = percent; }
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  std::wstring DumpDetails() const override;

 private:
  void PlaceInEngine();

  CWebBrowserEventHandler* m_pHandler = nullptr;
  CWebBrowserEngine* m_pEngine = nullptr;
  CDuiString m_sHomePage;
  CDuiString m_sUrl;
  std::vector<std::wstring> m_navigations;
  std::wstring m_sHeaders;
  std::wstring m_document;
  bool m_bHasDocument = false;
  int m_nRefreshes = 0;
  // The bytes of the local file an address names; empty for any other address or on failure.
  static std::string ReadLocalPage(const std::wstring& url);

  std::vector<DocumentImage> m_images;
  int m_nOpticalZoom = 0;
};

}  // namespace DuiLib
