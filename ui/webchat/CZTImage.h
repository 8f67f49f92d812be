// The picture object embedded in the chat rich edits: one decoded picture, the file it came from,
// its size fitted to the width the rich edit offers, the animation of multi-frame pictures on a
// thread timer, drawing when the rich edit asks and its stored form in the rich edit's storage.
// Main thread only (the timers are thread timers of the main thread).
#pragma once

#include <memory>
#include <string>

#include "ui/webchat/CZTImageCore.h"
#include "ui/webchat/IZTImage.h"

// What the rich edit that holds the object offers it: a redraw of the object's place.
class IZTImageSite {
 public:
  virtual ~IZTImageSite() = default;
  virtual void OnViewChange(class CZTImage* image) = 0;
};

class CZTImage : public IZTImage {
 public:
  CZTImage();
  ~CZTImage() override;
  CZTImage(const CZTImage&) = delete;
  CZTImage& operator=(const CZTImage&) = delete;

  HRESULT GetImageType(long* type) override;
  HRESULT GetFilePath(std::wstring* path) override;
  HRESULT GetImageSize(long* width, long* height) override;
  HRESULT GetDisplayRect(long* left, long* top, long* right, long* bottom) override;
  HRESULT GetZoomRatio(float* ratio) override;
  HRESULT LoadFile(const std::wstring& path) override;
  HRESULT SaveFile(const std::wstring& path) override;
  HRESULT LoadDib(HGLOBAL dib) override;
  HRESULT GetDib(HGLOBAL* dib) override;

  const wchar_t* GetUserClassID() const { return CLSID_ZTImage; }

  // maxWidth 0: no limit. A null path or a picture that does not decode (damaged, or beyond the
  // imaging kit's limits) returns false and leaves the object empty: it draws nothing.
  bool LoadFromFile(const wchar_t* path, int maxWidth);
  bool LoadFromDib(HGLOBAL dib, int maxWidth);
  bool LoadFromBitmap(HBITMAP bitmap, int maxWidth);
  bool SaveAsJpeg(const std::wstring& path);
  void SetExtentFromWidth(int maxWidth);

  // A null site detaches the object: the animation stops.
  void SetClientSite(IZTImageSite* site);
  void Close();
  void OnDraw(HDC dc, const RECT& bounds);

  // The stored form: path length, UTF-16LE path, dump length, dump.
  size_t GetSizeMax() const;
  void Save(std::string& out) const;
  HRESULT Load(const std::string& in, size_t& at);

  // Extents in HIMETRIC.
  SIZE GetNaturalExtent() const { return m_natural; }
  SIZE GetExtent() const { return m_extent; }
  // The extent in screen pixels: the place the picture takes in its line.
  SIZE GetDrawSize() const;
  UINT_PTR GetTimerId() const { return m_timer; }
  const CZTImageCore& Core() const { return *m_core; }
  // The object of a running animation timer, or null (the timers' look-up).
  static CZTImage* FromTimer(UINT_PTR timer);

 private:
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD);
  void StopAnimation();
  void StartAnimation(UINT intervalMs);
  void SetExtents(int width, int height);

  std::unique_ptr<CZTImageCore> m_core;
  std::wstring m_path;
  SIZE m_natural{0, 0};
  SIZE m_extent{0, 0};
  UINT_PTR m_timer = 0;
  RECT m_drawn{0, 0, 0, 0};
  IZTImageSite* m_site = nullptr;
};
