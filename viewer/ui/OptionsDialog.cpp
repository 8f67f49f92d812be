/*
 * Shows a ConnectionConfig in the dialog's controls and writes it back on OK. onInitDialog binds
 * the controls, fills them from the options and then greys out what does not apply; onCommand and
 * onMessage keep the greying, the slider numbers and the scale text in step with the user. The
 * options are touched only in onOk, so Cancel needs no undo. The config must be set before the
 * dialog opens and is not owned.
 */
#include "viewer/ui/OptionsDialog.h"

#include <cwctype>
#include <string>

namespace {

struct Encoding {
  const wchar_t* name;
  int code;
};
// The position here is also the index in the combo box, so the items must keep this order, and
// kHextileIndex must follow Hextile if rows move.
const Encoding kEncodings[] = {{L"Raw", 0}, {L"Hextile", 5}, {L"Tight", 7}, {L"RRE", 2}, {L"ZRLE", 16}};
constexpr int kHextileIndex = 1;
constexpr int kTightCode = 7;
constexpr int kZrleCode = 16;
// "Auto" must stay last: the fit-window option selects the last item.
const wchar_t* const kScales[] = {L"25", L"50", L"75", L"90", L"100", L"125", L"150", L"Auto"};
// Slider position shown when a level is -1, that is, switched off.
constexpr int kDefaultTrackPos = 6;

const int kCompressionGroup[] = {OptionsDialog::kCompressionLevel, OptionsDialog::kCompressionText,
                                 OptionsDialog::kCompressionFast, OptionsDialog::kCompressionBest,
                                 OptionsDialog::kCompressionLabel};
const int kJpegGroup[] = {OptionsDialog::kJpegQuality, OptionsDialog::kJpegText, OptionsDialog::kJpegPoor,
                          OptionsDialog::kJpegBest, OptionsDialog::kJpegLabel};

// A whole number (digits only, no sign), or -1.
long long WholeNumber(const wchar_t* text) {
  std::wstring s = text != nullptr ? text : L"";
  if (s.empty() || s.size() > 9) return -1;
  for (wchar_t c : s) {
    if (!std::iswdigit(static_cast<wint_t>(c))) return -1;
  }
  return std::stoll(s);
}

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

}  // namespace

OptionsDialog::OptionsDialog() : BaseDialog(kResourceId) {}

// "0" becomes "1", "999" becomes "400" and "007" becomes "7". "auto" in lower case is not
// recognised and becomes "100".
StringStorage OptionsDialog::correctedScaleText(const wchar_t* text) {
  long long n = WholeNumber(text);
  if (n >= 0) return StringStorage(std::to_wstring(std::min(400LL, std::max(1LL, n))).c_str());
  if (text != nullptr && std::wstring(text) == L"Auto") return StringStorage(L"Auto");
  return StringStorage(L"100");
}

void OptionsDialog::enableGroup(const int* ids, size_t count, bool enabled) {
  for (size_t i = 0; i < count; ++i) EnableWindow(GetDlgItem(getHWnd(), ids[i]), enabled ? TRUE : FALSE);
}

INT_PTR OptionsDialog::onInitDialog() {
  HWND dialog = getHWnd();
  setControlById(m_encoding, kEncoding);
  setControlById(m_scale, kScale);
  setControlById(m_compression, kCompressionLevel);
  setControlById(m_quality, kJpegQuality);
  setControlById(m_customCompression, kCustomCompression);
  setControlById(m_allowJpeg, kAllowJpeg);
  setControlById(m_8bit, k8Bit);
  setControlById(m_viewOnly, kViewOnly);
  // Without options the controls are bound but stay unfilled, and onOk then closes without
  // writing.
  if (m_config == nullptr) return TRUE;

  // Stays on Hextile when the preferred code is not in the table.
  int selected = kHextileIndex;
  for (size_t i = 0; i < std::size(kEncodings); ++i) {
    m_encoding.addItem(kEncodings[i].name, kEncodings[i].code);
    if (kEncodings[i].code == m_config->getPreferredEncoding()) selected = static_cast<int>(i);
  }
  m_encoding.setSelectedItem(selected);

  int level = m_config->getCompressionLevel();
  int quality = m_config->getJpegCompressionLevel();
  m_8bit.check(m_config->isUsing8BitColor());
  m_customCompression.check(level != -1);
  m_allowJpeg.check(quality != -1);
  CheckDlgButton(dialog, kCopyRect, m_config->isCopyRectAllowed() ? BST_CHECKED : BST_UNCHECKED);
  m_viewOnly.check(m_config->isViewOnly());
  // The box says the opposite of the option: it is ticked when the clipboard is off.
  CheckDlgButton(dialog, kNoClipboard, m_config->isClipboardEnabled() ? BST_UNCHECKED : BST_CHECKED);
  CheckDlgButton(dialog, kFullScreen, m_config->isFullscreenEnabled() ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kDeiconify, m_config->isDeiconifyOnRemoteBellEnabled() ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kSwapMouse, m_config->isMouseSwapEnabled() ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kShared, m_config->getSharedFlag() ? BST_CHECKED : BST_UNCHECKED);
  // Greyed only: onOk still reads the box and so writes the same value back.
  if (m_connected) EnableWindow(GetDlgItem(dialog, kShared), FALSE);

  for (const wchar_t* scale : kScales) m_scale.addItem(scale);
  if (m_config->isFitWindowEnabled()) {
    m_scale.setSelectedItem(static_cast<int>(std::size(kScales)) - 1);
  } else {
    int denominator = m_config->getScaleDenominator();
    // Shown as a whole percentage, rounded down: 3/2 gives 150 and 1/3 gives 33. A zero
    // denominator is caught before the division and shows 100.
    m_scale.setSignedInt(denominator == 0 ? 100 : m_config->getScaleNumerator() * 100 / denominator);
  }

  // Two flags make three choices. If neither is set, no button is ticked, and onOk then leaves
  // both flags alone unless the user picks one.
  bool shape = m_config->isRequestingShapeUpdates(), ignore = m_config->isIgnoringShapeUpdates();
  if (shape && !ignore) CheckDlgButton(dialog, kTrackCursor, BST_CHECKED);
  if (!shape && ignore) CheckDlgButton(dialog, kServerCursor, BST_CHECKED);
  if (shape && ignore) CheckDlgButton(dialog, kNoRemoteCursor, BST_CHECKED);
  switch (m_config->getLocalCursorShape()) {
    case 0: CheckDlgButton(dialog, kNoLocalCursor, BST_CHECKED); break;
    case 2: CheckDlgButton(dialog, kArrow, BST_CHECKED); break;
    case 3: CheckDlgButton(dialog, kSmallDot, BST_CHECKED); break;
    // Shape 1, and also a value outside the known ones, shows as the normal dot.
    default: CheckDlgButton(dialog, kNormalDot, BST_CHECKED); break;
  }

  // The range goes before the position, because a trackbar holds its position within its current
  // range.
  m_compression.setRange(0, 9);
  m_quality.setRange(0, 9);
  m_compression.setPos(level == -1 ? kDefaultTrackPos : level);
  m_quality.setPos(quality == -1 ? kDefaultTrackPos : quality);
  SetDlgItemInt(dialog, kCompressionText, static_cast<UINT>(m_compression.getPos()), TRUE);
  SetDlgItemInt(dialog, kJpegText, static_cast<UINT>(m_quality.getPos()), TRUE);

  EnableWindow(GetDlgItem(dialog, kSwapMouse), m_viewOnly.isChecked() ? FALSE : TRUE);
  // The order matters: the group updates look only at their own check boxes, and the encoding and
  // colour handlers after them may switch the groups off again.
  updateCompressionGroup();
  updateJpegGroup();
  onEncodingChanged();
  onColourChanged();
  return TRUE;
}

// No selection gives an index of -1, which falls back to Hextile's code, 5.
int OptionsDialog::selectedEncoding() {
  int index = m_encoding.getSelectedItemIndex();
  if (index < 0 || index >= static_cast<int>(std::size(kEncodings))) return kEncodings[kHextileIndex].code;
  return kEncodings[index].code;
}

void OptionsDialog::updateCompressionGroup() {
  enableGroup(kCompressionGroup, std::size(kCompressionGroup), m_customCompression.isChecked());
}

void OptionsDialog::updateJpegGroup() { enableGroup(kJpegGroup, std::size(kJpegGroup), m_allowJpeg.isChecked()); }

void OptionsDialog::onEncodingChanged() {
  int code = selectedEncoding();
  // Leaves the compression controls in whatever state they had.
  if (code == kZrleCode) return;
  if (code == kTightCode) {
    m_customCompression.setEnabled(true);
    updateCompressionGroup();
    return;
  }
  // The box is disabled but keeps its tick, so choosing Tight again brings the group back as it
  // was, and onOk still stores the level by that tick.
  m_customCompression.setEnabled(false);
  enableGroup(kCompressionGroup, std::size(kCompressionGroup), false);
}

void OptionsDialog::onColourChanged() {
  // 8-bit colour overrides the JPEG box without clearing it; turning it off restores the group
  // from the tick.
  if (m_8bit.isChecked()) {
    m_allowJpeg.setEnabled(false);
    enableGroup(kJpegGroup, std::size(kJpegGroup), false);
    return;
  }
  m_allowJpeg.setEnabled(true);
  updateJpegGroup();
}

// A trackbar reports its moves to its parent as WM_HSCROLL with its own window in lParam, which
// tells the two sliders apart.
void OptionsDialog::onMessage(UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_HSCROLL) return;
  auto from = reinterpret_cast<HWND>(lParam);
  if (from == m_compression.getWindow()) {
    SetDlgItemInt(getHWnd(), kCompressionText, static_cast<UINT>(m_compression.getPos()), TRUE);
  } else if (from == m_quality.getWindow()) {
    SetDlgItemInt(getHWnd(), kJpegText, static_cast<UINT>(m_quality.getPos()), TRUE);
  }
}

INT_PTR OptionsDialog::onCommand(UINT controlId, UINT notificationCode) {
  switch (controlId) {
    case IDOK:
      onOk();
      return TRUE;
    case IDCANCEL:
      kill(0);
      return TRUE;
    case kEncoding:
      if (notificationCode == CBN_SELCHANGE) onEncodingChanged();
      return TRUE;
    case k8Bit:
      if (notificationCode == BN_CLICKED) onColourChanged();
      return TRUE;
    case kCustomCompression:
      if (notificationCode == BN_CLICKED) updateCompressionGroup();
      return TRUE;
    case kAllowJpeg:
      if (notificationCode == BN_CLICKED) updateJpegGroup();
      return TRUE;
    case kViewOnly:
      if (notificationCode == BN_CLICKED) {
        EnableWindow(GetDlgItem(getHWnd(), kSwapMouse), m_viewOnly.isChecked() ? FALSE : TRUE);
      }
      return TRUE;
    case kScale:
      // Corrected on leaving the box rather than at each key, so that half-typed numbers are not
      // changed under the user.
      if (notificationCode == CBN_KILLFOCUS) {
        StringStorage text;
        m_scale.getText(&text);
        m_scale.setText(correctedScaleText(text.getString()).getString());
      }
      return TRUE;
    default:
      return FALSE;
  }
}

void OptionsDialog::onOk() {
  if (m_config == nullptr) {
    kill(0);
    return;
  }
  HWND dialog = getHWnd();
  m_config->setPreferredEncoding(static_cast<char>(selectedEncoding()));
  // The tick decides between a level of 0 to 9 and -1, the same mark that onInitDialog reads as
  // off.
  m_config->setCustomCompressionLevel(m_customCompression.isChecked()
                                          ? static_cast<int>(std::min(9L, std::max(0L, m_compression.getPos())))
                                          : -1);
  m_config->setJpegCompressionLevel(m_allowJpeg.isChecked() ? static_cast<int>(m_quality.getPos()) : -1);
  m_config->set8BitColor(Checked(dialog, k8Bit));
  m_config->allowCopyRect(Checked(dialog, kCopyRect));
  m_config->setViewOnly(Checked(dialog, kViewOnly));
  m_config->enableClipboard(!Checked(dialog, kNoClipboard));
  m_config->enableFullscreen(Checked(dialog, kFullScreen));
  m_config->deiconifyOnRemoteBell(Checked(dialog, kDeiconify));
  m_config->swapMouse(Checked(dialog, kSwapMouse));
  m_config->setSharedFlag(Checked(dialog, kShared));
  StringStorage scale;
  m_scale.getText(&scale);
  long long n = WholeNumber(scale.getString());
  // "150" is stored as 150/100 with fitting off. Text that is not a whole number, such as "Auto",
  // turns fitting on and sets no scale.
  if (n >= 0) {
    m_config->setScale(static_cast<int>(n), 100);
    m_config->fitWindow(false);
  } else {
    m_config->fitWindow(true);
  }
  if (Checked(dialog, kTrackCursor)) {
    m_config->requestShapeUpdates(true);
    m_config->ignoreShapeUpdates(false);
  } else if (Checked(dialog, kServerCursor)) {
    m_config->requestShapeUpdates(false);
    m_config->ignoreShapeUpdates(true);
  } else if (Checked(dialog, kNoRemoteCursor)) {
    m_config->requestShapeUpdates(true);
    m_config->ignoreShapeUpdates(true);
  }
  // The normal dot is the default, so its button needs no test. The numbers must match the switch
  // in onInitDialog.
  int shape = 1;
  if (Checked(dialog, kSmallDot)) {
    shape = 3;
  } else if (Checked(dialog, kArrow)) {
    shape = 2;
  } else if (Checked(dialog, kNoLocalCursor)) {
    shape = 0;
  }
  m_config->setLocalCursorShape(shape);
  kill(1);
}
