/*
 * Keeps one picture, a zoom ratio and the client area in step. OnInitWindow picks the window size
 * and the first ratio; after that, resizing and the wheel both go through Layout, which places
 * picture, label and thumbnail by m_ratio. Dragging the thumbnail's marker works the other way
 * round and moves the picture without Layout. Thumbnail and the drag share the scale that Margins
 * gives, so a change to one conversion must be matched in the other.
 */
#include "ui/webchat/CZTImageDlg.h"

#include <algorithm>
#include <cwchar>

using namespace DuiLib;

namespace {

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// Places a float control at a rectangle of the window's client area, so that it stays there when
// its parent is laid out again.
void Place(CControlUI* control, const RECT& rect) {
  // The pos attribute counts from the parent, while SetPos takes window coordinates. With a parent
  // at (4, 14), a control meant for (100, 50) gets a pos that starts with 96,36.
  RECT origin{0, 0, 0, 0};
  if (CControlUI* parent = control->GetParent()) origin = parent->GetPos();
  wchar_t pos[64];
  std::swprintf(pos, 64, L"%ld,%ld,%ld,%ld", long(rect.left - origin.left), long(rect.top - origin.top),
                long(rect.right - origin.left), long(rect.bottom - origin.top));
  control->SetAttribute(L"pos", pos);
  control->SetPos(rect);
}

}  // namespace

CZTImageDlg::CZTImageDlg(int pictureWidth, int pictureHeight, const RECT& start, const std::wstring& path,
                         bool animated)
    : CZTWindowImplBase(true), m_width(pictureWidth), m_height(pictureHeight), m_path(path), m_animated(animated),
      m_start(start) {}

CControlUI* CZTImageDlg::CreateControl(LPCTSTR pstrClass) {
  if (std::wstring(pstrClass) == L"ButtonGif") return new CButtonGifUI;
  return CZTWindowImplBase::CreateControl(pstrClass);
}

void CZTImageDlg::SetPicture(CControlUI* control) {
  // The cast gives null for a missing control as well as for another class, so callers may pass
  // FindControl's result unchecked.
  auto* button = dynamic_cast<CButtonGifUI*>(control);
  if (!button) return;
  if (m_animated) button->SetGifImage(m_path.c_str());
  else button->SetNormalImage(m_path.c_str());
}

void CZTImageDlg::OnInitWindow() {
  if (m_path.empty()) return;
  SetPicture(FindControl(L"btngif_image"));
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  // The 18 pixels are the insets Layout leaves around the frame, 4 + 14 each way. The work area is
  // applied last, so it wins over the minimum size. A 1000 × 300 picture in a 1920 × 1040 area
  // gives a 1018 × 400 window, 451 from the area's left and 320 from its top.
  const int w = std::min(std::max(m_width + 18, 600), Width(area));
  const int h = std::min(std::max(m_height + 18, 400), Height(area));
  m_final = RECT{area.left + (Width(area) - w) / 2, area.top + (Height(area) - h) / 2, 0, 0};
  m_final.right = m_final.left + w;
  m_final.bottom = m_final.top + h;
  // MoveWindow sends WM_SIZE before it returns, so Layout may already run here with the ratio
  // still 1; the call at the end applies the ratio computed below.
  MoveWindow(m_hWnd, m_start.left, m_start.top, Width(m_start), Height(m_start), FALSE);
  MoveWindow(m_hWnd, m_final.left, m_final.top, w, h, TRUE);
  m_ratio = 1.0f;
  // The smaller quotient keeps the proportions: 4000 × 1000 in a 1920 × 1018 window gives
  // min(0.48, 1.018) = 0.48.
  if ((w < m_width || h < m_height) && m_width > 0 && m_height > 0)
    m_ratio = std::min(float(w) / float(m_width), float(h) / float(m_height));
  m_PaintManager.SetMinInfo(600, 400);
  if (CControlUI* label = FindControl(L"label_ratio")) label->SetVisible(false);
  if (CControlUI* thumbnail = FindControl(L"container_thumbnail")) {
    Place(thumbnail, RECT{2, 2, 160, 130});
    thumbnail->SetVisible(false);
    thumbnail->SetBkColor(0);
  }
  if (CControlUI* frame = FindControl(L"text_thumbnail")) frame->SetBkColor(0);
  Layout();
}

LRESULT CZTImageDlg::OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // Layout comes after the base class, so its places are the last ones set.
  LRESULT result = CZTWindowImplBase::OnSize(uMsg, wParam, lParam, bHandled);
  if (wParam != SIZE_MINIMIZED) Layout();
  return result;
}

void CZTImageDlg::Layout() {
  CControlUI* root = m_PaintManager.GetRoot();
  CControlUI* container = FindControl(L"container_image");
  CControlUI* picture = FindControl(L"btngif_image");
  if (!root || !container || !picture) return;
  RECT client{};
  GetClientRect(m_hWnd, &client);
  const RECT frame{client.left + 4, client.top + 14, client.right - 14, client.bottom - 4};
  Place(container, frame);
  const int pw = static_cast<int>(m_width * m_ratio);
  const int ph = static_cast<int>(m_height * m_ratio);
  // Centres the picture, with left or top outside the frame when it is larger. A panned picture is
  // therefore centred again by a zoom step or a resize.
  RECT place{(frame.left + frame.right - pw) / 2, (frame.top + frame.bottom - ph) / 2, 0, 0};
  place.right = place.left + pw;
  place.bottom = place.top + ph;
  Place(picture, place);
  if (CControlUI* label = FindControl(L"label_ratio")) {
    int left = (frame.left + frame.right) / 2 - 35;
    int top = (frame.top + frame.bottom) / 2 - 15;
    Place(label, RECT{left, top, left + 70, top + 30});
    wchar_t text[16];
    std::swprintf(text, 16, L"%d%%", static_cast<int>(m_ratio * 100 + 0.5f));
    label->SetText(text);
    label->SetVisible(true);
    // OnNotify stops this timer and hides the label.
    m_PaintManager.SetTimer(root, kRatioTimer, 1000);
  }
  Thumbnail(place, Width(frame) < pw || Height(frame) < ph);
}

// Converts the bars beside the picture in the 160 × 120 thumbnail to drawn pixels. A 300 × 600
// picture has a 60 × 120 thumbnail; drawn at 600 × 1200, mx = (600 * 100 / 60) / 2 = 500 and my =
// 0, so picture and bars span 1600 × 1200, 10 pixels per thumbnail pixel. A thumbnail side of 0
// gives margin 0 instead of a division by zero.
void CZTImageDlg::Margins(const RECT& picture, int& mx, int& my) const {
  mx = m_thumbWidth > 0 ? (Width(picture) * (160 - m_thumbWidth) / m_thumbWidth) / 2 : 0;
  my = m_thumbHeight > 0 ? (Height(picture) * (120 - m_thumbHeight) / m_thumbHeight) / 2 : 0;
}

void CZTImageDlg::Thumbnail(const RECT& picture, bool larger) {
  CControlUI* container = FindControl(L"container_thumbnail");
  if (m_path.empty() || !container) return;
  if (!larger) {
    container->SetVisible(false);
    return;
  }
  // Done once, as the thumbnail depends on the picture's own size and not on the ratio.
  if (!m_thumbMade && m_width > 0 && m_height > 0) {
    m_thumbMade = true;
    CControlUI* thumb = FindControl(L"btngif_thumbnail");
    SetPicture(thumb);
    RECT rect{};
    // Cross-multiplied, so no fraction is lost: 300 × 600 gives 36000 < 96000, hence full height,
    // width 60 and m = 50.
    if (m_width * 120 < m_height * 160) {
      m_thumbWidth = m_width * 120 / m_height;
      m_thumbHeight = 120;
      int m = (160 - m_thumbWidth) / 2;
      rect = RECT{m + 10, 7, 160 - m - 10, 125};
    } else {
      m_thumbWidth = 160;
      m_thumbHeight = m_height * 160 / m_width;
      int m = (120 - m_thumbHeight) / 2;
      rect = RECT{10, m + 7, 150, 120 - m + 5};
    }
    if (thumb) Place(thumb, rect);
  }
  container->SetVisible(true);
  CControlUI* frameControl = FindControl(L"text_thumbnail");
  CControlUI* imageFrame = FindControl(L"container_image");
  if (!frameControl || !imageFrame) return;
  int mx = 0, my = 0;
  Margins(picture, mx, my);
  const int extendedWidth = Width(picture) + 2 * mx;
  const int extendedHeight = Height(picture) + 2 * my;
  if (extendedWidth < 1 || extendedHeight < 1) return;
  const RECT frame = imageFrame->GetPos();
  int x0 = 0, x1 = 160, y0 = 0, y1 = 120;
  // The part the frame shows, in thumbnail pixels: 582 of 1600 gives vw = 58, x0 = 51 and x1 =
  // 109. The marker starts centred because Layout has just centred the picture.
  int vw = Width(frame) * 160 / extendedWidth;
  if (vw < 160) {
    x0 = (160 - vw) / 2;
    x1 = 160 - (160 - vw) / 2;
  }
  int vh = Height(frame) * 120 / extendedHeight;
  if (vh < 120) {
    y0 = (120 - vh) / 2;
    y1 = 120 - (120 - vh) / 2;
  }
  Place(frameControl, RECT{x0 + 10, y0 + 5, x1 - 10, y1 + 5});
}

void CZTImageDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_TIMER && msg.wParam == kRatioTimer) {
    if (CControlUI* root = m_PaintManager.GetRoot()) m_PaintManager.KillTimer(root, kRatioTimer);
    if (CControlUI* label = FindControl(L"label_ratio")) label->SetVisible(false);
  }
}

LRESULT CZTImageDlg::OnMouseWheel(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  bHandled = TRUE;
  const short delta = static_cast<short>(HIWORD(wParam));
  // Counting in tenths snaps a fitted ratio to the grid: 0.73 gives n = 7, then 0.8 or 0.6.
  // Zooming out ends at 0.1, and a picture fitted below 0.1 ignores the wheel.
  const int n = static_cast<short>(m_ratio * 10 + 0.5f);
  if (delta > 0 && m_ratio >= 0.1f) {
    m_ratio = float(n + 1) / 10.0f;
  } else if (delta < 0 && m_ratio > 0.16f) {
    m_ratio = float(n - 1) / 10.0f;
  } else {
    return 0;
  }
  Layout();
  return 0;
}

LRESULT CZTImageDlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  if (uMsg == WM_LBUTTONDOWN) {
    CControlUI* control = m_PaintManager.FindControl(point);
    if (control && std::wstring(control->GetName()) == L"text_thumbnail") {
      m_dragged = control;
      m_frameStart = control->GetPos();
      m_press = point;
    }
  } else if (uMsg == WM_MOUSEMOVE && m_dragged) {
    // Measured from the press point, so rounding does not add up over many moves.
    RECT moved = m_frameStart;
    moved.left = point.x + (m_frameStart.left - m_press.x);
    moved.top = point.y + (m_frameStart.top - m_press.y);
    moved.right = moved.left + Width(m_frameStart);
    moved.bottom = moved.top + Height(m_frameStart);
    Place(m_dragged, moved);
    if (CControlUI* picture = FindControl(L"btngif_image")) {
      RECT p = picture->GetPos();
      int mx = 0, my = 0;
      Margins(p, mx, my);
      // Turns the marker's place back into picture pixels, with the sign reversed. For a span of
      // 1600 and mx = 500, moved.left = 61 gives -610 + 500 = -110; one pixel further right moves
      // the picture 10 pixels left.
      int left = ((p.left - mx) - (p.right + mx)) * moved.left / 160 + mx;
      int top = ((p.top - my) - (p.bottom + my)) * (moved.top - 10) / 120 + my + 10;
      Place(picture, RECT{left, top, left + Width(p), top + Height(p)});
    }
  } else if (uMsg == WM_LBUTTONUP) {
    m_dragged = nullptr;
  }
  return CZTWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

LRESULT CZTImageDlg::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  bHandled = TRUE;
  POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  ScreenToClient(m_hWnd, &pt);
  RECT k{};
  GetClientRect(m_hWnd, &k);
  const RECT s = m_PaintManager.GetSizeBox();
  // A maximized window has no sizing edges. In the top right 20 pixels the bands shrink to 3, and
  // the other points there go on to the control test.
  if (!IsZoomed(m_hWnd)) {
    if (pt.y > k.bottom - s.bottom) {
      if (pt.x < k.left + s.left) return HTBOTTOMLEFT;
      if (pt.x > k.right - s.right - 10) return HTBOTTOMRIGHT;
      return HTBOTTOM;
    }
    if (pt.x < k.left + s.left && pt.y > k.top + s.top + 10) return HTLEFT;
    if (pt.x > k.right - s.right - 10 && pt.y > k.top + 20) return HTRIGHT;
    if (pt.x < k.right - 20) {
      if (pt.y < k.top + s.top + 10) return pt.x < k.left + s.left ? HTTOPLEFT : HTTOP;
    } else {
      if (pt.y < k.top + 3) return pt.x > k.right - 3 ? HTTOPRIGHT : HTTOP;
      if (pt.y <= k.top + 20 && pt.x > k.right - 3) return HTRIGHT;
    }
  }
  CControlUI* control = m_PaintManager.FindControl(pt);
  if (!control) return HTCLIENT;
  // Only HTCLIENT lets a press arrive as WM_LBUTTONDOWN, which the marker's drag needs; HTCAPTION
  // makes Windows move the window instead.
  for (const wchar_t* name : {L"ButtonUI", L"FadeButtonUI", L"OptionUI", L"TextUI"}) {
    if (EqualNoCase(control->GetClass(), name)) return HTCLIENT;
  }
  return HTCAPTION;
}

LRESULT CZTImageDlg::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = TRUE;
  return 0;
}
