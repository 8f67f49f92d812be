// Containers: the plain container, vertical and horizontal layouts, the tab layout, and the
// scroll bar they use. Children are owned by their container.
#pragma once

#include <vector>

#include "dui/UIControl.h"

namespace DuiLib {

// A declaration is enough here because the container only holds and returns a pointer to the bar;
// the bar's class derives from CControlUI and is defined at the end of this header.
class CScrollBarUI;

class IContainerUI {
 public:
  // Virtual, so deleting through this interface destroys the whole control behind it.
  virtual ~IContainerUI() = default;
  virtual CControlUI* GetItemAt(int iIndex) const = 0;
  virtual int GetItemIndex(CControlUI* pControl) const = 0;
  virtual bool SetItemIndex(CControlUI* pControl, int iIndex) = 0;
  virtual int GetCount() const = 0;
  virtual bool Add(CControlUI* pControl) = 0;
  virtual bool AddAt(CControlUI* pControl, int iIndex) = 0;
  // Default arguments follow the static type of the call, so overrides repeat the same false; a
  // different default there would make the result depend on the pointer type used.
  virtual bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) = 0;
  virtual bool RemoveAt(int iIndex, bool bDoNotDestroy = false) = 0;
  virtual void RemoveAll() = 0;
};

class CContainerUI : public CControlUI, public IContainerUI {
 public:
  CContainerUI();
  ~CContainerUI() override;

  LPCTSTR GetClass() const override;
  // The class has two bases, so its IContainerUI part has another address than its CControlUI
  // part. The untyped result must be cast back to exactly the type it was made from.
  LPVOID GetInterface(LPCTSTR pstrName) override;

  CControlUI* GetItemAt(int iIndex) const override;
  int GetItemIndex(CControlUI* pControl) const override;
  bool SetItemIndex(CControlUI* pControl, int iIndex) override;
  int GetCount() const override;
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  // Removed controls are freed once the event being handled is over (a handler may remove the
  // control that notified it).
  bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
  bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
  void RemoveAll() override;
  void SetAutoDestroy(bool bAuto) { m_bAutoDestroy = bAuto; }

  RECT GetInset() const { return m_rcInset; }
  void SetInset(RECT rcInset);
  int GetChildPadding() const { return m_iChildPadding; }
  void SetChildPadding(int iPadding);

  void SetVisible(bool bVisible = true) override;
  // IsVisible reads a control's own two flags and not its parent's, so hiding a container has to
  // reach the children through this second flag. A child whose own flag is false stays hidden when
  // this one turns true again.
  void SetInternVisible(bool bVisible = true) override;
  void SetEnabled(bool bEnable = true) override;
  void SetMouseEnabled(bool bEnable = true) override;
  // Only stores the flag; it neither calls the children nor asks for a new layout.
  void SetMouseChildEnabled(bool bEnable = true) { m_bMouseChildEnabled = bEnable; }
  bool IsMouseChildEnabled() const { return m_bMouseChildEnabled; }

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
  CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;

  // Scrolling along the vertical axis (and the horizontal one for horizontal layouts).
  void EnableScrollBar(bool bEnableVertical = true, bool bEnableHorizontal = false);
  // Null as long as no bar has been made, so test it before use.
  CScrollBarUI* GetVerticalScrollBar() const { return m_pVerticalScrollBar; }
  SIZE GetScrollPos() const;
  SIZE GetScrollRange() const;
  void SetScrollPos(SIZE szPos);
  void LineUp();
  void LineDown();
  void PageUp();
  void PageDown();
  void HomeUp();
  void EndDown();
  // Scrolls the least that shows the child wholly.
  void EnsureVisible(CControlUI* pControl);
  static constexpr int kLineSize = 8;

  std::wstring DumpDetails() const override;

 protected:
  void ApplyLayout(bool vertical, bool stacked);

  // Raw pointers: dropping an entry frees nothing by itself, so each removal must also settle who
  // deletes the control.
  std::vector<CControlUI*> m_items;
  RECT m_rcInset{0, 0, 0, 0};
  int m_iChildPadding = 0;
  bool m_bAutoDestroy = true;
  bool m_bMouseChildEnabled = true;
  bool m_bScrollVertical = false;
  bool m_bScrollHorizontal = false;
  CScrollBarUI* m_pVerticalScrollBar = nullptr;
  // One offset and one range serve the container, although the public calls take a SIZE; there is
  // no room here for separate positions on two axes.
  int m_iScrollPos = 0;
  int m_iScrollRange = 0;
};

class CVerticalLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
};

class CHorizontalLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
};

// Shows one child at a time; every child gets the whole area.
class CTabLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
  void RemoveAll() override;
  int GetCurSel() const { return m_iCurSel; }
  // Sends "tabselect" when the page changes.
  bool SelectItem(int iIndex);
  // A literal 0 selects the index overload, the first page, and not a null control.
  bool SelectItem(CControlUI* pControl);
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  std::wstring DumpDetails() const override;

 protected:
  void ShowSelected();
  // An index, not a pointer: with page 2 selected, inserting a page at 0 moves that page to 3, so
  // the number must follow changes to the list. -1 means no selection.
  int m_iCurSel = -1;
  int m_iInitSel = -1;
};

// Keeps its own range and position beside the container's, so a change on one side must be carried
// to the other for them to agree.
class CScrollBarUI : public CControlUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  bool IsHorizontal() const { return m_bHorizontal; }
  void SetHorizontal(bool bHorizontal = true) { m_bHorizontal = bHorizontal; }
  int GetScrollRange() const { return m_nRange; }
  void SetScrollRange(int nRange);
  int GetScrollPos() const { return m_nScrollPos; }
  void SetScrollPos(int nPos);
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

 private:
  bool m_bHorizontal = false;
  int m_nRange = 0;
  int m_nScrollPos = 0;
};

}  // namespace DuiLib
