#include "ui/main/CUsersUI.h"

#include "foundation/CZTLanguage.h"

namespace DuiLib {

namespace {

const wchar_t kCollapsedIcon[] = L"<i list_icon_a.png>";
const wchar_t kExpandedIcon[] = L"<i list_icon_b.png>";
// The letter after "list_icon_" in a row's label.
constexpr size_t kIconLetter = 13;

}  // namespace

UserListNode::~UserListNode() {
  for (UserListNode* child : children) delete child;
}

CUsersUI::CUsersUI(CPaintManagerUI* paintManager) : m_root(new UserListNode), m_paintManager(paintManager) {
  m_root->expanded = true;
  m_root->canExpand = true;
}

CUsersUI::~CUsersUI() { delete m_root; }

bool CUsersUI::IsRow(CControlUI* control) {
  return control && std::wstring(control->GetClass()) == L"ListContainerElementUI";
}

bool CUsersUI::Add(CControlUI* pControl) { return pControl && !IsRow(pControl) && CListUI::Add(pControl); }

bool CUsersUI::AddAt(CControlUI* pControl, int iIndex) {
  return pControl && !IsRow(pControl) && CListUI::AddAt(pControl, iIndex);
}

bool CUsersUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
  return pControl && !IsRow(pControl) && CListUI::Remove(pControl, bDoNotDestroy);
}

bool CUsersUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
  CControlUI* control = GetItemAt(iIndex);
  return control && !IsRow(control) && CListUI::RemoveAt(iIndex, bDoNotDestroy);
}

void CUsersUI::RemoveAll() {
  CListUI::RemoveAll();
  delete m_root;
  m_root = new UserListNode;
  m_root->expanded = true;
  m_root->canExpand = true;
}

int CUsersUI::RowIndex(UserListNode* node) const {
  return node && node->listElement ? GetItemIndex(node->listElement) : -1;
}

// After the rows of the parent's last child and that child's children; first under an empty
// parent.
int CUsersUI::InsertIndex(UserListNode* parent) const {
  if (parent == m_root) {
    if (m_root->children.empty()) return 0;
    UserListNode* last = m_root->children.back();
    return RowIndex(last) + static_cast<int>(last->children.size()) + 1;
  }
  return RowIndex(parent) + static_cast<int>(parent->children.size()) + 1;
}

UserListNode* CUsersUI::AddNode(bool isGroup, bool noExpand, const std::wstring& text, int itemKind, UserListNode* parent,
                                bool remoteBoot, bool ownList, bool supportRow) {
  if (!parent) parent = m_root;
  CControlUI* built = nullptr;
  if (m_rowBuilder.HasMarkup()) {
    built = m_rowBuilder.Create(nullptr, m_paintManager);
  } else {
    const wchar_t* layout = supportRow ? L"parent_support_list_item.xml"
                            : itemKind == 0 ? L"contact_list_item.xml"
                            : itemKind == 1 ? L"user_list_item.xml"
                                            : nullptr;
    if (layout) built = m_rowBuilder.Create(layout, nullptr, nullptr, m_paintManager);
  }
  auto* row = built ? static_cast<CListContainerElementUI*>(built->GetInterface(L"ListContainerElement")) : nullptr;
  if (!row) {
    delete built;
    return nullptr;
  }
  auto* node = new UserListNode;
  node->level = parent->level + 1;
  node->isGroup = isGroup;
  node->canExpand = isGroup && !noExpand;
  node->listElement = row;
  node->parent = parent;
  row->SetVisible(parent->expanded);
  row->SetPadding(RECT{kIndent + kIndent * node->level, 0, 0, 0});

  std::wstring label;
  if (node->canExpand) label = std::wstring(node->expanded ? kExpandedIcon : kCollapsedIcon) + L"<x " + std::to_wstring(kIndent) + L">";
  if ((supportRow || ownList) && remoteBoot) label += L"<i remote_boot.png>";
  label += text;
  if (isGroup) {
    if (CControlUI* c = m_paintManager->FindSubControlByName(row, L"container")) c->SetVisible(false);
    if (CControlUI* c = m_paintManager->FindSubControlByName(row, L"my_contact_vec")) c->SetVisible(false);
  }
  if (CControlUI* name = m_paintManager->FindSubControlByName(row, L"user_group_name")) {
    if (!isGroup) {
      name->SetFixedWidth(0);
      name->SetVisible(false);
    }
    if (auto* labelUi = static_cast<CLabelUI*>(name->GetInterface(L"Label"))) {
      labelUi->SetShowHtml(true);
      labelUi->SetFont(2);
    }
    name->SetText(label.c_str());
    if (!supportRow) {
      name->SetToolTip(ownList ? CZTLanguage::GetInstance()
                                     .GetText(L"UIUsers", L"list_tip1", L"这是您自己建立的联系人列表，可以进行修改、删除")
                                     .c_str()
                               : CZTLanguage::GetInstance()
                                     .GetText(L"UIUsers", L"list_tip2", L"这是管理员为您分配的客户列表，不能修改、删除")
                                     .c_str());
    }
  }
  if (CControlUI* border = m_paintManager->FindSubControlByName(row, L"border")) {
    border->SetBkImage(isGroup ? L"support_item_border.png" : L"wait_item_border.png");
  }
  row->SetTag(reinterpret_cast<UINT_PTR>(node));
  if (!CListUI::AddAt(row, InsertIndex(parent))) {
    node->listElement = nullptr;
    delete row;
    delete node;
    return nullptr;
  }
  parent->children.push_back(node);
  return node;
}

void CUsersUI::RemoveNode(UserListNode* node) {
  if (!node || node == m_root) return;
  while (!node->children.empty()) RemoveNode(node->children.front());
  if (node->listElement) CListUI::Remove(node->listElement);
  if (UserListNode* parent = node->parent) {
    auto& siblings = parent->children;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
      if (*it == node) {
        siblings.erase(it);
        break;
      }
    }
  }
  delete node;
}

bool CUsersUI::CanExpand(UserListNode* node) const { return node && node != m_root && node->canExpand; }

void CUsersUI::SetNodeExpanded(UserListNode* node, bool expand) {
  if (!node || node == m_root || node->expanded == expand) return;
  node->expanded = expand;
  if (node->canExpand && node->listElement) {
    if (CControlUI* name = m_paintManager->FindSubControlByName(node->listElement, L"user_group_name")) {
      std::wstring text = name->GetText();
      if (text.size() > kIconLetter) {
        text[kIconLetter] = expand ? L'b' : L'a';
        name->SetText(text.c_str());
      }
    }
  }
  if (!node->listElement || !node->listElement->IsVisible()) return;
  for (UserListNode* child : node->children) {
    if (child->listElement) child->listElement->SetVisible(expand);
  }
}

}  // namespace DuiLib

CZTGroup::~CZTGroup() {
  for (ZTSupportInfo* agent : agents) delete agent;
}
