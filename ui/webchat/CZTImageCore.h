// One decoded picture of the picture object: the frames, the frame to draw next and the stored
// form of the picture.
#pragma once

#include <memory>
#include <string>

#include <windows.h>

#include "imagingkit.h"

class CZTImageCore {
 public:
  CZTImageCore();
  virtual ~CZTImageCore();

  bool Load(const std::wstring& path);
  bool LoadDib(HGLOBAL dib);
  bool LoadBitmap(HBITMAP bitmap);
  HGLOBAL CopyToDib() const;
  bool SaveJpeg(const std::wstring& path) const;

  // Pixels; a JPEG reports half its decoded size (remainder dropped), as the chat has always shown
  // camera pictures at half size.
  int GetWidth() const;
  int GetHeight() const;
  int GetFrameCount() const;
  int GetFrameDelay() const;  // hundredths of a second
  long GetImageType() const;
  size_t GetDumpSize() const;  // the dump's bytes and its 4-byte length
  int GetFrameIndex() const { return m_frameIndex; }

  // Appends the dump's length and the dump; LoadStream reads them back from `at`.
  void SaveStream(std::string& out) const;
  bool LoadStream(const std::string& in, size_t& at);

  void Draw(HDC dc, const RECT& rect);
  // The pixels of the frame drawn next (0xAARRGGBB, rows top-down) at the decoded size; null
  // while empty.
  const uint32_t* FramePixels(int* width, int* height) const;
  void NextFrame();

 private:
  bool Loaded(bool ok);

  imaging::CKitImage m_image;
  int m_frameIndex = -1;  // -1 while empty; else the frame to draw next
};
