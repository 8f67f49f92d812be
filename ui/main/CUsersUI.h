// The tree list of the contact and agent lists: group rows that expand and collapse with an icon
// and item rows indented under them, all rows of one list. Rows enter and leave only through
// AddNode and RemoveNode; the list's generic Add and Remove refuse list rows.
//
// CZTGroup is one group or company of those lists with its agent records and its row.
//
// Main thread only.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "UIlib.h"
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

  explicit CUsersUI(CPaintManagerUI* paintManager);
  ~CUsersUI() override;

  // A row under parent (null: the root); null when it cannot be built or inserted.
  UserListNode* AddNode(bool isGroup, bool noExpand, const std::wstring& text, int itemKind, UserListNode* parent,
                        bool remoteBoot, bool ownList, bool supportRow);
  void RemoveNode(UserListNode* node);
  void SetNodeExpanded(UserListNode* node, bool expand);
  bool CanExpand(UserListNode* node) const;
  UserListNode* Root() const { return m_root; }

  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
  bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
  void RemoveAll() override;

 private:
  static bool IsRow(CControlUI* control);
  int InsertIndex(UserListNode* parent) const;
  int RowIndex(UserListNode* node) const;

  UserListNode* m_root;
  CPaintManagerUI* m_paintManager;
  CDialogBuilder m_rowBuilder;
};

}  // namespace DuiLib

class CZTGroup {
 public:
  CZTGroup() = default;
  virtual ~CZTGroup();
  CZTGroup(const CZTGroup&) = delete;
  CZTGroup& operator=(const CZTGroup&) = delete;

  std::list<ZTSupportInfo*> agents;  // owned
  std::wstring groupId;
  std::wstring groupName;
  std::wstring customCompanyId;
  std::wstring dueTime;
  DuiLib::UserListNode* groupNode = nullptr;  // not owned
  bool hiddenGroup = false;
  bool flag = false;
  bool ownGroup = true;
};
