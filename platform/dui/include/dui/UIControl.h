// The base of every control: name, texts, tag, state, geometry attributes, images and colours,
// and the attribute list a layout gives it. Geometry is computed by the containers (UILayout.h).
#pragma once

#include <map>
#include <vector>

#include "dui/UIBase.h"

namespace DuiLib {

class CControlUI;
class IRenderUI;
typedef CControlUI*(CALLBACK* FINDCONTROLPROC)(CControlUI*, LPVOID);

class CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  virtual CDuiString GetName() const { return m_sName; }
  virtual void SetName(LPCTSTR pstrName);
  virtual LPCTSTR GetClass() const;
  // The control as the named interface ("Control", "Label", "Button", "List", "IListItem" ...).
  virtual LPVOID GetInterface(LPCTSTR pstrName);
  virtual UINT GetControlFlags() const { return 0; }

  // Clicks and keys activate a control; false when it is not visible or enabled.
  virtual bool Activate();
  virtual CPaintManagerUI* GetManager() const { return m_pManager; }
  virtual void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true);
  virtual CControlUI* GetParent() const { return m_pParent; }
  // The n-th ancestor (1 is the parent), or null.
  CControlUI* GetAncestor(int generation) const;

  virtual CDuiString GetText() const { return m_sText; }
  virtual void SetText(LPCTSTR pstrText);
  virtual CDuiString GetToolTip() const { return m_sToolTip; }
  virtual void SetToolTip(LPCTSTR pstrText);
  UINT_PTR GetTag() const { return m_pTag; }
  void SetTag(UINT_PTR pTag) { m_pTag = pTag; }
  CDuiString GetUserData() const { return m_sUserData; }
  void SetUserData(LPCTSTR pstrText) { m_sUserData = pstrText ? pstrText : L""; }

  // Images are reference texts: "x.png" or "file='x.png' source='0,0,55,38' corner='4,4,4,4'".
  LPCTSTR GetBkImage() const { return m_sBkImage.c_str(); }
  void SetBkImage(LPCTSTR pStrImage);
  DWORD GetBkColor() const { return m_dwBackColor; }
  void SetBkColor(DWORD dwBackColor);
  DWORD GetBorderColor() const { return m_dwBorderColor; }
  void SetBorderColor(DWORD dwBorderColor);
  int GetBorderSize() const { return m_nBorderSize; }
  void SetBorderSize(int nSize);

  // Geometry: the rectangle the last layout gave the control (window client coordinates).
  virtual const RECT& GetPos() const;
  virtual void SetPos(RECT rc, bool bNeedInvalidate = true);
  virtual int GetWidth() const;
  virtual int GetHeight() const;
  virtual RECT GetPadding() const { return m_rcPadding; }
  virtual void SetPadding(RECT rcPadding);
  virtual SIZE GetFixedXY() const { return SIZE{m_rcFloat.left, m_rcFloat.top}; }
  virtual void SetFixedXY(SIZE szXY);
  virtual int GetFixedWidth() const { return m_cxyFixed.cx; }
  virtual void SetFixedWidth(int cx);
  virtual int GetFixedHeight() const { return m_cxyFixed.cy; }
  virtual void SetFixedHeight(int cy);
  virtual int GetMinWidth() const { return m_cxyMin.cx; }
  virtual void SetMinWidth(int cx);
  virtual int GetMaxWidth() const { return m_cxyMax.cx; }
  virtual void SetMaxWidth(int cx);
  virtual int GetMinHeight() const { return m_cxyMin.cy; }
  virtual void SetMinHeight(int cy);
  virtual int GetMaxHeight() const { return m_cxyMax.cy; }
  virtual void SetMaxHeight(int cy);
  // The size the control asks of its container; 0 in a dimension asks for a share.
  virtual SIZE EstimateSize(SIZE szAvailable);
  // A float control is placed by its "pos" relative to its parent and takes no share.
  virtual bool IsFloat() const { return m_bFloat; }
  virtual void SetFloat(bool bFloat = true);
  RECT GetFloatPos() const { return m_rcFloat; }

  virtual bool IsVisible() const { return m_bVisible && m_bInternVisible; }
  virtual bool IsOwnVisible() const { return m_bVisible; }
  virtual void SetVisible(bool bVisible = true);
  virtual void SetInternVisible(bool bVisible = true);
  virtual bool IsEnabled() const { return m_bEnabled; }
  virtual void SetEnabled(bool bEnable = true);
  virtual bool IsMouseEnabled() const { return m_bMouseEnabled; }
  virtual void SetMouseEnabled(bool bEnable = true) { m_bMouseEnabled = bEnable; }
  virtual bool IsKeyboardEnabled() const { return m_bKeyboardEnabled; }
  virtual bool IsFocused() const { return m_bFocused; }
  virtual void SetFocus();
  DWORD GetState() const { return m_uButtonState; }

  // The attribute list of a layout element; unknown names are kept (and shown by a dump).
  virtual void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue);
  // A list of name="value" pairs, as in <Default value="..."/>.
  void SetAttributeList(LPCTSTR pstrList);
  // The value of an attribute as the layout or code set it, empty when never set.
  CDuiString GetAttribute(LPCTSTR pstrName) const;
  const std::vector<std::pair<std::wstring, std::wstring>>& GetAttributes() const { return m_attributes; }

  virtual CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags);

  void Invalidate();
  bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
  void NeedUpdate();
  void NeedParentUpdate();

  virtual void Init();
  virtual void DoInit() {}
  void Event(TEventUI& event);
  virtual void DoEvent(TEventUI& event);

  // The paint pass: the steps of drawing a control, so that owner-drawn parts are called as they
  // would be. They draw through the manager's drawing backend, and draw nothing without one.
  virtual void DoPaint(HDC hDC, const RECT& rcPaint);
  virtual void PaintBkColor(HDC);
  virtual void PaintBkImage(HDC);
  virtual void PaintStatusImage(HDC) {}
  virtual void PaintText(HDC) {}
  virtual void PaintBorder(HDC);

  // Class-specific facts for the tree dump (a few key="value" pairs).
  virtual std::wstring DumpDetails() const { return L""; }

  // HSL adjustment of the images (a colour filter; kept, not applied).
  void SetHSL(bool enable, short h, short s, short l);
  bool IsHSL() const { return m_bHSL; }
  // A right click sends "menu" with the point when the control asks for it (attribute "menu").
  bool IsContextMenuUsed() const { return m_bMenuUsed; }
  void SetContextMenuUsed(bool bMenuUsed) { m_bMenuUsed = bMenuUsed; }

 protected:
  CPaintManagerUI* m_pManager = nullptr;
  CControlUI* m_pParent = nullptr;
  CDuiString m_sName;
  CDuiString m_sText;
  CDuiString m_sToolTip;
  CDuiString m_sUserData;
  CDuiString m_sBkImage;
  UINT_PTR m_pTag = 0;
  bool m_bUpdateNeeded = true;
  bool m_bVisible = true;
  bool m_bInternVisible = true;
  bool m_bEnabled = true;
  bool m_bMouseEnabled = true;
  bool m_bKeyboardEnabled = true;
  bool m_bFocused = false;
  bool m_bFloat = false;
  bool m_bSetPos = false;
  RECT m_rcItem{0, 0, 0, 0};
  RECT m_rcPadding{0, 0, 0, 0};
  RECT m_rcFloat{0, 0, 0, 0};
  SIZE m_cxyFixed{0, 0};
  SIZE m_cxyMin{0, 0};
  SIZE m_cxyMax{9999, 9999};
  DWORD m_dwBackColor = 0;
  DWORD m_dwBorderColor = 0;
  int m_nBorderSize = 0;
  UINT m_uButtonState = 0;
  bool m_bHSL = false;
  bool m_bMenuUsed = false;
  short m_H = 180, m_S = 100, m_L = 100;
  std::vector<std::pair<std::wstring, std::wstring>> m_attributes;

  void RememberAttribute(LPCTSTR pstrName, LPCTSTR pstrValue);
  // The backend of the paint pass in progress, or null (headless).
  IRenderUI* GetRenderer() const;
  // Tells the manager about an image reference (its size is read, a missing file is logged).
  void CheckImage(const std::wstring& reference);
};

}  // namespace DuiLib
