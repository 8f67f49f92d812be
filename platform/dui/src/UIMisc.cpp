/*
 * Implements a progress bar, a slider built on it, a button with a gif picture, a control that
 * carries a native child window, and a browser control built on that one. Each answers to its own
 * interface name and attributes and passes the rest to its base class. The bar keeps its value
 * inside its range, and the slider turns mouse input into such values. The window and browser
 * controls let their base class take a new position or visibility first and then pass the result
 * on to the child window or the engine.
 */
#include "dui/UIMisc.h"

#include <algorithm>

#include "dui/UIManager.h"
#include "oaidl.h"

namespace DuiLib {
namespace {
// A null name matches nothing, so callers may pass their argument on unchecked; b has to be a real
// string.
bool Named(LPCTSTR a, LPCTSTR b) { return a && std::wcscmp(a, b) == 0; }
}  // namespace

LPCTSTR CProgressUI::GetClass() const { return L"ProgressUI"; }

LPVOID CProgressUI::GetInterface(LPCTSTR pstrName) {
  if (Named(pstrName, L"Progress")) return static_cast<CProgressUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

// A minimum above the maximum pulls the maximum up with it: with 0 to 20, a minimum of 50 gives 50
// to 50 and the value 50. This comes before the clamp, since std::clamp needs its low bound not to
// exceed its high one.
void CProgressUI::SetMinValue(int nMin) {
  m_nMin = nMin;
  if (m_nMax < m_nMin) m_nMax = m_nMin;
  m_nValue = std::clamp(m_nValue, m_nMin, m_nMax);
}

void CProgressUI::SetMaxValue(int nMax) {
  // A maximum below the minimum is raised to the minimum, so the range can shrink to one value but
  // not turn round.
  m_nMax = std::max(nMax, m_nMin);
  m_nValue = std::clamp(m_nValue, m_nMin, m_nMax);
}

void CProgressUI::SetValue(int nValue) {
  m_nValue = std::clamp(nValue, m_nMin, m_nMax);
  Invalidate();
}

void CProgressUI::SetForeImage(LPCTSTR image) {
  m_sForeImage = image ? image : L"";
  CheckImage(m_sForeImage);
}

// Attributes act in the order they arrive. A value given ahead of max is clamped to the maximum in
// force at that moment, and a later, larger max does not bring it back.
void CProgressUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  std::wstring name(pstrName ? pstrName : L"");
  bool mine = true;
  if (name == L"hor") {
    SetHorizontal(ParseBool(pstrValue));
  } else if (name == L"min") {
    SetMinValue(ParseInt(pstrValue));
  } else if (name == L"max") {
    SetMaxValue(ParseInt(pstrValue));
  } else if (name == L"value") {
    SetValue(ParseInt(pstrValue));
  } else if (name == L"foreimage") {
    SetForeImage(pstrValue);
  } else {
    mine = false;
  }
  if (mine) {
    RememberAttribute(pstrName, pstrValue);
    return;
  }
  CLabelUI::SetAttribute(pstrName, pstrValue);
}

std::wstring CProgressUI::DumpDetails() const {
  return L"value=\"" + std::to_wstring(m_nValue) + L"\" range=\"" + std::to_wstring(m_nMin) + L"," +
         std::to_wstring(m_nMax) + L"\"";
}

LPCTSTR CSliderUI::GetClass() const { return L"SliderUI"; }

LPVOID CSliderUI::GetInterface(LPCTSTR pstrName) {
  if (Named(pstrName, L"Slider")) return static_cast<CSliderUI*>(this);
  return CProgressUI::GetInterface(pstrName);
}

// The path for changes made by the user. The listener hears of a change only if the clamped value
// differs from the old one, so a wheel turn at the end of the range stays silent; a direct
// SetValue sends no notification from here.
void CSliderUI::SetValueByUser(int nValue) {
  if (!IsEnabled()) return;
  int before = m_nValue;
  SetValue(nValue);
  if (m_nValue != before && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED);
}

void CSliderUI::DoEvent(TEventUI& event) {
  // Both button events end here and do not reach the base class; a press is swallowed and only the
  // release sets the value.
  if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_BUTTONUP) {
    if (!IsEnabled()) return;
    if (event.Type == UIEVENT_BUTTONUP) {
      // The value at the point of release, along the bar.
      const RECT& rc = m_rcItem;
      int length = m_bHorizontal ? rc.right - rc.left : rc.bottom - rc.top;
      // A vertical bar counts from its bottom edge, so a higher point gives a larger value.
      int offset = m_bHorizontal ? event.ptMouse.x - rc.left : rc.bottom - event.ptMouse.y;
      // With 0 to 100 on a bar 200 wide, a release 50 from the left gives 100 * 50 / 200 = 25. The
      // product is formed in 64 bits, a bar without length is skipped to avoid dividing by zero,
      // and a release outside the bar is clamped in SetValue.
      if (length > 0) SetValueByUser(m_nMin + static_cast<int>(static_cast<long long>(m_nMax - m_nMin) * offset / length));
    }
    return;
  }
  if (event.Type == UIEVENT_SCROLLWHEEL) {
    // The wheel distance is the signed high word of wParam; without the cast to short a backward
    // turn would read as a large positive number.
    int delta = static_cast<short>(HIWORD(event.wParam));
    SetValueByUser(m_nValue + (delta > 0 ? m_nStep : -m_nStep));
    return;
  }
  CProgressUI::DoEvent(event);
}

void CSliderUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (Named(pstrName, L"step")) {
    RememberAttribute(pstrName, pstrValue);
    SetChangeStep(ParseInt(pstrValue));
    return;
  }
  if (Named(pstrName, L"thumbimage") || Named(pstrName, L"thumbhotimage") || Named(pstrName, L"thumbpushedimage")) {
    RememberAttribute(pstrName, pstrValue);
    CheckImage(pstrValue ? pstrValue : L"");
    return;
  }
  CProgressUI::SetAttribute(pstrName, pstrValue);
}

LPCTSTR CButtonGifUI::GetClass() const { return L"ButtonGifUI"; }

LPVOID CButtonGifUI::GetInterface(LPCTSTR pstrName) {
  if (Named(pstrName, L"ButtonGif")) return static_cast<CButtonGifUI*>(this);
  return CButtonUI::GetInterface(pstrName);
}

void CButtonGifUI::SetGifImage(LPCTSTR image) {
  m_sGifImage = image ? image : L"";
  CheckImage(m_sGifImage);
}

void CButtonGifUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (Named(pstrName, L"gifimage") || Named(pstrName, L"bkgif")) {
    RememberAttribute(pstrName, pstrValue);
    SetGifImage(pstrValue);
    return;
  }
  CButtonUI::SetAttribute(pstrName, pstrValue);
}

LPCTSTR CNativeWindowUI::GetClass() const { return L"NativeWindowUI"; }

LPVOID CNativeWindowUI::GetInterface(LPCTSTR pstrName) {
  if (Named(pstrName, L"NativeWindow")) return static_cast<CNativeWindowUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

// The window takes the control's place and visibility at once. A handle held before is simply
// replaced, and its window is not destroyed.
void CNativeWindowUI::Attach(HWND hWndChild) {
  m_hWnd = hWndChild;
  Follow();
}

// Gives the handle back to the caller and leaves the window as it stands; from then on Follow does
// nothing.
HWND CNativeWindowUI::Detach() {
  HWND window = m_hWnd;
  m_hWnd = nullptr;
  return window;
}

// Brings the child window in line with the control. The handle is tested each time because the
// window can be destroyed without the control being told, and SW_SHOWNA shows it without taking
// the activation from another window.
void CNativeWindowUI::Follow() {
  if (!m_hWnd || !IsWindow(m_hWnd)) return;
  MoveWindow(m_hWnd, m_rcItem.left, m_rcItem.top, m_rcItem.right - m_rcItem.left, m_rcItem.bottom - m_rcItem.top, TRUE);
  ::ShowWindow(m_hWnd, IsVisible() ? SW_SHOWNA : SW_HIDE);
}

void CNativeWindowUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // The base class goes first, since Follow reads the position and visibility the control has by
  // then.
  CControlUI::SetPos(rc, bNeedInvalidate);
  Follow();
}

void CNativeWindowUI::SetVisible(bool bVisible) {
  CControlUI::SetVisible(bVisible);
  Follow();
}

void CNativeWindowUI::SetInternVisible(bool bVisible) {
  CControlUI::SetInternVisible(bVisible);
  Follow();
}

LPCTSTR CWebBrowserUI::GetClass() const { return L"WebBrowserUI"; }

LPVOID CWebBrowserUI::GetInterface(LPCTSTR pstrName) {
  if (Named(pstrName, L"WebBrowser")) return static_cast<CWebBrowserUI*>(this);
  return CNativeWindowUI::GetInterface(pstrName);
}

CWebBrowserUI::~CWebBrowserUI() {
  // The engine is told to drop this control before the object goes away, as it was given its
  // pointer.
  if (m_pEngine) m_pEngine->Forget(this);
}

// The old engine forgets the control before the new one is given its place. Passing null leaves
// the control without an engine, and setting the same engine again does nothing.
void CWebBrowserUI::SetEngine(CWebBrowserEngine* engine) {
  if (m_pEngine == engine) return;
  if (m_pEngine) m_pEngine->Forget(this);
  m_pEngine = engine;
  PlaceInEngine();
}

void CWebBrowserUI::PlaceInEngine() {
  if (m_pEngine) m_pEngine->Place(this, m_rcItem, IsVisible());
}

void CWebBrowserUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CNativeWindowUI::SetPos(rc, bNeedInvalidate);
  PlaceInEngine();
}

void CWebBrowserUI::SetVisible(bool bVisible) {
  CNativeWindowUI::SetVisible(bVisible);
  PlaceInEngine();
}

void CWebBrowserUI::SetInternVisible(bool bVisible) {
  CNativeWindowUI::SetInternVisible(bVisible);
  PlaceInEngine();
}

// Calls a method by name on the automation object the handler supplies. False means there was no
// handler, object or such name; true means Invoke was called, whatever it returned.
bool CWebBrowserUI::CallExternal(const std::wstring& name, const std::vector<std::wstring>& arguments) {
  if (!m_pHandler) return false;
  void* object = nullptr;
  if (m_pHandler->GetExternal(this, &object) != 0 || !object) return false;
  auto* external = static_cast<IDispatch*>(object);
  DISPID id = DISPID_UNKNOWN;
  if (external->GetIDsOfNames({name}, &id) != 0 || id == DISPID_UNKNOWN) return false;
  // Automation hands the arguments over last first.
  std::vector<VARIANT> texts(arguments.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    texts[i].vt = VT_BSTR;
    // With three arguments, slot 0 takes argument 2 and slot 2 takes argument 0.
    texts[i].bstrVal = arguments[arguments.size() - 1 - i];
  }
  DISPPARAMS params{};
  params.rgvarg = texts.empty() ? nullptr : texts.data();
  params.cArgs = static_cast<UINT>(texts.size());
  external->Invoke(id, DISPATCH_METHOD, &params, nullptr);
  return true;
}

void CWebBrowserUI::Navigate2(LPCTSTR lpszUrl) {
  m_sUrl = lpszUrl ? lpszUrl : L"";
  m_sHeaders.clear();
  m_navigations.push_back(m_sUrl);
  m_bHasDocument = !m_pEngine;  // an engine's document exists once its page has loaded
  m_document.clear();
  m_images = ReadDocumentImages(ReadLocalPage(m_sUrl));
  // The engine is told last, when the address, document text and images already belong to the new
  // page.
  if (m_pEngine) m_pEngine->Navigate(this, m_sUrl.GetData());
}

bool CWebBrowserUI::GetOpticalZoom(int* percent) const {
  if (m_nOpticalZoom <= 0 || !percent) return false;
  *percent = m_nOpticalZoom;
  return true;
}

// With an engine, text is kept in m_document only if the engine accepted it. Without one,
// m_bHasDocument decides, which Navigate2 sets.
bool CWebBrowserUI::WriteDocument(const std::wstring& html) {
  if (m_pEngine) {
    if (!m_pEngine->WriteDocument(this, html)) return false;
    m_document += html;
    return true;
  }
  if (!m_bHasDocument) return false;
  m_document += html;
  return true;
}

void CWebBrowserUI::CompleteNavigation() {
  if (!m_pHandler) return;
  m_pHandler->NavigateComplete2(this, m_sUrl);
  m_pHandler->DocumentComplete(this, m_sUrl);
}

void CWebBrowserUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (Named(pstrName, L"homepage")) {
    RememberAttribute(pstrName, pstrValue);
    SetHomePage(pstrValue);
    return;
  }
  if (Named(pstrName, L"autonavi") || Named(pstrName, L"clsid") || Named(pstrName, L"delaycreate")) {
    RememberAttribute(pstrName, pstrValue);
    return;
  }
  CNativeWindowUI::SetAttribute(pstrName, pstrValue);
}

std::wstring CWebBrowserUI::DumpDetails() const { return m_sUrl.empty() ? L"" : L"url=\"" + m_sUrl + L"\""; }

}  // namespace DuiLib
