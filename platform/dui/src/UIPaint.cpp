// The paint steps of the controls: what each one hands the manager's drawing backend. Without a
// backend (the headless windows) every step returns at once.
#include <algorithm>
#include <vector>

#include "dui/UIEdit.h"
#include "dui/UIList.h"
#include "dui/UIManager.h"
#include "dui/UIMisc.h"

namespace DuiLib {
namespace {

// Fills and frames with a zero alpha byte are not drawn, as the skinned library blends them away.
bool Shows(DWORD argb) { return (argb >> 24) != 0; }
// Text colours ignore the alpha byte, as text drawing on Windows does.
DWORD Opaque(DWORD rgb) { return rgb | 0xFF000000u; }

// The rectangle left inside the padding: 0,0,100,20 with a padding of 4,2,4,2 becomes 4,2,96,18.
RECT Inner(const RECT& rc, const RECT& pad) {
  return RECT{rc.left + pad.left, rc.top + pad.top, rc.right - pad.right, rc.bottom - pad.bottom};
}

// Without a manager, or when it has no such font, the item keeps its default face and size and
// only the colour is set.
TDrawTextItem ItemInFont(CPaintManagerUI* manager, int font, DWORD color) {
  TDrawTextItem item;
  if (const TFontInfo* info = manager ? manager->GetFont(font) : nullptr) {
    item.face = info->name;
    item.size = info->size;
    item.bold = info->bold;
    item.italic = info->italic;
    item.underline = info->underline;
  }
  item.color = Opaque(color);
  return item;
}

// Turns parsed markup into items for the backend, one for each run and in the same order. A run
// with font -1 or colour 0 takes the control's own font or colour.
TDrawText FromMarkup(CPaintManagerUI* manager, const ParsedText& parsed, int font, DWORD color, UINT style) {
  TDrawText out;
  out.style = style;
  for (const TextRun& run : parsed.runs) {
    TDrawTextItem item = ItemInFont(manager, run.font >= 0 ? run.font : font, run.color ? run.color : color);
    // The tags can only add to the font: a run without a bold tag stays bold if its font is bold.
    item.bold = item.bold || run.bold;
    item.underline = item.underline || run.underline;
    if (run.link >= 0 && manager) {
      // Link colour and underline are applied last and so win over a colour tag around the link.
      item.color = Opaque(manager->GetDefaultLinkFontColor());
      item.underline = true;
    }
    switch (run.kind) {
      case TextRun::kText:
        item.text = run.text;
        break;
      case TextRun::kImage:
        item.kind = TDrawTextItem::kImage;
        item.image = run.image;
        break;
      case TextRun::kGap:
        item.kind = TDrawTextItem::kGap;
        item.gap = run.gap;
        break;
      case TextRun::kNewLine:
        item.kind = TDrawTextItem::kNewLine;
        break;
    }
    out.items.push_back(std::move(item));
  }
  return out;
}

// A list row's image from its list: selected, else hot, else the normal one.
void PaintRowImage(IRenderUI* renderer, const RECT& rc, IListOwnerUI* owner, bool selected, bool hot) {
  if (!renderer || !owner) return;
  TListInfoUI* info = owner->GetListInfo();
  if (!info) return;
  const CDuiString* image = &info->sBkImage;
  // A state without a picture falls through to the next one: a selected row with no selected image
  // still shows the hot image under the mouse, and otherwise the normal one.
  if (selected && !info->sSelectedImage.empty()) {
    image = &info->sSelectedImage;
  } else if (hot && !info->sHotImage.empty()) {
    image = &info->sHotImage;
  }
  if (!image->empty()) renderer->DrawImage(rc, *image);
}

void PaintRowText(IRenderUI* renderer, CPaintManagerUI* manager, const RECT& rc, IListOwnerUI* owner, bool selected,
                  const std::wstring& text) {
  if (!renderer || text.empty()) return;
  TListInfoUI* info = owner ? owner->GetListInfo() : nullptr;
  int font = info ? info->nFont : -1;
  // A colour of 0 counts as not set. A selected row tries the selected colour, then the list's
  // text colour, and the manager's default comes last.
  DWORD color = info ? (selected && info->dwSelectedTextColor ? info->dwSelectedTextColor : info->dwTextColor) : 0;
  if (!color && manager) color = manager->GetDefaultFontColor();
  TDrawText out;
  // A row without list information is still drawn, on one line and centred vertically.
  out.style = info ? info->uTextStyle : (DT_VCENTER | DT_SINGLELINE);
  TDrawTextItem item = ItemInFont(manager, font, color);
  item.text = text;
  out.items.push_back(std::move(item));
  renderer->DrawText(rc, out);
}

}  // namespace

// ---- CControlUI ----

IRenderUI* CControlUI::GetRenderer() const { return m_pManager ? m_pManager->GetRenderer() : nullptr; }

// The device context is not used; the colour goes to the backend, and a missing backend or a zero
// alpha byte draws nothing.
void CControlUI::PaintBkColor(HDC) {
  IRenderUI* renderer = GetRenderer();
  if (renderer && Shows(m_dwBackColor)) renderer->FillRect(m_rcItem, m_dwBackColor);
}

void CControlUI::PaintBkImage(HDC) {
  IRenderUI* renderer = GetRenderer();
  if (renderer && !m_sBkImage.empty()) renderer->DrawImage(m_rcItem, m_sBkImage);
}

void CControlUI::PaintBorder(HDC) {
  IRenderUI* renderer = GetRenderer();
  if (renderer && m_nBorderSize > 0 && Shows(m_dwBorderColor)) {
    renderer->DrawBorder(m_rcItem, m_nBorderSize, m_dwBorderColor);
  }
}

// ---- labels and buttons ----

DWORD CLabelUI::PaintTextColor() const {
  // A disabled label without a disabled colour of its own falls back to the normal text colour,
  // and that to the manager's default.
  if (!IsEnabled() && m_dwDisabledTextColor) return m_dwDisabledTextColor;
  if (m_dwTextColor) return m_dwTextColor;
  return m_pManager ? m_pManager->GetDefaultFontColor() : 0;
}

void CLabelUI::PaintText(HDC) {
  IRenderUI* renderer = GetRenderer();
  if (!renderer || m_parsed.runs.empty()) return;
  // Font, colour and style are passed as the fallback for runs whose tags set none.
  renderer->DrawText(Inner(m_rcItem, m_rcTextPadding),
                     FromMarkup(m_pManager, m_parsed, m_iFont, PaintTextColor(), m_uTextStyle));
}

DWORD CButtonUI::PaintTextColor() const {
  // The hot colour counts only while the button is enabled, so a button disabled under the mouse
  // does not keep it.
  if ((m_uButtonState & UISTATE_HOT) && m_dwHotTextColor && IsEnabled()) return m_dwHotTextColor;
  return CLabelUI::PaintTextColor();
}

void CButtonUI::PaintStatusImage(HDC) {
  IRenderUI* renderer = GetRenderer();
  if (!renderer) return;
  const CDuiString* image = &m_sNormalImage;
  // Disabled comes before pushed, pushed before hot, and a state with no picture is passed over. A
  // button that is both pushed and hot but has only a hot image therefore shows the hot one.
  if (!IsEnabled() && !m_sDisabledImage.empty()) {
    image = &m_sDisabledImage;
  } else if ((m_uButtonState & UISTATE_PUSHED) && !m_sPushedImage.empty()) {
    image = &m_sPushedImage;
  } else if ((m_uButtonState & UISTATE_HOT) && !m_sHotImage.empty()) {
    image = &m_sHotImage;
  }
  if (!image->empty()) renderer->DrawImage(m_rcItem, *image);
  // The foreground image is drawn second, so it lies over whichever state image was chosen.
  if (!m_sForeImage.empty()) renderer->DrawImage(m_rcItem, m_sForeImage);
}

void COptionUI::PaintStatusImage(HDC hDC) {
  IRenderUI* renderer = GetRenderer();
  if (!renderer) return;
  // The selected image replaces all of the button's state images, hot and pushed included. Without
  // one, a selected option looks like a plain button.
  if (!m_bSelected || m_sSelectedImage.empty()) {
    CButtonUI::PaintStatusImage(hDC);
    return;
  }
  renderer->DrawImage(m_rcItem, m_sSelectedImage);
  if (!m_sForeImage.empty()) renderer->DrawImage(m_rcItem, m_sForeImage);
}

// ---- edits ----

void CEditUI::PaintText(HDC) {
  IRenderUI* renderer = GetRenderer();
  if (!renderer) return;
  // The caret and the selection show while the edit has the focus; an empty edit shows its prompt.
  const bool focused = IsFocused() && IsEnabled();
  // A focused edit goes on even with no text and no prompt, because its caret still has to be
  // drawn.
  if (m_sText.empty() && m_sPrompt.empty() && !focused) return;
  TDrawText out;
  // The end ellipsis is taken out of the style, as it would put dots in place of characters that
  // the caret and selection positions count.
  out.style = (m_uTextStyle | DT_SINGLELINE) & ~static_cast<UINT>(DT_END_ELLIPSIS);
  TDrawTextItem item = ItemInFont(m_pManager, m_iFont, m_sText.empty() ? m_dwPromptColor : PaintTextColor());
  if (m_sText.empty()) {
    item.text = m_sPrompt;
  } else {
    // One star stands for each character, so caret and selection positions fit the masked text
    // unchanged.
    item.text = m_bPasswordMode ? std::wstring(m_sText.size(), L'*') : m_sText;
  }
  out.items.push_back(std::move(item));
  if (focused) {
    // The length is that of the real text and not of the prompt, so the caret of an empty edit
    // stands at 0, before the prompt.
    const long size = static_cast<long>(m_sText.size());
    // The caret sits at the selection's end, clamped because the stored position may lie outside
    // the text; a read-only edit gets -1 in place of a position.
    out.caret = m_bReadOnly ? -1 : std::clamp(m_nSelEnd, 0L, size);
    if (m_nSelStart != m_nSelEnd) {
      out.selStart = std::clamp(m_nSelStart, 0L, size);
      out.selEnd = std::clamp(m_nSelEnd, 0L, size);
    }
  }
  renderer->DrawText(Inner(m_rcItem, m_rcTextPadding), out);
}

void CRichEditUI::PaintText(HDC) {
  IRenderUI* renderer = GetRenderer();
  if (!renderer || m_chars.empty()) return;
  // One flag for each character lets the main loop look up link membership directly instead of
  // searching the ranges again.
  std::vector<bool> inLink(m_chars.size(), false);
  for (const LinkRange& link : GetLinks()) {
    // Ranges are cut to the text: a link from -5 to 3 marks characters 0 to 2, the end being
    // exclusive.
    for (long i = std::max(0L, link.start); i < link.end && i < GetTextLength(); ++i) inLink[static_cast<size_t>(i)] = true;
  }
  TDrawTextItem base = ItemInFont(m_pManager, -1, m_pManager ? m_pManager->GetDefaultFontColor() : 0);
  TDrawText out;
  out.style = DT_LEFT;
  // A history that was scrolled to its end shows its newest lines.
  out.keepEnd = m_nScrollToEnd > 0;
  // Builds an item from the base font and lays the character's format over it. An empty face, a
  // height of 0 or a colour of 0 leaves the base value, while bold and italic are always taken
  // from the format.
  auto itemFor = [&](const RichCharFormat& format, bool link) {
    TDrawTextItem item = base;
    if (!format.face.empty()) item.face = format.face;
    // A height of 12 points gives 12 * 96 / 72 = 16 pixels.
    if (format.height > 0) item.size = format.height * 96 / 72;  // points at 96 dots an inch
    // The rich edit keeps colours as Windows does, 0x00BBGGRR.
    DWORD c = format.color;
    // Red and blue change places for the backend: 0x000000FF, which is red, becomes 0xFFFF0000.
    if (c) item.color = 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    item.bold = format.bold;
    item.italic = format.italic;
    item.underline = format.underline || link || !format.link.empty();
    // Set after the character's own colour, so a link is drawn in the link colour whatever its
    // format says.
    if ((link || !format.link.empty()) && m_pManager) item.color = Opaque(m_pManager->GetDefaultLinkFontColor());
    return item;
  };
  bool lastIsText = false;  // the last item takes the next character of the same format
  for (size_t i = 0; i < m_chars.size(); ++i) {
    wchar_t ch = m_chars[i];
    // Characters beyond the end of the format list use the default format, which also keeps the
    // index in range.
    const RichCharFormat& format = i < m_formats.size() ? m_formats[i] : m_defaultFormat;
    if (ch == L'\r' || ch == L'\n') {
      TDrawTextItem item = itemFor(format, false);
      item.kind = TDrawTextItem::kNewLine;
      out.items.push_back(std::move(item));
      // The next character must start a new item, or it would be appended to an item that holds no
      // text.
      lastIsText = false;
      continue;
    }
    // Only the placeholder character is looked up as an object. If none is found there, the
    // character goes on below as ordinary text.
    std::shared_ptr<IRichEditObject> object = ch == kObjectChar ? GetObjectAt(static_cast<long>(i)) : nullptr;
    RichObjectView view;
    // The view is used only if it has pixels and all four sizes are positive; otherwise the object
    // is drawn by its description.
    if (object && object->GetView(&view) && view.pixels && view.width > 0 && view.height > 0 &&
        view.pixelWidth > 0 && view.pixelHeight > 0) {
      // An object with a picture draws it in its place in the line.
      TDrawTextItem item = itemFor(format, false);
      item.kind = TDrawTextItem::kPixels;
      item.pixels = view.pixels;
      item.pixelWidth = view.pixelWidth;
      item.pixelHeight = view.pixelHeight;
      // The pixel sizes describe the source picture, and these two carry the view's separate width
      // and height.
      item.width = view.width;
      item.height = view.height;
      out.items.push_back(std::move(item));
      lastIsText = false;
      continue;
    }
    if (object) {
      // An object without a picture shows as its description, set apart in grey.
      TDrawTextItem item = itemFor(format, false);
      item.text = L"[" + object->Describe() + L"]";
      item.color = 0xFF808080u;
      item.underline = false;
      out.items.push_back(std::move(item));
      // Keeps the text that follows from joining the description.
      lastIsText = false;
      continue;
    }
    TDrawTextItem item = itemFor(format, inLink[i]);
    TDrawTextItem* last = lastIsText ? &out.items.back() : nullptr;
    // Neighbours that look the same share one item, so a hundred characters in one format make one
    // item and not a hundred. The pointer is fetched anew for each character because push_back can
    // move the items.
    if (last && last->face == item.face && last->size == item.size && last->color == item.color &&
        last->bold == item.bold && last->italic == item.italic && last->underline == item.underline) {
      last->text.push_back(ch);
      continue;
    }
    item.text.assign(1, ch);
    out.items.push_back(std::move(item));
    lastIsText = true;
  }
  // The text keeps a margin of 2 on every side.
  renderer->DrawText(Inner(m_rcItem, RECT{2, 2, 2, 2}), out);
}

// ---- combos ----

void CComboUI::PaintStatusImage(HDC) {
  IRenderUI* renderer = GetRenderer();
  if (!renderer) return;
  // The pushed image shows while the list is dropped down. A disabled combo with its own image
  // shows that one even then.
  const CDuiString* image = &m_sNormalImage;
  if (!IsEnabled() && !m_sDisabledImage.empty()) image = &m_sDisabledImage;
  else if (m_bDropped && !m_sPushedImage.empty()) image = &m_sPushedImage;
  if (!image->empty()) renderer->DrawImage(m_rcItem, *image);
}

void CComboUI::PaintText(HDC) {
  IRenderUI* renderer = GetRenderer();
  const std::wstring text = GetText();
  if (!renderer || text.empty()) return;
  // Left of the drop-down arrow, which takes the combo's height at its right.
  RECT rc = Inner(m_rcItem, RECT{6, 0, 0, 0});
  // In a combo 120 wide and 24 high the text runs from 6 to 120 - 24 = 96. Taking the smaller of
  // the two lengths stops the right edge at the left one in a narrow combo, and the next line then
  // leaves.
  rc.right -= std::min<LONG>(rc.right - rc.left, m_rcItem.bottom - m_rcItem.top);
  if (rc.right <= rc.left) return;
  TDrawText out;
  out.style = DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
  // An enabled combo uses the list's text colour, or the manager's default if that is 0; a
  // disabled one has a fixed grey.
  TDrawTextItem item = ItemInFont(m_pManager, m_ListInfo.nFont,
                                  IsEnabled() ? (m_ListInfo.dwTextColor ? m_ListInfo.dwTextColor
                                                 : m_pManager ? m_pManager->GetDefaultFontColor() : 0)
                                              : 0xFFB8BCC2u);
  item.text = text;
  out.items.push_back(std::move(item));
  renderer->DrawText(rc, out);
}

// ---- progress and hosted windows ----

void CProgressUI::PaintStatusImage(HDC) {
  IRenderUI* renderer = GetRenderer();
  // A range of one value draws nothing, which also keeps the divisions below from dividing by
  // zero.
  if (!renderer || m_sForeImage.empty() || m_nMax <= m_nMin) return;
  RECT part = m_rcItem;
  long long done = static_cast<long long>(m_nValue - m_nMin);
  long long range = static_cast<long long>(m_nMax - m_nMin);
  if (m_bHorizontal) {
    // With 0 to 100 and a value of 25, a bar 200 wide is filled over its first 200 * 25 / 100 =
    // 50.
    part.right = part.left + static_cast<LONG>((part.right - part.left) * done / range);
  } else {
    // A vertical bar fills from the bottom upwards, so its top edge moves.
    part.top = part.bottom - static_cast<LONG>((part.bottom - part.top) * done / range);
  }
  // The image is drawn at full size through a clip, so progress uncovers it instead of squeezing
  // it. The clip has to be popped again, or later drawing would be cut to the bar.
  renderer->PushClip(part);
  renderer->DrawImage(m_rcItem, m_sForeImage);
  renderer->PopClip();
}

// Copies the bitmap behind a window's device context as 32-bit pixels, top row first. It returns
// false for a null or dead window and when the bitmap cannot be read; the outputs can be filled in
// even then, so callers must go by the result.
bool ReadWindowPixels(HWND window, int* width, int* height, std::vector<uint32_t>* pixels) {
  HDC dc = window && IsWindow(window) ? GetDC(window) : nullptr;
  if (!dc) return false;
  // BITMAPINFO itself has room for only one colour entry; the space behind the header holds the
  // full table GetDIBits may write for bitmaps of few colours.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  BITMAPINFO* bmi = reinterpret_cast<BITMAPINFO*>(&info);
  HBITMAP surface = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
  // With no buffer and a bit count of 0, GetDIBits only fills in the header, and that gives the
  // size needed for the second call.
  bool ok = surface && GetDIBits(dc, surface, 0, 0, nullptr, bmi, DIB_RGB_COLORS) && info.header.biWidth > 0;
  if (ok) {
    *width = info.header.biWidth;
    *height = info.header.biHeight < 0 ? -info.header.biHeight : info.header.biHeight;
    // A negative height asks for rows from top to bottom; a positive one would deliver the picture
    // upside down for this use.
    info.header.biHeight = -*height;
    info.header.biBitCount = 32;
    info.header.biCompression = BI_RGB;
    // At 32 bits a row needs no padding, so width times height values hold the whole picture.
    pixels->assign(static_cast<size_t>(*width) * static_cast<size_t>(*height), 0);
    ok = GetDIBits(dc, surface, 0, static_cast<UINT>(*height), pixels->data(), bmi, DIB_RGB_COLORS) > 0;
  }
  // Reached whether or not the reading worked, so the device context is released in both cases.
  ReleaseDC(window, dc);
  return ok;
}

void CNativeWindowUI::PaintBkImage(HDC hDC) {
  // The control's own background goes first and the window's pixels are laid over it.
  CControlUI::PaintBkImage(hDC);
  IRenderUI* renderer = GetRenderer();
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  if (!renderer || !ReadWindowPixels(m_hWnd, &width, &height, &pixels)) return;
  // The row length is four bytes a pixel. The buffer is local, so the backend has to be done with
  // it when the call returns.
  renderer->DrawPixels(m_rcItem, width, height, pixels.data(), static_cast<size_t>(width) * 4);
}

// ---- list rows ----

void CListElementUI::PaintBkImage(HDC hDC) {
  // The list's row image goes first, so a background image set on the row itself lies on top of
  // it.
  PaintRowImage(GetRenderer(), m_rcItem, m_pOwner, m_bSelected, (m_uButtonState & UISTATE_HOT) != 0);
  CControlUI::PaintBkImage(hDC);
}

void CListContainerElementUI::PaintBkImage(HDC hDC) {
  PaintRowImage(GetRenderer(), m_rcItem, m_pOwner, m_bSelected, (m_uButtonState & UISTATE_HOT) != 0);
  CControlUI::PaintBkImage(hDC);
}

void CListLabelElementUI::PaintText(HDC) {
  PaintRowText(GetRenderer(), m_pManager, m_rcItem, m_pOwner, m_bSelected, m_sText);
}

void CListTextElementUI::PaintText(HDC hDC) {
  TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
  // Without list information or columns the row is drawn as one label across its full width.
  if (!info || info->nColumns == 0) {
    CListLabelElementUI::PaintText(hDC);
    return;
  }
  // The loop stops at the smaller of the two counts, so columns the row has no text for stay
  // blank.
  for (int i = 0; i < info->nColumns && i < GetColumnCount(); ++i) {
    // Left and right come from the list's column, top and bottom from the row, which keeps the
    // cells of all rows in line.
    RECT cell{info->rcColumn[i].left, m_rcItem.top, info->rcColumn[i].right, m_rcItem.bottom};
    PaintRowText(GetRenderer(), m_pManager, cell, m_pOwner, m_bSelected, m_texts[static_cast<size_t>(i)]);
  }
}

}  // namespace DuiLib
