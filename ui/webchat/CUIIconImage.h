// The icon control of the transfer list items (skin class "IconImage"): a file's icon, or the
// default icon of its "defaultIco" attribute while it has none, drawn at 32 x 32 at its top-left
// corner.
#pragma once

#include "UIlib.h"

namespace DuiLib {

class CUIIconImage : public CControlUI {
 public:
  CUIIconImage() = default;
  ~CUIIconImage() override;
  CUIIconImage(const CUIIconImage&) = delete;
  CUIIconImage& operator=(const CUIIconImage&) = delete;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintStatusImage(HDC hDC) override;

  // Loads the file as a 16 x 16 icon in place of the current one; null: nothing.
  void SetIconFile(LPCTSTR path);
  // Takes the icon over in place of the current one; null: nothing.
  void SetIcon(HICON icon);
  HICON GetIcon() const { return m_icon; }
  HICON GetDefaultIcon() const { return m_defaultIcon; }
  bool IsIconFocused() const { return m_focused; }

 private:
  HICON m_icon = nullptr;
  HICON m_defaultIcon = nullptr;
  bool m_focused = false;
};

}  // namespace DuiLib
