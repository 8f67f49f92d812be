// The tree list of the contact and agent lists: group rows that expand and collapse with an icon
// and item rows indented under them, all rows of one list. Rows enter and leave only through
// AddNode and RemoveNode; the list's generic Add and Remove refuse list rows.
//
// The control also scrolls with an eased wheel motion: quick wheel steps in one direction make
// the motion longer and faster.
//
// CZTGroup is one group or company of those lists with its customer and agent records and its
// row.
//
// Main thread only.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "UIlib.h"
#include "ui/main/ZTCustomerInfo.h"
#include "ui/main/ZTSupportInfo.h"

namespace DuiLib {

struct UserListNode {
  ~UserListNode();
  std::vector<UserListNode*> children;  // owned
  UserListNode* parent = nullptr;
  int level = -1;
  bool isGroup = false;
  bool expanded = false;
  bool canExpand = false;
  bool moreRow = false;
  CListContainerElementUI* listElement = nullptr;  // the list owns it
};

class CUsersUI : public CListUI {
 public:
  static constexpr int kIndent = 10;
  static constexpr UINT kWheelTimer = 10;
  static constexpr UINT kWheelStepMs = 50;
  static constexpr int kMaxWheelDelta = 100;

  explicit CUsersUI(CPaintManagerUI* paintManager);
  ~CUsersUI() override;

  // A row under parent (null: the root); null when it cannot be built or inserted.
  UserListNode* AddNode(bool isGroup, bool noExpand, const std::wstring& text, int itemKind, UserListNode* parent,
                        bool remoteBoot, bool ownList, bool supportRow);
  // A row of the company list: rowKind 0 company group, 1 company, 2 contact (showMore: its
  // "user_ID_more"), 3 "more" row. groupIcons: level-0 rows take the company-group icons.
  UserListNode* AddCompanyNode(bool isGroup, bool noExpand, const std::wstring& text, int rowKind,
                               UserListNode* parent, bool groupIcons, bool showMore);
  void RemoveNode(UserListNode* node);
  void SetCompanyGroupExpanded(UserListNode* node, bool expand);
  void SetNodeExpanded(UserListNode* node, bool expand);
  bool CanExpand(UserListNode* node) const;
  static bool IsGroupNode(UserListNode* node) { return node && node->isGroup; }
  // Selects the row, closing the operation panel of the item row selected before and opening
  // the new one's; false for a negative index or a row that cannot be selected.
  bool SelectNodeItem(int index);
  // The row's position in the list, -1 when it is not in it.
  int RowIndex(UserListNode* node) const;
  UserListNode* Root() const { return m_root; }
  // The wheel motion: its speed (-100 up to 100, positive upwards) and its timer steps.
  int WheelDelta() const { return m_scrollDelta; }
  UINT WheelSteps() const { return m_scrollSteps; }

  LPVOID GetInterface(LPCTSTR pstrName) override;

  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
  bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
  void RemoveAll() override;
  void DoEvent(TEventUI& event) override;

 private:
  static bool IsRow(CControlUI* control);
  int InsertIndex(UserListNode* parent) const;
  // After the row of the parent's deepest last descendant.
  int CompanyInsertIndex(UserListNode* parent) const;
  void SetIconLetter(UserListNode* node, const wchar_t* label, size_t at, bool expanded);
  // The wheel motion's step height with that many steps left.
  int StepHeight(UINT stepsLeft) const;
  void ResetWheel();

  UserListNode* m_root;
  int m_scrollDelta = 0;
  UINT m_scrollSteps = 0;
  UINT m_stepsLeft = 0;
  CPaintManagerUI* m_paintManager;
  CDialogBuilder m_rowBuilder;
  CDialogBuilder m_companyRowBuilder;
};

}  // namespace DuiLib

class CZTGroup {
 public:
  CZTGroup() = default;
  ~CZTGroup();
  CZTGroup(const CZTGroup&) = delete;
  CZTGroup& operator=(const CZTGroup&) = delete;

  // The customer with that id, or with it among its further unique ids.
  ZTCustomerInfo* FindCustomer(const std::wstring& id) const;
  ZTCustomerInfo* FindCustomerByUniqueId(const std::wstring& id) const { return FindCustomer(id); }
  ZTCustomerInfo* FindCustomerByRow(DuiLib::UserListNode* node) const;
  ZTCustomerInfo* FindCustomerByNode(DuiLib::UserListNode* node) const { return FindCustomerByRow(node); }
  DuiLib::CControlUI* GetCustomerRow(const std::wstring& uniqueId) const;
  bool HasCustomer(const ZTCustomerInfo* customer) const;

  std::list<ZTCustomerInfo*> customers;  // owned
  std::list<ZTSupportInfo*> agents;  // owned
  std::wstring groupId;
  std::wstring groupName;
  std::wstring customCompanyId;
  std::wstring dueTime;
  DuiLib::UserListNode* groupNode = nullptr;  // not owned
  // The contact lists' ungrouped group, which has no row.
  bool hiddenGroup = false;
  // The contact lists' default group, where new customers go.
  bool flag = false;
  bool ownGroup = true;
};
