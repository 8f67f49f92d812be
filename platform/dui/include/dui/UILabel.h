// Labels, texts with markup, buttons, options and check boxes.
#pragma once

#include "dui/UIControl.h"
#include "dui/UIMarkup.h"

namespace DuiLib {

class CLabelUI : public CControlUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void SetText(LPCTSTR pstrText) override;
  void SetTextStyle(UINT uStyle) { m_uTextStyle = uStyle; }
  UINT GetTextStyle() const { return m_uTextStyle; }
  void SetTextColor(DWORD dwTextColor) { m_dwTextColor = dwTextColor; }
  DWORD GetTextColor() const { return m_dwTextColor; }
  void SetDisabledTextColor(DWORD dwTextColor) { m_dwDisabledTextColor = dwTextColor; }
  DWORD GetDisabledTextColor() const { return m_dwDisabledTextColor; }
  void SetFont(int index) { m_iFont = index; }
  int GetFont() const { return m_iFont; }
  RECT GetTextPadding() const { return m_rcTextPadding; }
  void SetTextPadding(RECT rc);
  bool IsShowHtml() const { return m_bShowHtml; }
  void SetShowHtml(bool bShowHtml = true);
  // The markup of the text, parsed (plain text when markup is off).
  const ParsedText& GetParsedText() const { return m_parsed; }
  // The text as it would show: without markup, cut with "..." when it is wider than the control
  // and end-ellipsis is on (a fixed advance per character, as nothing is drawn).
  std::wstring GetShownText() const;
  SIZE EstimateSize(SIZE szAvailable) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  std::wstring DumpDetails() const override;
  void PaintText(HDC) override;

  static constexpr int kCharWidth = 7;  // the advance the headless measure gives a character

 protected:
  void Reparse();
  // The colour the text is drawn in now (state-dependent for buttons).
  virtual DWORD PaintTextColor() const;
  UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
  DWORD m_dwTextColor = 0;
  DWORD m_dwDisabledTextColor = 0;
  int m_iFont = -1;
  RECT m_rcTextPadding{0, 0, 0, 0};
  bool m_bShowHtml = false;
  bool m_bAutoCalcWidth = false;
  ParsedText m_parsed;
};

// A text with markup, multi-line; a click on a link sends "link" with the link's index.
class CTextUI : public CLabelUI {
 public:
  CTextUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  int GetLinkCount() const { return static_cast<int>(m_parsed.links.size()); }
  CDuiString GetLinkContent(int iIndex) const;
  // What a click on the link does: sends "link" (wParam: the link's index).
  bool ClickLink(int iIndex);
};

// A button's text is centred unless its layout says otherwise.
class CButtonUI : public CLabelUI {
 public:
  CButtonUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;
  bool Activate() override;
  void DoEvent(TEventUI& event) override;
  LPCTSTR GetNormalImage() const { return m_sNormalImage.c_str(); }
  void SetNormalImage(LPCTSTR image);
  LPCTSTR GetHotImage() const { return m_sHotImage.c_str(); }
  void SetHotImage(LPCTSTR image);
  LPCTSTR GetPushedImage() const { return m_sPushedImage.c_str(); }
  void SetPushedImage(LPCTSTR image);
  LPCTSTR GetDisabledImage() const { return m_sDisabledImage.c_str(); }
  void SetDisabledImage(LPCTSTR image);
  LPCTSTR GetForeImage() const { return m_sForeImage.c_str(); }
  void SetForeImage(LPCTSTR image);
  void SetHotTextColor(DWORD color) { m_dwHotTextColor = color; }
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  std::wstring DumpDetails() const override;
  void PaintStatusImage(HDC hDC) override;

 protected:
  DWORD PaintTextColor() const override;
  CDuiString m_sNormalImage, m_sHotImage, m_sPushedImage, m_sDisabledImage, m_sForeImage;
  DWORD m_dwHotTextColor = 0;
};

// A button whose hot image fades in (the fade is a matter of drawing; it behaves as a button).
class CFadeButtonUI : public CButtonUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
};

// A button with a selected state; options of one group select one another out. A click sends
// "click" first and then flips the state ("selectchanged").
class COptionUI : public CButtonUI {
 public:
  ~COptionUI() override;
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
  bool Activate() override;
  LPCTSTR GetGroup() const { return m_sGroupName.c_str(); }
  void SetGroup(LPCTSTR pStrGroupName);
  bool IsSelected() const { return m_bSelected; }
  // Sends "selectchanged" when bTriggerEvent and the state changes.
  virtual void Selected(bool bSelected, bool bTriggerEvent = true);
  LPCTSTR GetSelectedImage() const { return m_sSelectedImage.c_str(); }
  void SetSelectedImage(LPCTSTR image);
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  std::wstring DumpDetails() const override;
  void PaintStatusImage(HDC hDC) override;

 protected:
  bool m_bSelected = false;
  CDuiString m_sGroupName;
  CDuiString m_sSelectedImage;
};

// An option without a group that flips on every click.
class CCheckBoxUI : public COptionUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void SetCheck(bool bCheck, bool bTriggerEvent = false) { Selected(bCheck, bTriggerEvent); }
  bool GetCheck() const { return IsSelected(); }
};

}  // namespace DuiLib
