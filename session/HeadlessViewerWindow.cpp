/*
 * Stands in for a viewer window by turning the engine's events into a picture copy, an end text
 * and reports. The engine is started with this object as its event sink; frame events then update
 * the copy under m_lock, and getScreen converts that copy to plain RGB for a caller on another
 * thread. Session end, failure and close all lead to destroy, which reports the end once.
 */
#include "session/HeadlessViewerWindow.h"

#include "foundation/string_helpers.h"
#include "viewer/core/Exception.h"
#include "viewer/core/HostPath.h"
#include "viewer/core/PixelFormat.h"
#include "viewer/core/RemoteViewerCore.h"

HeadlessViewerWindow::HeadlessViewerWindow(const ZTViewerWindowSettings& settings, CZTViewerReports* reports,
                                           LogWriter* log)
    : CZTHostedViewerWindow(settings), m_reports(reports), m_log(log) {}

void HeadlessViewerWindow::start(RemoteViewerCore* engine, SocketIPv4* socket, const std::wstring& path) {
  const StringStorage recording(path.c_str());
  engine->startOverChannel(path.empty() ? nullptr : &recording, this, socket, true, nullptr, nullptr);
}

void HeadlessViewerWindow::startStandalone(RemoteViewerCore* engine, const ZTViewerConnection& connection) {
  HostPath path;
  // A host text that cannot be parsed leaves by exception before the engine is bound or started.
  if (!path.set(WideToAnsi(connection.host).c_str())) throw Exception(L"Invalid host name");
  const StringStorage host(AnsiToWide(path.getVncHost()).c_str());
  engine->bindHost(&host, static_cast<uint16_t>(path.getVncPort()));
  engine->start(this, true);
}

void HeadlessViewerWindow::sessionConnected() {
  m_connected = true;
  if (m_log) m_log->logMessage(L"viewer of %ls connected", getTitle().c_str());
}

void HeadlessViewerWindow::sessionFinished(const StringStorage* message) {
  end(message ? message->getString() : L"");
}

void HeadlessViewerWindow::sessionFailed(const Exception* exception) {
  end(exception ? exception->getMessage() : L"");
}

void HeadlessViewerWindow::end(const std::wstring& text) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // An empty text is replaced, because an empty end text means that the session still runs. It
    // is stored before destroy, so it can be read by the time the end is reported.
    m_endText = text.empty() ? L"ended" : text;
  }
  if (m_log) m_log->logMessage(L"viewer of %ls ended: %ls", getTitle().c_str(), text.c_str());
  destroy();
}

void HeadlessViewerWindow::destroy() {
  // The exchange lets just the first caller through, so a close followed by the session's end
  // gives one report.
  if (m_destroyed.exchange(true)) return;
  if (CZTViewerReports* reports = m_reports.load()) reports->OnViewerEnded();
}

std::wstring HeadlessViewerWindow::getEndText() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_endText;
}

void HeadlessViewerWindow::frameBufferResized(const FrameBuffer* frameBuffer) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_picture.clone(frameBuffer);
}

void HeadlessViewerWindow::frameBufferUpdated(const FrameBuffer* frameBuffer, const Rect* rect) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!(m_picture.getDimension() == frameBuffer->getDimension()) ||
        !m_picture.getPixelFormat().isEqualTo(frameBuffer->getPixelFormat())) {
      // A rectangle can be copied only between pictures of equal size and pixel format; after a
      // change of either, the whole picture is taken.
      m_picture.clone(frameBuffer);
    } else {
      m_picture.copyRectFrom(rect, frameBuffer, rect->left, rect->top);
    }
  }
  // The remote picture is on the screen: the session hides its notice.
  if (isPlayback() || m_shown.exchange(true)) return;
  // Sent after m_lock is released and once per viewer, since m_shown stays true; a playback has no
  // session to tell.
  if (CZTViewerReports* reports = m_reports.load()) reports->OnViewerCommand(getPeerId(), getStreamIndex(), L"remote_show", L"");
}

std::vector<uint32_t> HeadlessViewerWindow::getScreen(int* width, int* height) const {
  std::lock_guard<std::mutex> guard(m_lock);
  const Dimension size = m_picture.getDimension();
  *width = size.width;
  *height = size.height;
  std::vector<uint32_t> pixels;
  const PixelFormat format = m_picture.getPixelFormat();
  const uint16_t bytes = m_picture.getBytesPerPixel();
  // Without a buffer or with an unusable format the result is empty, though width and height are
  // already written: check the vector before indexing by them.
  if (!m_picture.getBuffer() || bytes == 0 || bytes > 4 || format.redMax == 0 || format.greenMax == 0 ||
      format.blueMax == 0) {
    return pixels;
  }
  pixels.reserve(static_cast<size_t>(size.width) * size.height);
  // Stretches a channel to 0..255 with rounding: for a maximum of 31, the value 16 gives (4080 +
  // 15) / 31 = 132, and 31 gives 255.
  auto scale = [](uint32_t value, uint32_t max) { return static_cast<uint32_t>((value * 255 + max / 2) / max); };
  for (int y = 0; y < size.height; ++y) {
    const auto* row = static_cast<const uint8_t*>(m_picture.getPixelAddress(0, y));
    for (int x = 0; x < size.width; ++x) {
      uint32_t pixel = 0;
      for (uint16_t i = 0; i < bytes; ++i) {
        const uint32_t byte = row[x * bytes + i];
        // Builds the pixel value in the picture's byte order: the bytes 34 12 (hex) become 0x1234
        // when little-endian and 0x3412 when big-endian.
        pixel |= format.bigEndian ? byte << (8 * (bytes - 1 - i)) : byte << (8 * i);
      }
      const uint32_t red = scale((pixel >> format.redShift) & format.redMax, format.redMax);
      const uint32_t green = scale((pixel >> format.greenShift) & format.greenMax, format.greenMax);
      const uint32_t blue = scale((pixel >> format.blueShift) & format.blueMax, format.blueMax);
      pixels.push_back(red << 16 | green << 8 | blue);
    }
  }
  return pixels;
}
