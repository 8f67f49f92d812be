/*
 * Shows a popup with a grid of colour buttons and reports each picked colour through a timer.
 * OnInitWindow builds the grid in code inside the skin's swatch control. A click updates m_current
 * and the swatch, appends the colour to m_pending and starts a timer; the timer's notification
 * takes the front entry and hands it to the callback. Colours are held as 0xAARRGGBB and converted
 * to or from COLORREF only in the constructor and at the callback.
 */
#include "ui/webchat/CColorPicker.h"

using namespace DuiLib;

const BYTE CColorPicker::kColors[kRows][kColumns][3] = {
    {{0, 0, 0}, {165, 42, 0}, {0, 64, 64}, {0, 85, 0}, {0, 0, 94}, {0, 0, 139}, {75, 0, 130}, {40, 40, 40}},
    {{139, 0, 0}, {255, 104, 32}, {139, 139, 0}, {0, 147, 0}, {56, 142, 142}, {0, 0, 255}, {123, 123, 192}, {102, 102, 102}},
    {{255, 0, 0}, {255, 173, 91}, {50, 205, 50}, {60, 179, 113}, {127, 255, 212}, {125, 158, 192}, {128, 0, 128}, {127, 127, 127}},
    {{255, 192, 203}, {255, 215, 0}, {255, 255, 0}, {0, 255, 0}, {64, 224, 208}, {192, 255, 255}, {72, 0, 72}, {192, 192, 192}},
    {{255, 228, 225}, {210, 180, 140}, {255, 255, 224}, {152, 251, 152}, {175, 238, 238}, {104, 131, 139}, {230, 230, 250}, {160, 32, 240}},
};

CColorPicker::CColorPicker(bool deleteSelf, int x, int y, COLORREF initial, CColorPickerCallback* callback)
    : CZTWindowImplBase(deleteSelf), m_x(x), m_y(y), m_current(ToUiColor(initial)), m_callback(callback) {}

DWORD CColorPicker::ToUiColor(COLORREF color) {
  // Red and blue swap places while green stays: (165, 42, 0) is COLORREF 0x00002AA5 and becomes
  // 0xFFA52A00.
  return 0xFF000000u | (color & 0xFFu) << 16 | (color & 0xFF00u) | (color >> 16 & 0xFFu);
}

COLORREF CColorPicker::ToColorRef(DWORD uiColor) {
  return (uiColor >> 16 & 0xFFu) | (uiColor & 0xFF00u) | (uiColor & 0xFFu) << 16;
}

void CColorPicker::OnInitWindow() {
  CControlUI* swatch = FindControl(L"color");
  if (swatch) {
    swatch->SetBkColor(m_current);
    // The grid goes into the swatch control itself; if that is no container, the cast gives null
    // and the loop never starts.
    auto* grid = dynamic_cast<CContainerUI*>(swatch);
    for (int r = 0; grid && r < kRows; ++r) {
      auto* row = new CHorizontalLayoutUI;
      row->SetFixedHeight(12);
      grid->Add(row);
      for (int c = 0; c < kColumns; ++c) {
        // Spacers stand only between buttons, so a row needs 8 * 10 + 7 * 2 = 94 pixels.
        if (c > 0) {
          auto* spacer = new CControlUI;
          spacer->SetFixedWidth(2);
          row->Add(spacer);
        }
        auto* button = new CButtonUI;
        button->SetAttributeList(L"bordersize=\"1\" bordercolor=\"#FF000000\" width=\"10\" height=\"10\"");
        const BYTE* rgb = kColors[r][c];
        button->SetBkColor(0xFF000000u | DWORD(rgb[0]) << 16 | DWORD(rgb[1]) << 8 | rgb[2]);
        row->Add(button);
      }
    }
  }
  SIZE size = m_PaintManager.GetInitSize();
  // m_x is the horizontal centre and m_y the bottom edge: a 100 x 80 window for (300, 400) has its
  // top-left corner at (250, 320).
  SetWindowPos(m_hWnd, nullptr, m_x - size.cx / 2, m_y - size.cy, size.cx, size.cy,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void CColorPicker::OnNotify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_TIMER) {
    UINT id = static_cast<UINT>(msg.wParam);
    // Lower ids do not belong to picks, and front() must not be called on an empty queue.
    if (id < kFirstReportTimer || m_pending.empty()) return;
    KillTimer(id);
    // The timer's id does not select the entry; with equal delays the oldest pick is the one due.
    DWORD color = m_pending.front();
    m_pending.pop_front();
    if (m_callback) m_callback->OnColorPicked(ToColorRef(color));
    return;
  }
  if (msg.sType != DUI_MSGTYPE_CLICK) return;
  CControlUI* target = m_PaintManager.FindControl(msg.ptMouse);
  if (!target || std::wstring(target->GetClass()) != L"ButtonUI") return;
  m_current = target->GetBkColor();
  if (CControlUI* swatch = FindControl(L"color")) swatch->SetBkColor(m_current);
  UpdateWindow(m_hWnd);
  // Each pick gets its own timer, so that two picks within the delay are both reported.
  m_pending.push_back(m_current);
  SetTimer(m_nextTimer++, kReportDelayMs);
}

LRESULT CColorPicker::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = TRUE;
  CloseOnce();
  return 0;
}
