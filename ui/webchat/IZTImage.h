// The picture interface that the chat rich edits ask every embedded picture object for. The
// operations keep the order and results callers compare with; the identifiers are fixed.
#pragma once

#include <string>

#include <windows.h>

#ifndef S_OK
#define S_OK ((HRESULT)0)
#endif
#ifndef E_FAIL
#define E_FAIL ((HRESULT)0x80004005L)
#endif
#ifndef E_OUTOFMEMORY
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#endif
#ifndef E_POINTER
#define E_POINTER ((HRESULT)0x80004003L)
#endif

// The class of the picture object: the rich edits recognise picture objects by it.
inline constexpr const wchar_t* CLSID_ZTImage = L"{83835F11-04DA-4FD2-B683-C1C60179FB14}";
inline constexpr const wchar_t* IID_IZTImage = L"{DC3A57E8-F5F3-4B87-B256-0FC52371A981}";
inline constexpr const wchar_t* LIBID_ZTOleImageLib = L"{9E306307-4939-4B32-9C34-ACA5A0BDF3C5}";

class IZTImage {
 public:
  virtual ~IZTImage() = default;
  // The imaging kit's format code: 0 not recognised, 1 BMP, 2 GIF, 3 JPEG, 4 PNG.
  virtual HRESULT GetImageType(long* type) = 0;
  virtual HRESULT GetFilePath(std::wstring* path) = 0;
  virtual HRESULT GetImageSize(long* width, long* height) = 0;
  virtual HRESULT GetDisplayRect(long* left, long* top, long* right, long* bottom) = 0;
  // Drawn width over natural width; -1 while the picture is empty.
  virtual HRESULT GetZoomRatio(float* ratio) = 0;
  virtual HRESULT LoadFile(const std::wstring& path) = 0;
  virtual HRESULT SaveFile(const std::wstring& path) = 0;
  virtual HRESULT LoadDib(HGLOBAL dib) = 0;
  // A new global-memory DIB of the picture (for CF_DIB); the caller owns it.
  virtual HRESULT GetDib(HGLOBAL* dib) = 0;
};
