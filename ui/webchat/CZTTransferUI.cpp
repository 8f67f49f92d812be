/*
 * Builds a transfer item from a skin layout and then keeps its labels, bar and buttons up to date.
 * CreateSendItem or CreateReceiveItem comes first: through Build they set the manager and the
 * root, which Find needs for its lookups. Until then the update methods find no control and change
 * nothing. Both progress methods put the sizes in the name label and scale the bar to
 * kProgressRange; the one with speed also works out the rate and the time left.
 */
#include "ui/webchat/CZTTransferUI.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "ui/webchat/CUIIconImage.h"

using namespace DuiLib;

namespace {

std::wstring Format(const wchar_t* format, double value) {
  wchar_t text[64] = {};
  std::swprintf(text, 64, format, value);
  return text;
}

// Gives the bar position from 0 to 1024, rounded down: 1000 of 3000 bytes gives 1000 * 1024 / 3000
// = 341. A position at or past the total gives the full range.
int Permille(uint64_t totalSize, uint64_t position) {
  if (totalSize == 0) return 0;
  if (position >= totalSize) return CZTTransferUI::kProgressRange;
  // position < total, so position * 1024 / total fits without overflow when done in two steps.
  const unsigned __int128 scaled = static_cast<unsigned __int128>(position) * CZTTransferUI::kProgressRange;
  return static_cast<int>(scaled / totalSize);
}

}  // namespace

CControlUI* CZTTransferUI::CreateControl(LPCTSTR pstrClass) {
  if (pstrClass && EqualNoCase(pstrClass, L"IconImage")) return new CUIIconImage;
  return nullptr;
}

std::wstring CZTTransferUI::Text(const wchar_t* key, const wchar_t* fallback) const {
  return CZTLanguage::GetInstance().GetText(L"TransferUI", key, fallback);
}

// Searches below this item's root only, so items built from the same layout can use the same
// control names in one window.
CControlUI* CZTTransferUI::Find(const wchar_t* name) const {
  return m_manager && m_root ? m_manager->FindSubControlByName(m_root, name) : nullptr;
}

void CZTTransferUI::Show(const wchar_t* name, bool shown) {
  if (CControlUI* control = Find(name)) {
    control->SetEnabled(shown);
    control->SetVisible(shown);
  }
}

// The builder gets this object as its callback, so CreateControl can supply the icon class while
// the layout is read. m_root has to be set before the first Find, which otherwise returns null.
bool CZTTransferUI::Build(CPaintManagerUI* manager, const wchar_t* layout, int id) {
  m_manager = manager;
  CDialogBuilder builder;
  m_root = builder.Create(layout, nullptr, this, manager);
  if (!m_root) {
    WriteLog(std::wstring(L"transfer item layout ") + layout + L": " + builder.GetLastError(), L"ui");
    return false;
  }
  // The root carries the transfer id too, as the buttons do.
  m_root->SetTag(static_cast<UINT_PTR>(id));
  CControlUI* progress = Find(L"_transfer_progress");
  if (auto* bar = progress ? static_cast<CProgressUI*>(progress->GetInterface(L"Progress")) : nullptr) {
    // Has to match the scale that Permille works in.
    bar->SetMaxValue(kProgressRange);
    bar->SetValue(0);
  }
  return true;
}

// Text and tag are set even for a button that starts hidden, so showing it later needs nothing
// more than Show.
void CZTTransferUI::SetButton(const wchar_t* name, const wchar_t* key, const wchar_t* fallback, int id, bool shown) {
  CControlUI* button = Find(name);
  if (!button) return;
  button->SetText(Text(key, fallback).c_str());
  button->SetTag(static_cast<UINT_PTR>(id));
  button->SetEnabled(shown);
  button->SetVisible(shown);
}

void CZTTransferUI::SetIcon(const wchar_t* caption, const std::wstring& /*folderIconSource*/) {
  CControlUI* label = Find(caption);
  CControlUI* logo = Find(L"control_logo");
  auto* icon = logo ? static_cast<CUIIconImage*>(logo->GetInterface(L"IconImage")) : nullptr;
  if (!label || !icon) return;
  // Without a shell that knows the icon of a type, the program's own icons stand for them.
  const std::wstring file = GetModuleFolder() + (m_isFile ? L"icon\\default_file.ico" : L"icon\\default_folder.ico");
  icon->SetIconFile(file.c_str());
}

// The label may show a shortened name, so the tooltip keeps the full one.
void CZTTransferUI::SetNameLabel(const std::wstring& name, const std::wstring& extra) {
  if (CControlUI* label = Find(L"label_file")) {
    label->SetText(ShortenName(name, extra).c_str());
    label->SetToolTip(name.c_str());
  }
}

void CZTTransferUI::SetBar(uint64_t totalSize, uint64_t position) {
  CControlUI* control = Find(L"_transfer_progress");
  auto* bar = control ? static_cast<CProgressUI*>(control->GetInterface(L"Progress")) : nullptr;
  // With an unknown total of 0 the bar stays where it is.
  if (bar && totalSize != 0) bar->SetValue(Permille(totalSize, position));
}

bool CZTTransferUI::CreateSendItem(CPaintManagerUI* manager, int id, const std::wstring& sourcePath,
                                   const std::wstring& name, uint64_t totalSize, bool isFile) {
  m_name = name;
  m_isFile = isFile;
  if (!Build(manager, L"zt_translate_send.xml", id)) return false;
  const std::wstring size = FormatSize(totalSize);
  if (CControlUI* label = Find(L"label_transfer_progress")) {
    label->SetText((L"(" + size + L")").c_str());
    label->SetVisible(true);
  }
  SetNameLabel(name, size);
  // Hidden until ShowSpeedProgressAt has a time to put there.
  if (CControlUI* left = Find(L"label_lefttime")) left->SetVisible(false);
  SetIcon(L"label_sendfile", sourcePath);
  if (CControlUI* label = Find(L"label_sendfile")) {
    if (Find(L"control_logo")) {
      label->SetBkImage(L"control_send.png");
      label->SetTag(static_cast<UINT_PTR>(id));
    }
  }
  SetButton(L"btn_cancelsend", L"cancel", L"取消", id, true);
  return true;
}

bool CZTTransferUI::CreateReceiveItem(CPaintManagerUI* manager, int id, const std::wstring& name, uint64_t totalSize,
                                      uint64_t startPosition, bool isFile, bool resumable) {
  m_name = name;
  m_isFile = isFile;
  if (!Build(manager, L"zt_translate_receive.xml", id)) return false;
  SetIcon(L"label_receivefile", GetModuleFolder());
  if (CControlUI* label = Find(L"label_receivefile")) {
    if (Find(L"control_logo")) label->SetBkImage(L"control_receive.png");
  }
  const std::wstring size = FormatSize(totalSize);
  if (CControlUI* label = Find(L"label_transfer_progress")) {
    label->SetText((L"(" + size + L")").c_str());
    label->SetVisible(true);
  }
  SetNameLabel(name, size);
  if (CControlUI* left = Find(L"label_lefttime")) left->SetVisible(false);
  // Exactly one of accept and continue is offered, depending on resumable.
  SetButton(L"btn_acceptsend", L"receive", L"接收", id, !resumable);
  SetButton(L"btn_continuesend", L"continue_transfer", L"续传", id, resumable);
  SetButton(L"btn_saveas", L"save_as", L"另存为", id, true);
  SetButton(L"btn_refusereceive", L"refuse", L"拒绝", id, true);
  // Prepared but hidden; SetReceiving shows it once the offer is accepted.
  SetButton(L"btn_cancelreceive", L"cancel", L"取消", id, false);
  // A resumed transfer starts with its bar part filled: 512 KB already there of 1 MB puts it at
  // 512 of 1024.
  if (resumable) SetBar(totalSize, startPosition);
  return true;
}

void CZTTransferUI::SetReceiving(const std::wstring& name) {
  for (const wchar_t* button : {L"btn_saveas", L"btn_refusereceive", L"btn_acceptsend", L"btn_continuesend"}) {
    if (CControlUI* control = Find(button)) control->SetVisible(false);
  }
  Show(L"btn_cancelreceive", true);
  // The empty extra text drops the size from the label until the next progress call writes it
  // again.
  SetNameLabel(name, L"");
}

void CZTTransferUI::ShowProgress(const std::wstring& name, uint64_t totalSize, uint64_t position) {
  SetNameLabel(name, FormatSize(position) + L"/" + FormatSize(totalSize));
  SetBar(totalSize, position);
}

void CZTTransferUI::ShowSpeedProgress(const std::wstring& name, DWORD startTick, uint64_t totalSize,
                                      uint64_t startPosition, uint64_t position) {
  ShowSpeedProgressAt(GetTickCount(), name, startTick, totalSize, startPosition, position);
}

// Example: start tick 1000, now 3000, start position 0, position 2048000 of 4096000. The speed is
// 2048000 / 2000 = 1024 bytes per millisecond, and the 2048000 bytes left take 2048000 / 1024 /
// 1000 = 2 seconds.
void CZTTransferUI::ShowSpeedProgressAt(DWORD now, const std::wstring& name, DWORD startTick, uint64_t totalSize,
                                        uint64_t startPosition, uint64_t position) {
  double speed = 0;
  int64_t secondsLeft = 0;
  // With no time elapsed there is nothing to divide by, so speed and time left both stay 0.
  if (startTick < now) {
    // Counts only what moved in this run; bytes from before a resume would make the speed too
    // high.
    const double moved = position >= startPosition ? static_cast<double>(position - startPosition) : 0.0;
    speed = moved / static_cast<double>(now - startTick);
    if (speed > 0 && totalSize >= position) {
      // The division by 1000 turns milliseconds into seconds, and adding 0.5 rounds to the nearest
      // one.
      secondsLeft = static_cast<int64_t>(static_cast<double>(totalSize - position) / speed / 1000 + 0.5);
    }
  }
  if (CControlUI* label = Find(L"label_transfer_speed")) label->SetText(SpeedText(speed).c_str());
  if (CControlUI* label = Find(L"label_lefttime")) {
    label->SetVisible(true);
    label->SetText(LeftTimeText(secondsLeft).c_str());
  }
  SetNameLabel(name, FormatSize(position) + L"/" + FormatSize(totalSize));
  SetBar(totalSize, position);
}

std::wstring CZTTransferUI::SpeedText(double bytesPerMs) {
  // The format comes from the language file; only one number is given to it.
  const std::wstring format = CZTLanguage::GetInstance().GetText(L"TransferUI", L"speed", L"%.2fKB/s");
  // A language text without exactly one percent sign and an f gives way to the built-in format.
  const std::wstring safe = std::count(format.begin(), format.end(), L'%') == 1 && format.find(L"f") != std::wstring::npos
                                ? format
                                : std::wstring(L"%.2fKB/s");
  return Format(safe.c_str(), bytesPerMs);
}

// 3661 seconds give 01:01:01. Hours are not wrapped into days, so 360000 seconds give 100:00:00.
std::wstring CZTTransferUI::LeftTimeText(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  wchar_t text[64] = {};
  std::swprintf(text, 64, L"%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds % 3600 / 60), static_cast<long long>(seconds % 60));
  return text;
}

// The unit is chosen before rounding: 1536 gives 1.50KB, while 1048575, one byte short of a
// megabyte, gives 1024.00KB. G is the largest unit, so bigger sizes just get a larger number.
std::wstring CZTTransferUI::FormatSize(uint64_t n) {
  if (n < 1024) {
    wchar_t text[32] = {};
    std::swprintf(text, 32, L"%lluByte", static_cast<unsigned long long>(n));
    return text;
  }
  if (n < 1048576) return Format(L"%.2fKB", static_cast<float>(static_cast<double>(n) / 1024));
  if (n < 1073741824) return Format(L"%.2fMB", static_cast<float>(static_cast<double>(n) / 1048576));
  return Format(L"%.2fG", static_cast<float>(static_cast<double>(n) / 1073741824));
}

// Keeps the start and the last 6 characters, so a file's extension usually stays visible. A name
// of 30 with an extra of 6 exceeds 28: keep is 22, head is 16, and the result is 16 characters,
// three dots, 6 characters and the extra in parentheses.
std::wstring CZTTransferUI::ShortenName(const std::wstring& name, const std::wstring& extra) {
  std::wstring shortName = name;
  if (name.size() + extra.size() > kMaxShownChars) {
    // An extra text of 28 or more leaves no room, and the name shrinks to the dots and its tail.
    // The test also keeps the unsigned subtraction from wrapping.
    const size_t keep = extra.size() < kMaxShownChars ? kMaxShownChars - extra.size() : 0;
    const size_t head = keep > 6 ? keep - 6 : 0;
    const size_t tail = name.size() < 6 ? name.size() : 6;
    shortName = name.substr(0, head < name.size() ? head : name.size()) + L"..." + name.substr(name.size() - tail);
  }
  return extra.empty() ? shortName : shortName + L"(" + extra + L")";
}
