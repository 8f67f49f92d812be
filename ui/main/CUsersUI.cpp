/*
 * Keeps a tree of nodes in step with the flat rows of one list: a node points to its row, and the
 * row's tag points back to the node. Adding a row builds it from markup, works out its flat
 * position from the tree, inserts it and only then links the node to its parent. Expanding and
 * collapsing only change visibility and the icon in the label, so positions count hidden rows too.
 * Wheel events start a motion that a timer then carries on step by step. The group records at the
 * end own their customers and agents and look them up by id, node or pointer.
 */
#include "ui/main/CUsersUI.h"

#include <cmath>

#include "foundation/CZTLanguage.h"

namespace DuiLib {

namespace {

const wchar_t kCollapsedIcon[] = L"<i list_icon_a.png>";
const wchar_t kExpandedIcon[] = L"<i list_icon_b.png>";
// An open group shows the "_b" picture of its pair (SetIconLetter).
const wchar_t kCollapsedGroupIcon[] = L"<i list_icon_group_a.png>";
// The letter after "list_icon_" in a row's label, and after "list_icon_group_".
constexpr size_t kIconLetter = 13;
// Counted from zero, "<i " fills 0 to 2 and "list_icon_" 3 to 12, so the letter stands at 13;
// "group_" adds six characters, which gives 19. Both numbers depend on the icon tag being the very
// start of the label and must change together with the icon names.
constexpr size_t kGroupIconLetter = 19;

}  // namespace

// Frees the whole subtree through the children's own destructors. The rows are not touched,
// because the list owns them.
UserListNode::~UserListNode() {
  for (UserListNode* child : children) delete child;
}

// The root has no row. Its level of -1 puts its children at level 0, and it starts expanded so
// that top-level rows are created visible.
CUsersUI::CUsersUI(CPaintManagerUI* paintManager) : m_root(new UserListNode), m_paintManager(paintManager) {
  m_root->expanded = true;
  m_root->canExpand = true;
}

CUsersUI::~CUsersUI() { delete m_root; }

LPVOID CUsersUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wstring(pstrName) == L"UserList") return static_cast<CUsersUI*>(this);
  return CListUI::GetInterface(pstrName);
}

// Goes by the exact class name, so an element class that reports another name is not held to be a
// row.
bool CUsersUI::IsRow(CControlUI* control) {
  return control && std::wstring(control->GetClass()) == L"ListContainerElementUI";
}

// A row added here would have no node, and the index arithmetic over the tree would be wrong from
// then on. A refused control stays with the caller.
bool CUsersUI::Add(CControlUI* pControl) { return pControl && !IsRow(pControl) && CListUI::Add(pControl); }

bool CUsersUI::AddAt(CControlUI* pControl, int iIndex) {
  return pControl && !IsRow(pControl) && CListUI::AddAt(pControl, iIndex);
}

bool CUsersUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
  return pControl && !IsRow(pControl) && CListUI::Remove(pControl, bDoNotDestroy);
}

// Rows are refused because their node would keep a pointer to a destroyed control; RemoveNode
// calls the base version directly instead.
bool CUsersUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
  CControlUI* control = GetItemAt(iIndex);
  return control && !IsRow(control) && CListUI::RemoveAt(iIndex, bDoNotDestroy);
}

// Every node pointer handed out earlier, the one from Root() included, is invalid after this call.
void CUsersUI::RemoveAll() {
  CListUI::RemoveAll();
  delete m_root;
  m_root = new UserListNode;
  m_root->expanded = true;
  m_root->canExpand = true;
}

// A row knows its index (the list keeps it when rows come and go), so long lists are not
// searched for every row added.
int CUsersUI::RowIndex(UserListNode* node) const {
  if (!node || !node->listElement) return -1;
  const int index = node->listElement->GetIndex();
  // The stored index is trusted only if the list really has this row there; otherwise the slower
  // search decides.
  if (index >= 0 && GetItemAt(index) == node->listElement) return index;
  return GetItemIndex(node->listElement);
}

// After the rows of the parent's last child and that child's children; first under an empty
// parent.
int CUsersUI::InsertIndex(UserListNode* parent) const {
  // With the last group at row 4 and three items under it, the next top-level row goes to 4 + 3 +
  // 1 = 8. Only direct children are counted, so this fits groups with items straight under them;
  // CompanyInsertIndex copes with deeper trees.
  if (parent == m_root) {
    if (m_root->children.empty()) return 0;
    UserListNode* last = m_root->children.back();
    return RowIndex(last) + static_cast<int>(last->children.size()) + 1;
  }
  return RowIndex(parent) + static_cast<int>(parent->children.size()) + 1;
}

// Nothing is left behind on failure: the node joins its parent only after the list has accepted
// the row.
UserListNode* CUsersUI::AddNode(bool isGroup, bool noExpand, const std::wstring& text, int itemKind, UserListNode* parent,
                                bool remoteBoot, bool ownList, bool supportRow) {
  if (!parent) parent = m_root;
  CControlUI* built = nullptr;
  // Once the builder holds markup it is used again for later rows, so supportRow and itemKind
  // choose a file only until then.
  if (m_rowBuilder.HasMarkup()) {
    built = m_rowBuilder.Create(nullptr, m_paintManager);
  } else {
    const wchar_t* layout = supportRow ? L"parent_support_list_item.xml"
                            : itemKind == 0 ? L"contact_list_item.xml"
                            : itemKind == 1 ? L"user_list_item.xml"
                                            : nullptr;
    if (layout) built = m_rowBuilder.Create(layout, nullptr, nullptr, m_paintManager);
  }
  // The outermost control of the layout must be a list container element, or the built control is
  // thrown away.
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
  // A row added under a collapsed parent starts hidden and appears when the parent is expanded.
  row->SetVisible(parent->expanded);
  // A level 0 row is indented by 10 + 10 * 0 = 10, a level 1 row by 20.
  row->SetPadding(RECT{kIndent + kIndent * node->level, 0, 0, 0});

  std::wstring label;
  // A new node is collapsed, so its label starts like "<i list_icon_a.png><x 10>". The icon must
  // come before everything else, as SetNodeExpanded finds its letter by position.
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
  // The index is worked out before the node joins parent->children, otherwise the node would count
  // itself. The base AddAt is called because this class's own one refuses rows.
  if (!CListUI::AddAt(row, InsertIndex(parent))) {
    node->listElement = nullptr;
    delete row;
    delete node;
    return nullptr;
  }
  parent->children.push_back(node);
  return node;
}

// Removes the children first, then the row, then the node. Each recursive call erases its node
// from the parent's children, which is what moves front() on and ends the loop. The root is
// ignored.
void CUsersUI::RemoveNode(UserListNode* node) {
  if (!node || node == m_root) return;
  while (!node->children.empty()) RemoveNode(node->children.front());
  // By index: the list's Remove would come back through this control's RemoveAt, which refuses rows.
  if (node->listElement) {
    const int index = RowIndex(node);
    if (index >= 0) CListUI::RemoveAt(index);
  }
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

// Follows the last child down to the end of the branch. With a group at row 2, its company at 3
// and that company's contacts at 4 and 5, a new company goes to row 6. An empty parent gives the
// row right below it, an empty root gives 0.
int CUsersUI::CompanyInsertIndex(UserListNode* parent) const {
  UserListNode* last = parent;
  while (!last->children.empty()) last = last->children.back();
  if (last == m_root) return 0;
  return RowIndex(last) + 1;
}

UserListNode* CUsersUI::AddCompanyNode(bool isGroup, bool noExpand, const std::wstring& text, int rowKind,
                                       UserListNode* parent, bool groupIcons, bool showMore) {
  if (!parent) parent = m_root;
  // rowKind indexes the two name tables below, so it is checked before anything is built.
  if (rowKind < 0 || rowKind > 3) return nullptr;
  CControlUI* built = m_companyRowBuilder.HasMarkup()
                          ? m_companyRowBuilder.Create(nullptr, m_paintManager)
                          : m_companyRowBuilder.Create(L"company_list_item.xml", nullptr, nullptr, m_paintManager);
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
  node->moreRow = rowKind == 3;
  row->SetVisible(parent->expanded);
  row->SetPadding(RECT{kIndent + kIndent * node->level, 0, 0, 0});
  std::wstring label;
  if (node->canExpand) {
    const bool groupPair = groupIcons && node->level == 0;
    label = std::wstring(groupPair ? kCollapsedGroupIcon : kCollapsedIcon) + L"<x " + std::to_wstring(kIndent) + L">";
  }
  label += text;
  static const wchar_t* const kParts[] = {L"hor_group", L"hor_company", L"hor_contacter", L"hor_more"};
  static const wchar_t* const kTextLabels[] = {L"company_group", L"company_name", nullptr, nullptr};
  // All four kinds share one layout; exactly the part that matches rowKind is left visible.
  for (int kind = 0; kind < 4; ++kind) {
    if (CControlUI* part = m_paintManager->FindSubControlByName(row, kParts[kind])) part->SetVisible(kind == rowKind);
  }
  if (rowKind == 2) {
    if (CControlUI* more = m_paintManager->FindSubControlByName(row, L"user_ID_more")) more->SetVisible(showMore);
  }
  // Only kinds 0 and 1 have a text label here. For contact and "more" rows the text is not written
  // into the row.
  if (kTextLabels[rowKind]) {
    if (CControlUI* name = m_paintManager->FindSubControlByName(row, kTextLabels[rowKind])) {
      if (auto* labelUi = static_cast<CLabelUI*>(name->GetInterface(L"Label"))) labelUi->SetShowHtml(true);
      name->SetText(label.c_str());
    }
  }
  row->SetTag(reinterpret_cast<UINT_PTR>(node));
  if (!CListUI::AddAt(row, CompanyInsertIndex(parent))) {
    node->listElement = nullptr;
    delete row;
    delete node;
    return nullptr;
  }
  parent->children.push_back(node);
  return node;
}

// Turns "list_icon_a" into "list_icon_b" or back by overwriting one character. The old character
// is not checked, so the position must fit the icon the label was built with; labels too short for
// it stay as they are.
void CUsersUI::SetIconLetter(UserListNode* node, const wchar_t* labelName, size_t at, bool expanded) {
  if (!node->canExpand || !node->listElement || node->moreRow) return;
  CControlUI* label = m_paintManager->FindSubControlByName(node->listElement, labelName);
  if (!label) return;
  std::wstring text = label->GetText();
  if (text.size() <= at) return;
  text[at] = expanded ? L'b' : L'a';
  label->SetText(text.c_str());
}

// Opening or closing a level 0 node also closes the companies under it, so a reopened group shows
// its companies without their contacts. On other levels only the direct children are shown or
// hidden.
void CUsersUI::SetCompanyGroupExpanded(UserListNode* node, bool expand) {
  if (!node || node == m_root || node->expanded == expand) return;
  node->expanded = expand;
  if (node->level == 0) {
    SetIconLetter(node, L"company_group", kGroupIconLetter, expand);
    for (UserListNode* child : node->children) {
      if (child->listElement) child->listElement->SetVisible(expand);
      for (UserListNode* grandchild : child->children) {
        if (grandchild->listElement) grandchild->listElement->SetVisible(false);
      }
      // A "more" row has no icon or open state to reset.
      if (!child->moreRow && child->expanded) {
        child->expanded = false;
        SetIconLetter(child, L"company_name", kIconLetter, false);
      }
    }
    return;
  }
  SetIconLetter(node, L"company_name", kIconLetter, expand);
  for (UserListNode* child : node->children) {
    if (child->listElement) child->listElement->SetVisible(expand);
  }
}

// The root is marked expandable but has no row to click, so it is excluded.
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
  // If the node's own row is hidden, only the flag and the icon change; showing the children would
  // leave them without their group above them.
  if (!node->listElement || !node->listElement->IsVisible()) return;
  for (UserListNode* child : node->children) {
    if (child->listElement) child->listElement->SetVisible(expand);
  }
}

// Asking for the index that is already current returns true at once, also when that is -1.
bool CUsersUI::SelectNodeItem(int index) {
  const int current = GetCurSel();
  if (index == current) return true;
  auto isItemRow = [](CControlUI* row) {
    auto* node = row ? reinterpret_cast<UserListNode*>(row->GetTag()) : nullptr;
    return node && !node->isGroup;
  };
  if (CControlUI* previous = GetItemAt(current); isItemRow(previous)) {
    previous->SetFixedHeight(30);
    if (CControlUI* panel = m_paintManager->FindSubControlByName(previous, L"operation")) panel->SetVisible(false);
  }
  // The old selection goes first, so a negative or refused index leaves nothing selected and the
  // old panel closed.
  SelectItem(-1, false, false);
  if (index < 0) return false;
  if (!SelectItem(index, false, false)) return false;
  if (CControlUI* row = GetItemAt(index); isItemRow(row)) {
    row->SetFixedHeight(30);
    if (CControlUI* panel = m_paintManager->FindSubControlByName(row, L"operation")) panel->SetVisible(true);
  }
  return true;
}

// (steps left / steps)^2 x delta: the motion slows down towards its end.
int CUsersUI::StepHeight(UINT stepsLeft) const {
  // With 10 steps and a delta of 8, 9 steps left give 0.81 * 8, cut to 6, 5 left give 2 and 3 left
  // give 0. The zero check avoids a division by zero.
  if (m_scrollSteps == 0) return 0;
  const double share = static_cast<double>(stepsLeft) / m_scrollSteps;
  return static_cast<int>(share * share * m_scrollDelta);
}

void CUsersUI::ResetWheel() {
  m_scrollDelta = 0;
  m_scrollSteps = 0;
  m_stepsLeft = 0;
  if (m_pManager) m_pManager->KillTimer(this, kWheelTimer);
}

void CUsersUI::DoEvent(TEventUI& event) {
  const bool mouseEvent = event.Type == UIEVENT_MOUSEMOVE || event.Type == UIEVENT_MOUSELEAVE ||
                          event.Type == UIEVENT_MOUSEENTER || event.Type == UIEVENT_MOUSEHOVER ||
                          (event.Type >= UIEVENT_BUTTONDOWN && event.Type <= UIEVENT_SCROLLWHEEL);
  // A list with the mouse switched off passes mouse events to its parent, and without a parent
  // skips the list's own handling.
  if (!IsMouseEnabled() && mouseEvent) {
    if (m_pParent) {
      m_pParent->DoEvent(event);
    } else {
      CVerticalLayoutUI::DoEvent(event);
    }
    return;
  }
  if (event.Type == UIEVENT_SCROLLWHEEL) {
    // The speed still left carries over into the new motion. From rest, an upward notch gives 8
    // and 10 steps; a second one before the first tick gives 8 + 8 = 16 and 20 steps. A notch
    // against the motion counts 12, so it brakes harder: 16 becomes 4.
    const int height = StepHeight(m_stepsLeft);
    // The library's own form says the direction in the low word (0 up, 1 down); the window's
    // wheel message in the sign of the high word.
    const bool down = LOWORD(event.wParam) == 1 || static_cast<short>(HIWORD(event.wParam)) < 0;
    if (!down) {
      m_scrollDelta = height + (m_scrollDelta >= 0 ? 8 : 12);
    } else {
      m_scrollDelta = height - (m_scrollDelta > 0 ? 12 : 8);
    }
    if (m_scrollDelta > kMaxWheelDelta) m_scrollDelta = kMaxWheelDelta;
    if (m_scrollDelta < -kMaxWheelDelta) m_scrollDelta = -kMaxWheelDelta;
    // The root is cut to a whole number before it is multiplied: 8 gives 2 * 5 = 10 steps, the
    // limit of 100 gives 50. A delta of 0 gives no steps, and the next tick ends the motion.
    m_scrollSteps = static_cast<UINT>(std::sqrt(static_cast<double>(std::abs(m_scrollDelta)))) * 5;
    m_stepsLeft = m_scrollSteps;
    if (m_pManager) m_pManager->SetTimer(this, kWheelTimer, kWheelStepMs);
    return;
  }
  if (event.Type == UIEVENT_TIMER && event.wParam == kWheelTimer) {
    if (m_stepsLeft > 0) {
      --m_stepsLeft;
      const int height = StepHeight(m_stepsLeft);
      const SIZE pos = GetScrollPos();
      const SIZE range = GetScrollRange();
      // Goes on only while there is height left and the list is not at the end it moves towards. A
      // height cut to 0 therefore stops the timer before the steps run out.
      if ((height > 0 && pos.cy != 0) || (height < 0 && pos.cy != range.cy)) {
        // A positive height means upwards, so it is subtracted from the position.
        SetScrollPos(SIZE{pos.cx, pos.cy - height});
        return;
      }
    }
    ResetWheel();
    return;
  }
  CListUI::DoEvent(event);
}

}  // namespace DuiLib

CZTGroup::~CZTGroup() {
  for (ZTCustomerInfo* customer : customers) delete customer;
  for (ZTSupportInfo* agent : agents) delete agent;
}

ZTCustomerInfo* CZTGroup::FindCustomer(const std::wstring& id) const {
  for (ZTCustomerInfo* customer : customers) {
    if (customer->HasId(id)) return customer;
  }
  return nullptr;
}

ZTCustomerInfo* CZTGroup::FindCustomerByRow(DuiLib::UserListNode* node) const {
  // Without this check a null node would match the first customer that has no row.
  if (!node) return nullptr;
  for (ZTCustomerInfo* customer : customers) {
    if (customer->row == node) return customer;
  }
  return nullptr;
}

// Unlike FindCustomer, this compares the main id only. The first match decides, even if it has no
// row and the result is null.
DuiLib::CControlUI* CZTGroup::GetCustomerRow(const std::wstring& uniqueId) const {
  for (ZTCustomerInfo* customer : customers) {
    if (customer->customerId != uniqueId) continue;
    return customer->row ? customer->row->listElement : nullptr;
  }
  return nullptr;
}

// Compares addresses only and does not read through the argument.
bool CZTGroup::HasCustomer(const ZTCustomerInfo* customer) const {
  for (const ZTCustomerInfo* own : customers) {
    if (own == customer) return true;
  }
  return false;
}
