// The borderless window that shows one chat picture large: sized to the picture within the work
// area, the picture scaled to fit, zoomed in steps of 10 % with the wheel, the ratio shown for a
// second after each change, and, while the picture is larger than its frame, a 160 × 120
// thumbnail whose frame of the visible part can be dragged to pan. Deletes itself when closed.
// Main thread only.
#pragma once

#include <string>

#include "ui/shell/CZTWindowImplBase.h"

class CZTImageDlg : public CZTWindowImplBase {
 public:
  CZTImageDlg(int pictureWidth, int pictureHeight, const RECT& start, const std::wstring& path, bool animated);

  float GetRatio() const { return m_ratio; }
  RECT GetFinalRect() const { return m_final; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTImageDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"image.xml"; }
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnMouseWheel(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  static constexpr UINT kRatioTimer = 2;

  void SetPicture(DuiLib::CControlUI* control);
  void Layout();
  void Thumbnail(const RECT& picture, bool larger);
  // The half extents that the thumbnail's margins stand for around the picture.
  void Margins(const RECT& picture, int& mx, int& my) const;

  int m_width;
  int m_height;
  std::wstring m_path;
  bool m_animated;
  RECT m_start;
  RECT m_final{0, 0, 0, 0};
  float m_ratio = 1.0f;
  int m_thumbWidth = 0;
  int m_thumbHeight = 0;
  bool m_thumbMade = false;
  DuiLib::CControlUI* m_dragged = nullptr;
  RECT m_frameStart{0, 0, 0, 0};
  POINT m_press{0, 0};
};
