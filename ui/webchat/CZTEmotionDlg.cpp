/*
 * A popup for choosing an emotion picture, from a built-in set and, if allowed, the account's own
 * set. Both sets are read from folders when the window opens, and each picture's path is kept as
 * its button's background image, which is what a click reports. The popup closes after a choice or
 * when it loses focus, except while the file dialog for adding pictures is open.
 */
#include "ui/webchat/CZTEmotionDlg.h"

#include <commdlg.h>

#include <vector>

#include "foundation/CZTLanguage.h"
#include "foundation/file_helpers.h"
#include "session/CZTClient.h"

using namespace DuiLib;

#ifndef OFN_ENABLESIZING
#define OFN_ENABLESIZING 0x00800000
#endif

namespace {

std::vector<ZTFileRecord> FilesOf(const std::wstring& folder) {
  std::vector<ZTFileRecord> records;
  ListFolder(folder, false, records);
  return records;
}

}  // namespace

CZTEmotionDlg::CZTEmotionDlg(int x, int y, CZTClient* profile, CZTEmotionDlgCallback* callback, bool ownSet)
    : CZTWindowImplBase(true), m_x(x), m_y(y), m_profile(profile), m_callback(callback), m_ownSet(ownSet) {}

// Accepts null, so callers can pass a FindControl result straight in.
void CZTEmotionDlg::Show(CControlUI* control, bool visible) {
  if (control) control->SetVisible(visible);
}

void CZTEmotionDlg::OnInitWindow() {
  SIZE size = m_PaintManager.GetInitSize();
  // The given point is the middle of the popup's lower edge: at 500, 600 a popup of 400 by 300
  // starts at 300, 300. Moving it there first also lets MonitorFromWindow below find the monitor
  // it will appear on.
  MoveWindow(m_hWnd, m_x - size.cx / 2, m_y - size.cy, size.cx, size.cy, FALSE);
  Show(FindControl(L"button_add"), false);
  FillBuiltInSet();
  if (m_ownSet) FillOwnSet();
  else Show(FindControl(L"opt_userdefine"), false);

  RECT window{};
  GetWindowRect(m_hWnd, &window);
  const int w = window.right - window.left;
  const int h = window.bottom - window.top;
  int left = m_x - w / 2;
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  HMONITOR monitor = MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTOPRIMARY);
  // Keeps the left edge inside the work area: with the point at 100 and a width of 400, left would
  // be -100 and becomes the work area's left edge.
  if (GetMonitorInfoW(monitor, &info) && left < info.rcWork.left)
    left = w < info.rcWork.right - info.rcWork.left ? info.rcWork.left : 0;
  SetWindowPos(m_hWnd, nullptr, left, m_y - h, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(m_hWnd, SW_SHOW);
  HWND top = GetAncestor(m_hWnd, GA_ROOTOWNER);
  // The popup takes the focus, which would make the main window's title bar look inactive; this
  // message has it drawn as active.
  if (top && top != m_hWnd) SendMessageW(top, WM_NCACTIVATE, TRUE, 0);
}

// Starts a new row whenever the index is a multiple of kButtonsPerRow. The insets leave 25 of the
// row's 31 pixels for a button of 24. Rows and buttons belong to their containers once added.
void CZTEmotionDlg::FillBuiltInSet() {
  auto* base = dynamic_cast<CContainerUI*>(FindControl(L"ver_base"));
  if (!base) return;
  const std::vector<ZTFileRecord> files = FilesOf(GetModuleFolder() + L"emotion\\");
  CHorizontalLayoutUI* row = nullptr;
  for (size_t i = 0; i < files.size(); ++i) {
    if (i % kButtonsPerRow == 0) {
      row = new CHorizontalLayoutUI;
      row->SetFixedHeight(31);
      row->SetInset(RECT{3, 3, 3, 3});
      base->Add(row);
    }
    auto* button = new CButtonUI;
    // The "btn_" prefix matters: OnNotify recognises a picture button by it.
    button->SetName((L"btn_base_" + std::to_wstring(i)).c_str());
    button->SetFixedWidth(24);
    button->SetFixedHeight(24);
    button->SetBkImage(files[i].path.c_str());
    button->SetHotImage(L"hot.png");
    row->Add(button);
    auto* spacer = new CControlUI;
    spacer->SetFixedWidth(7);
    row->Add(spacer);
  }
}

// Runs at start-up and again after pictures are added, so the list is emptied before it is
// rebuilt. Without a profile there is no account folder to read.
void CZTEmotionDlg::FillOwnSet() {
  if (!m_profile) return;
  const std::vector<ZTFileRecord> files =
      FilesOf(GetModuleFolder() + L"emotion\\" + m_profile->GetAccount() + L"\\");
  // The panel is 438 wide for up to 27 pictures and 455 from the 28th on.
  if (CControlUI* own = FindControl(L"ver_userdefine")) own->SetFixedWidth(files.size() > 27 ? 455 : 438);
  if (files.empty()) return;
  auto* list = dynamic_cast<CContainerUI*>(FindControl(L"list_emotion"));
  if (!list) return;
  list->RemoveAll();
  CControlUI* item = nullptr;
  int slot = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    if (i % kSlotsPerItem == 0) {
      // The first item parses the XML file; later ones reuse the markup the builder holds.
      item = m_itemBuilder.HasMarkup() ? m_itemBuilder.Create(this, &m_PaintManager)
                                       : m_itemBuilder.Create(L"emotion_list_item.xml", nullptr, this, &m_PaintManager);
      if (!item) return;
      list->Add(item);
      slot = 0;
    }
    // Slots are numbered afresh in each item, and only those that receive a picture are enabled
    // here. The search starts at the item because the same slot names recur in every item.
    if (CControlUI* button = m_PaintManager.FindSubControlByName(item, (L"btn_" + std::to_wstring(slot)).c_str())) {
      button->SetBkImage(files[i].path.c_str());
      button->SetEnabled(true);
    }
    ++slot;
  }
}

void CZTEmotionDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
  const std::wstring name = msg.pSender->GetName();
  if (name == L"button_add") {
    if (!m_callback) return;
    // The file dialog takes the focus, and OnKillFocus would close the popup beneath it. The flag
    // is restored before the list is refilled.
    m_closeOnFocusLoss = false;
    AddOwnEmotions();
    m_closeOnFocusLoss = true;
    FillOwnSet();
  } else if (name.size() >= 4 && EqualNoCase(name.substr(0, 4).c_str(), L"btn_")) {
    // The path is copied out of the button before the callback and the closing of the popup.
    std::wstring path = msg.pSender->GetBkImage();
    if (m_callback) m_callback->OnEmotionChosen(path);
    CloseOnce();
  } else if (name == L"opt_base" || name == L"opt_userdefine") {
    const bool own = name == L"opt_userdefine";
    if (auto* tabs = dynamic_cast<CTabLayoutUI*>(FindControl(L"switch"))) tabs->SelectItem(own ? 1 : 0);
    Show(FindControl(L"button_add"), own);
  }
}

void CZTEmotionDlg::AddOwnEmotions() {
  const std::wstring picture = CZTLanguage::GetInstance().GetText(L"EmotionDlg", L"picture", L"图片文件");
  // The filter is a list of label and pattern, each ended by a null character, with one more null
  // to end the list. The nulls are pushed singly because appending a literal stops at its first
  // null.
  std::wstring filter;
  const std::pair<const wchar_t*, const wchar_t*> kinds[] = {
      {L" (*.gif;*.png;*.jpg;*.jpeg;*.bmp)", L"*.gif;*.png;*.jpg;*.jpeg;*.bmp"},
      {L" (*.gif)", L"*.gif"}, {L" (*.png)", L"*.png"}, {L" (*.jpg)", L"*.jpg"}, {L" (*.jpeg)", L"*.jpeg"},
      {L" (*.bmp)", L"*.bmp"}};
  for (const auto& [label, pattern] : kinds) {
    filter += picture + label;
    filter.push_back(L'\0');
    filter += pattern;
    filter.push_back(L'\0');
  }
  filter.push_back(L'\0');
  std::vector<wchar_t> names(16384, L'\0');
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = m_hWnd;
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = names.data();
  ofn.nMaxFile = static_cast<DWORD>(names.size());
  ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_ENABLESIZING | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  // Also returns when the user cancels or the selection does not fit into the buffer.
  if (!GetOpenFileNameW(&ofn)) return;

  std::wstring first = names.data();
  const wchar_t* atOffset = names.data() + ofn.nFileOffset;
  size_t slash = first.rfind(L'\\');
  std::wstring folder = first;
  // The result has two forms. One file comes as a full path: for C:\pics\a.png the offset is 8,
  // the part after the last slash equals the name there, and the folder is cut out. Several files
  // come as the folder, a null and then the names, so the comparison fails and the folder stays
  // whole.
  if (slash != std::wstring::npos && first.substr(slash + 1) == atOffset) folder = first.substr(0, slash);
  int added = 0;
  int present = 0;
  // Names are separated by nulls and an empty one ends the list; the zero-filled buffer provides
  // that end for a single file as well.
  for (const wchar_t* name = atOffset; *name; name += wcslen(name) + 1) {
    std::string bytes;
    if (!ReadFileToString(folder + L"\\" + name, bytes)) continue;
    const std::wstring& target = m_profile ? m_profile->EnsureEmotionFolder() : std::wstring();
    if (target.empty()) continue;
    const std::wstring path = target + name;
    // A picture whose name is already taken is counted and left as it is, not overwritten. Files
    // that cannot be read or written enter neither count.
    if (FileExists(path)) {
      ++present;
      continue;
    }
    if (WriteStringToFile(path, bytes)) ++added;
  }
  if (present == 0) return;
  std::wstring text = CZTLanguage::GetInstance().GetText(L"EmotionDlg", L"add_emotion",
                                                         L"您已成功加入了%d个表情，有%d个表情已经存在。");
  wchar_t message[512];
  // A translated text must keep two %d in this order: pictures added, then pictures already
  // present.
  std::swprintf(message, 512, text.c_str(), added, present);
  ShowMessage(message, m_hWnd);
}

// Marks the message as handled even when the flag keeps the popup open.
LRESULT CZTEmotionDlg::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = TRUE;
  if (m_closeOnFocusLoss && IsWindow(m_hWnd)) CloseOnce();
  return 0;
}
