// Lists: the list with its header and scrolling body, the element kinds (label, text with
// columns, container), and the combo box whose items are list elements.
#pragma once

#include <vector>

#include "dui/UIContainer.h"
#include "dui/UILabel.h"

namespace DuiLib {

class CListHeaderUI;

struct TListInfoUI {
  int nColumns = 0;
  RECT rcColumn[32]{};
  int nFont = -1;
  UINT uTextStyle = DT_VCENTER | DT_SINGLELINE;
  DWORD dwTextColor = 0;
  DWORD dwSelectedTextColor = 0;
  CDuiString sBkImage, sSelectedImage, sHotImage;
};

class IListOwnerUI {
 public:
  virtual ~IListOwnerUI() = default;
  virtual TListInfoUI* GetListInfo() = 0;
  virtual int GetCurSel() const = 0;
  virtual bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) = 0;
  virtual void DoEvent(TEventUI& event) = 0;
};

class IListItemUI {
 public:
  virtual ~IListItemUI() = default;
  virtual int GetIndex() const = 0;
  virtual void SetIndex(int iIndex) = 0;
  virtual IListOwnerUI* GetOwner() = 0;
  virtual void SetOwner(CControlUI* pOwner) = 0;
  virtual bool IsSelected() const = 0;
  virtual bool Select(bool bSelect = true, bool bTriggerEvent = true) = 0;
  virtual bool IsExpanded() const = 0;
  virtual bool Expand(bool bExpand = true) = 0;
};

// What the list elements share: the index, the owner, the selected and hot states, and the
// mouse: a press selects ("itemselect" from the owner) and sends "itemclick", a double click
// sends "itemactivate", the right button sends "menu" with the point.
class CListElementCore : public IListItemUI {
 public:
  explicit CListElementCore(CControlUI* self) : m_self(self) {}
  int GetIndex() const override { return m_iIndex; }
  void SetIndex(int iIndex) override { m_iIndex = iIndex; }
  IListOwnerUI* GetOwner() override { return m_pOwner; }
  void SetOwner(CControlUI* pOwner) override;
  bool IsSelected() const override { return m_bSelected; }
  bool Select(bool bSelect = true, bool bTriggerEvent = true) override;
  bool IsExpanded() const override { return false; }
  bool Expand(bool = true) override { return false; }
  // True when the event was a list-element event and is done.
  bool HandleElementEvent(TEventUI& event);

 protected:
  CControlUI* m_self;
  int m_iIndex = -1;
  bool m_bSelected = false;
  IListOwnerUI* m_pOwner = nullptr;
};

class CListElementUI : public CControlUI, public CListElementCore {
 public:
  CListElementUI() : CListElementCore(this) {}
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override { return UIFLAG_WANTRETURN; }
  bool Activate() override;
  void DoEvent(TEventUI& event) override;
  void SetVisible(bool bVisible = true) override;
  std::wstring DumpDetails() const override;
  // The row's image of the list (normal, hot or selected) under its own.
  void PaintBkImage(HDC hDC) override;
};

class CListLabelElementUI : public CListElementUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void PaintText(HDC hDC) override;
};

// An element with a text per column of the list's header.
class CListTextElementUI : public CListLabelElementUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  CDuiString GetText(int iIndex) const;
  void SetText(int iIndex, LPCTSTR pstrText);
  using CControlUI::GetText;
  using CControlUI::SetText;
  int GetColumnCount() const { return static_cast<int>(m_texts.size()); }
  std::wstring DumpDetails() const override;
  // A text per column of the header, else the element's text.
  void PaintText(HDC hDC) override;

 private:
  std::vector<CDuiString> m_texts;
};

class CListContainerElementUI : public CContainerUI, public CListElementCore {
 public:
  CListContainerElementUI() : CListElementCore(this) {}
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override { return UIFLAG_WANTRETURN; }
  bool Activate() override;
  void DoEvent(TEventUI& event) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  std::wstring DumpDetails() const override;
  void PaintBkImage(HDC hDC) override;
};

class CListHeaderItemUI : public CButtonUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
};

class CListHeaderUI : public CHorizontalLayoutUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  SIZE EstimateSize(SIZE szAvailable) override;
};

class CListBodyUI : public CVerticalLayoutUI {
 public:
  LPCTSTR GetClass() const override;
};

// A list: a header (hidden when it has no column) over a scrolling body of elements.
class CListUI : public CVerticalLayoutUI, public IListOwnerUI {
 public:
  CListUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override { return UIFLAG_TABSTOP; }

  CListHeaderUI* GetHeader() const { return m_pHeader; }
  CListBodyUI* GetList() const { return m_pList; }
  TListInfoUI* GetListInfo() override { return &m_ListInfo; }

  // The elements (the header is not one of them).
  CControlUI* GetItemAt(int iIndex) const override;
  int GetItemIndex(CControlUI* pControl) const override;
  bool SetItemIndex(CControlUI* pControl, int iIndex) override;
  int GetCount() const override;
  // A header control goes to the header; any other control becomes an element.
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
  bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
  void RemoveAll() override;

  int GetCurSel() const override { return m_iCurSel; }
  // Sends "itemselect" (wParam: the new index, lParam: the old) when bTriggerEvent.
  bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override;
  void EnsureVisible(int iIndex);
  void DoEvent(TEventUI& event) override;

  SIZE GetScrollPos() const { return m_pList->GetScrollPos(); }
  SIZE GetScrollRange() const { return m_pList->GetScrollRange(); }
  void SetScrollPos(SIZE szPos) { m_pList->SetScrollPos(szPos); }
  void LineUp() { m_pList->LineUp(); }
  void LineDown() { m_pList->LineDown(); }
  void PageUp() { m_pList->PageUp(); }
  void PageDown() { m_pList->PageDown(); }
  void HomeUp() { m_pList->HomeUp(); }
  void EndDown() { m_pList->EndDown(); }

  void SetItemFont(int index) { m_ListInfo.nFont = index; }
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  std::wstring DumpDetails() const override;

 protected:
  void Reindex(int from);
  CListHeaderUI* m_pHeader = nullptr;
  CListBodyUI* m_pList = nullptr;
  TListInfoUI m_ListInfo;
  int m_iCurSel = -1;
  bool m_bHeaderHidden = false;
};

// A combo box: a label showing the selected item over a list of elements (usually
// CListLabelElementUI) that opens on a click. Selecting by code can skip the notification.
class CComboUI : public CContainerUI, public IListOwnerUI {
 public:
  CComboUI() { m_bMouseChildEnabled = false; }
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override { return UIFLAG_TABSTOP; }
  CDuiString GetText() const override;
  TListInfoUI* GetListInfo() override { return &m_ListInfo; }
  int GetCurSel() const override { return m_iCurSel; }
  // Sends "itemselect" when bTriggerEvent.
  bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override;
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
  bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
  void RemoveAll() override;
  bool Activate() override;  // opens the drop-down ("dropdown")
  bool IsDropped() const { return m_bDropped; }
  void CloseDropDown() { m_bDropped = false; }
  void SetItemFont(int index) { m_ListInfo.nFont = index; }
  void DoEvent(TEventUI& event) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  std::wstring DumpDetails() const override;
  // The frame of the closed combo: its image by state (disabled, dropped, else normal) and the
  // chosen item's text.
  void PaintStatusImage(HDC hDC) override;
  void PaintText(HDC hDC) override;

 protected:
  void Reindex();
  TListInfoUI m_ListInfo;
  int m_iCurSel = -1;
  bool m_bDropped = false;
  CDuiString m_sNormalImage, m_sHotImage, m_sPushedImage, m_sDisabledImage;
};

}  // namespace DuiLib
