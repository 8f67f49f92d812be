/*
 * Draws one of two icons that the control owns: m_icon if set, otherwise m_defaultIcon.
 * SetIconFile and SetIcon replace the first, the skin attribute the second. Both are destroyed on
 * replacement or with the control, so callers of the getters must not destroy them.
 */
#include "ui/webchat/CUIIconImage.h"

#include <cwchar>

namespace DuiLib {
namespace {

HICON LoadSmallIcon(const std::wstring& path) {
  return static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 16, 16, LR_CREATEDIBSECTION | LR_LOADFROMFILE));
}

}  // namespace

CUIIconImage::~CUIIconImage() {
  if (m_icon) DestroyIcon(m_icon);
  if (m_defaultIcon) DestroyIcon(m_defaultIcon);
}

LPCTSTR CUIIconImage::GetClass() const { return L"IconImageUI"; }

LPVOID CUIIconImage::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, L"IconImage") == 0) return static_cast<CUIIconImage*>(this);
  return CControlUI::GetInterface(pstrName);
}

void CUIIconImage::SetIconFile(LPCTSTR path) {
  if (!path) return;
  if (m_icon) DestroyIcon(m_icon);
  // A failed load leaves m_icon null, and the default icon is drawn again.
  m_icon = LoadSmallIcon(path);
  Invalidate();
}

void CUIIconImage::SetIcon(HICON icon) {
  if (!icon) return;
  // Setting the current handle again must not destroy it, or m_icon would refer to a dead icon.
  if (m_icon && m_icon != icon) DestroyIcon(m_icon);
  m_icon = icon;
  Invalidate();
}

void CUIIconImage::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (pstrName && std::wcscmp(pstrName, L"defaultIco") == 0) {
    if (m_defaultIcon) DestroyIcon(m_defaultIcon);
    // The value is appended to the resource path with no separator added.
    m_defaultIcon = LoadSmallIcon(std::wstring(CPaintManagerUI::GetResourcePath()) + (pstrValue ? pstrValue : L""));
    return;
  }
  CControlUI::SetAttribute(pstrName, pstrValue);
}

void CUIIconImage::PaintStatusImage(HDC hDC) {
  HICON icon = m_icon ? m_icon : m_defaultIcon;
  if (!icon) return;
  // Icons loaded here at 16 x 16 are stretched to 32 x 32.
  DrawIconEx(hDC, m_rcItem.left, m_rcItem.top, icon, 32, 32, 0, nullptr, DI_NORMAL);
}

void CUIIconImage::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
      m_focused = event.Type == UIEVENT_SETFOCUS;
      Invalidate();
      return;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
      return;
    default:
      CControlUI::DoEvent(event);
  }
}

}  // namespace DuiLib
