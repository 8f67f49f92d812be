// A vertical layout whose border its owner paints (the remote toolbar draws its frame so).
#pragma once

#include "UIlib.h"

class CZTVerticalLayoutUICallback {
 public:
  virtual ~CZTVerticalLayoutUICallback() = default;
  virtual void OnPaintBorder(HDC dc, int32_t width, int32_t height) = 0;
};

class CZTVerticalLayoutUI : public DuiLib::CVerticalLayoutUI {
 public:
  // The painter may be none: then no border is painted, whatever the skin says.
  explicit CZTVerticalLayoutUI(CZTVerticalLayoutUICallback* painter) : m_painter(painter) {}
  ~CZTVerticalLayoutUI() override = default;

  void PaintBorder(HDC dc) override;

 private:
  CZTVerticalLayoutUICallback* m_painter;
};
