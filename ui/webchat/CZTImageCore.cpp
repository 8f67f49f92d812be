/*
 * Wraps a decoded picture and remembers which of its frames comes next. The ways of loading all
 * end in Loaded, which sets the frame index that Draw, NextFrame and FramePixels test first. The
 * stored form is a four-byte length followed by the picture's dump.
 */
#include "ui/webchat/CZTImageCore.h"

#include <algorithm>

CZTImageCore::CZTImageCore() : m_image(true) {}
CZTImageCore::~CZTImageCore() = default;

bool CZTImageCore::Loaded(bool ok) {
  // An index of -1 marks the object as empty, so a failed load also stops an earlier picture from
  // being drawn.
  m_frameIndex = ok ? 0 : -1;
  return ok;
}

bool CZTImageCore::Load(const std::wstring& path) { return Loaded(m_image.Load(path)); }
bool CZTImageCore::LoadDib(HGLOBAL dib) { return Loaded(m_image.CreateFromHandle(dib)); }
bool CZTImageCore::LoadBitmap(HBITMAP bitmap) { return Loaded(m_image.CreateFromBitmap(bitmap)); }
HGLOBAL CZTImageCore::CopyToDib() const { return m_image.CopyToHandle(); }

bool CZTImageCore::SaveJpeg(const std::wstring& path) const {
  if (!m_image.IsValid()) return false;
  return m_image.SaveJpeg(path, 80);
}

int CZTImageCore::GetWidth() const {
  // A JPEG reports half its pixel size, so 800 x 600 counts as 400 x 300 and an odd 801 as 400;
  // FramePixels still gives the full size.
  return m_image.Type() == imaging::kFormatJpeg ? m_image.Width() / 2 : m_image.Width();
}

int CZTImageCore::GetHeight() const {
  return m_image.Type() == imaging::kFormatJpeg ? m_image.Height() / 2 : m_image.Height();
}

int CZTImageCore::GetFrameCount() const { return m_image.FrameCount(); }
int CZTImageCore::GetFrameDelay() const { return m_image.FrameDelay(); }
long CZTImageCore::GetImageType() const { return m_image.Type(); }
// The extra 4 bytes are the length that SaveStream writes before the dump.
size_t CZTImageCore::GetDumpSize() const { return m_image.DumpSize() + 4; }

void CZTImageCore::SaveStream(std::string& out) const {
  std::string dump = m_image.Dump();
  uint32_t size = static_cast<uint32_t>(dump.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(size >> (8 * i)));
  out += dump;
}

bool CZTImageCore::LoadStream(const std::string& in, size_t& at) {
  if (at > in.size() || in.size() - at < 4) return Loaded(false);
  uint32_t size = 0;
  for (int i = 0; i < 4; ++i) size |= uint32_t(static_cast<uint8_t>(in[at + i])) << (8 * i);
  at += 4;
  // A length beyond the remaining data is refused before anything is cut out. The position moves
  // past the dump even if decoding it fails.
  if (in.size() - at < size) return Loaded(false);
  bool ok = m_image.Undump(in.substr(at, size));
  at += size;
  return Loaded(ok);
}

void CZTImageCore::Draw(HDC dc, const RECT& rect) {
  if (m_frameIndex < 0) return;
  if (m_image.FrameCount() > 1) {
    m_image.Draw(dc, rect, m_frameIndex, true);
    // Drawing itself moves on to the next frame and wraps at the end: with three frames 0, 1, 2,
    // then 0.
    m_frameIndex = (m_frameIndex + 1) % m_image.FrameCount();
    return;
  }
  m_image.Draw(dc, rect, 0, true);
}

const uint32_t* CZTImageCore::FramePixels(int* width, int* height) const {
  if (m_frameIndex < 0 || m_frameIndex >= m_image.FrameCount()) return nullptr;
  const imaging::Frame& frame = m_image.GetFrame(m_frameIndex);
  // Pixels are given out only if the frame covers the whole picture. On null, width and height
  // stay unset; otherwise the pointer refers to the picture's own memory and must not be kept
  // across a load.
  if (frame.pixels.size() != static_cast<size_t>(m_image.Width()) * static_cast<size_t>(m_image.Height())) return nullptr;
  *width = m_image.Width();
  *height = m_image.Height();
  return frame.pixels.data();
}

void CZTImageCore::NextFrame() {
  if (m_frameIndex < 0) return;
  // The lower bound of 1 prevents a remainder by zero.
  m_frameIndex = (m_frameIndex + 1) % std::max(1, m_image.FrameCount());
}
