/*
 * Keeps one picture with its display size, draws it on request and animates it when it has several
 * frames. The load methods share one order: StopAnimation drops the old timer and path, the core
 * decodes, then the extents are set and a timer started if needed. A thread timer carries no
 * object pointer, so a map from timer id to object leads OnTimer back to its picture. Save and
 * Load write and read the path and then the core's picture data in the same order.
 */
#include "ui/webchat/CZTImage.h"

#include <map>

#include "platform/base/utf.h"

namespace {

// The screen's logical pixels per inch; the headless screen has the standard 96 on both axes.
constexpr int kScreenPixelsPerInch = 96;

// Rounds as MulDiv does.
LONG ToHimetric(int pixels) {
  // One inch is 2540 HIMETRIC units; half the divisor is added to round. 10 pixels: (25400 + 48) /
  // 96 = 265. The 64-bit product keeps large sizes from overflowing.
  int64_t product = int64_t(pixels) * 2540;
  return static_cast<LONG>((product + (product >= 0 ? kScreenPixelsPerInch / 2 : -kScreenPixelsPerInch / 2)) /
                           kScreenPixelsPerInch);
}

// Timer id to its object; main thread only.
std::map<UINT_PTR, CZTImage*>& Timers() {
  // Never deleted, so an object destroyed late, during static destruction, can still remove its
  // timer.
  static auto* timers = new std::map<UINT_PTR, CZTImage*>;
  return *timers;
}

}  // namespace

CZTImage::CZTImage() : m_core(std::make_unique<CZTImageCore>()) {}

// Without this the map would keep a pointer to a dead object for the next tick.
CZTImage::~CZTImage() { StopAnimation(); }

CZTImage* CZTImage::FromTimer(UINT_PTR timer) {
  auto it = Timers().find(timer);
  return it == Timers().end() ? nullptr : it->second;
}

void CALLBACK CZTImage::OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
  CZTImage* image = FromTimer(id);
  // A timer message can still be in the queue after KillTimer; its id is no longer in the map and
  // the tick is dropped.
  if (!image) return;
  if (image->m_site) image->m_site->OnViewChange(image);
  image->m_core->NextFrame();
}

void CZTImage::StopAnimation() {
  if (m_timer != 0) {
    Timers().erase(m_timer);
    KillTimer(nullptr, m_timer);
    m_timer = 0;
  }
  // The path goes too, on a detach as well as on a load, so code that wants to keep one must set
  // it after this call.
  m_path.clear();
}

void CZTImage::StartAnimation(UINT intervalMs) {
  // With no window and id 0 the system picks a new id. If it returns 0, no entry is made and the
  // picture does not animate.
  m_timer = SetTimer(nullptr, 0, intervalMs, &CZTImage::OnTimer);
  if (m_timer != 0) Timers()[m_timer] = this;
}

void CZTImage::SetExtents(int width, int height) {
  m_natural = SIZE{ToHimetric(width), ToHimetric(height)};
  m_extent = m_natural;
}

void CZTImage::SetExtentFromWidth(int maxWidth) {
  int w = m_core->GetWidth();
  int h = m_core->GetHeight();
  // The height follows in proportion: 400 x 300 with a limit of 200 becomes 200 x 150. Because of
  // the margin of 4, a limit of 402 also applies and gives 402 x 301.
  if (maxWidth > 0 && maxWidth < w + 4) {
    h = w > 0 ? maxWidth * h / w : 0;
    w = maxWidth;
  }
  SetExtents(w, h);
  if (m_core->GetFrameCount() >= 2) {
    int delay = m_core->GetFrameDelay();
    // The factor 10 turns the stored delay into milliseconds: 5 gives 50 ms. A delay of 0 or less
    // runs at 100 ms.
    StartAnimation(delay > 0 ? static_cast<UINT>(delay) * 10 : 100);
  }
}

SIZE CZTImage::GetDrawSize() const {
  // The way back from ToHimetric, rounded with half of 2540: 265 gives (25440 + 1270) / 2540 = 10
  // pixels.
  auto pixels = [](LONG himetric) { return static_cast<LONG>((int64_t(himetric) * kScreenPixelsPerInch + 1270) / 2540); };
  return SIZE{pixels(m_extent.cx), pixels(m_extent.cy)};
}

bool CZTImage::LoadFromFile(const wchar_t* path, int maxWidth) {
  StopAnimation();
  if (!path || !m_core->Load(path)) return false;
  SetExtentFromWidth(maxWidth);
  // Set last, as StopAnimation has cleared it; after a failed load it stays empty.
  m_path = path;
  return true;
}

bool CZTImage::LoadFromDib(HGLOBAL dib, int maxWidth) {
  StopAnimation();
  if (!m_core->LoadDib(dib)) return false;
  SetExtentFromWidth(maxWidth);
  return true;
}

bool CZTImage::LoadFromBitmap(HBITMAP bitmap, int maxWidth) {
  StopAnimation();
  if (!m_core->LoadBitmap(bitmap)) return false;
  SetExtentFromWidth(maxWidth);
  return true;
}

bool CZTImage::SaveAsJpeg(const std::wstring& path) {
  if (!m_core->SaveJpeg(path)) return false;
  m_path = path;
  return true;
}

void CZTImage::SetClientSite(IZTImageSite* site) {
  if (!site) StopAnimation();
  m_site = site;
}

void CZTImage::Close() {
  StopAnimation();
  m_site = nullptr;
}

void CZTImage::OnDraw(HDC dc, const RECT& bounds) {
  // Remembered for GetDisplayRect and GetZoomRatio, which therefore answer for the latest drawing
  // and see zeros before the first.
  m_drawn = bounds;
  m_core->Draw(dc, bounds);
}

size_t CZTImage::GetSizeMax() const { return 4 + m_path.size() * 2 + m_core->GetDumpSize(); }

void CZTImage::Save(std::string& out) const {
  std::string path;
  utf::AppendUtf16Le(m_path.data(), m_path.size(), path);
  // The length counts bytes, not characters, lowest byte first: a path of 10 two-byte units is
  // stored as 20, that is 14 00 00 00 in hex.
  uint32_t size = static_cast<uint32_t>(path.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(size >> (8 * i)));
  out += path;
  m_core->SaveStream(out);
}

HRESULT CZTImage::Load(const std::string& in, size_t& at) {
  StopAnimation();
  // The remainder is compared by subtraction, after the check that the position lies inside the
  // data, so no sum can overflow. On a later failure the position has already moved.
  if (at > in.size() || in.size() - at < 4) return E_FAIL;
  uint32_t size = 0;
  for (int i = 0; i < 4; ++i) size |= uint32_t(static_cast<uint8_t>(in[at + i])) << (8 * i);
  at += 4;
  if (in.size() - at < size || size % 2 != 0) return E_FAIL;
  std::wstring path = utf::WideFromUtf16Le(in.data() + at, size);
  at += size;
  if (!m_core->LoadStream(in, at)) return E_FAIL;
  m_path = path;
  SetExtents(m_core->GetWidth(), m_core->GetHeight());
  // A restored animation keeps the stored delay as it is, so a delay of 0 runs at the system's
  // shortest interval.
  if (m_core->GetFrameCount() >= 2) StartAnimation(static_cast<UINT>(m_core->GetFrameDelay()) * 10);
  return S_OK;
}

HRESULT CZTImage::GetImageType(long* type) {
  if (!type) return E_POINTER;
  *type = m_core->GetImageType();
  return S_OK;
}

HRESULT CZTImage::GetFilePath(std::wstring* path) {
  if (!path) return E_POINTER;
  *path = m_path;
  return S_OK;
}

HRESULT CZTImage::GetImageSize(long* width, long* height) {
  if (!width || !height) return E_POINTER;
  *width = m_core->GetWidth();
  *height = m_core->GetHeight();
  return S_OK;
}

HRESULT CZTImage::GetDisplayRect(long* left, long* top, long* right, long* bottom) {
  if (!left || !top || !right || !bottom) return E_POINTER;
  *left = m_drawn.left;
  *top = m_drawn.top;
  *right = m_drawn.right;
  *bottom = m_drawn.bottom;
  return S_OK;
}

HRESULT CZTImage::GetZoomRatio(float* ratio) {
  if (!ratio) return E_POINTER;
  int width = m_core->GetWidth();
  *ratio = width <= 0 ? -1.0f : float(m_drawn.right - m_drawn.left) / float(width);
  return S_OK;
}

HRESULT CZTImage::LoadFile(const std::wstring& path) { return LoadFromFile(path.c_str(), 0) ? S_OK : E_FAIL; }
HRESULT CZTImage::SaveFile(const std::wstring& path) { return SaveAsJpeg(path) ? S_OK : E_FAIL; }
HRESULT CZTImage::LoadDib(HGLOBAL dib) { return LoadFromDib(dib, 0) ? S_OK : E_FAIL; }

HRESULT CZTImage::GetDib(HGLOBAL* dib) {
  if (!dib) return E_POINTER;
  *dib = m_core->CopyToDib();
  return S_OK;
}
