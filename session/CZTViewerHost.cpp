/*
 * Opens the embedded viewers on the main thread and carries their reports back to it. Opening
 * fills a settings record, gives a new instance to the collector and then starts it. In the other
 * direction, a report is copied into a heap record and posted to the message-only window, whose
 * procedure passes it to the hub or opens a playback. The end of a viewer is posted too, so
 * collecting also runs from the message loop. The thread that creates the host must therefore keep
 * dispatching messages.
 */
#include "session/CZTViewerHost.h"

#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"
#include "transport/CZTJingleSocketByVnc.h"

namespace {

constexpr wchar_t kClass[] = L"agentdeskViewerHost";

// The viewers' log writer without a log; it lives as long as the process: an engine left running
// at the exit may still write.
LogWriter& SilentLog() {
  static LogWriter* log = new LogWriter(nullptr);
  return *log;
}

}  // namespace

// A viewer's report on its way to the main thread.
struct CZTViewerHost::Posted {
  // The kind decides which fields count: kReopen uses peer and index, kPlayback uses command
  // alone, and kCommand uses all four.
  enum Kind { kCommand, kReopen, kPlayback } kind;
  std::string peer;
  uint16_t index;
  std::wstring command;  // the path of a playback
  std::wstring data;
};

CZTViewerHost::CZTViewerHost() : m_log(&SilentLog()) {
  // The static initialiser runs once per process, so a second host reuses the class instead of
  // failing to register it again.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &CZTViewerHost::Proc;
    wc.lpszClassName = kClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  m_window = CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  // Messages sent during creation come before this pointer is set; Proc then finds null and leaves
  // them to the default procedure.
  if (m_window) SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  HWND window = m_window;
  // The callback holds a copy of the window handle and not the host, so it reads no member of the
  // host when it is called.
  m_collector = std::make_unique<ViewerCollector>([window] {
    if (window) PostMessageW(window, kMsgCollect, 0, 0);
  });
  m_collector->resume();
}

CZTViewerHost::~CZTViewerHost() {
  WriteLog(L"Viewer collector: destroy all instances");
  // The collector goes while the window still exists. The window's pointer to the host is cleared
  // next, so that messages sent by DestroyWindow do not find a host that is half destroyed.
  m_collector.reset();
  if (m_window) {
    SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    DestroyWindow(m_window);
  }
  // Commands posted by the viewers and not delivered any more.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, kMsgViewerCommand, kMsgViewerCommand, PM_REMOVE)) {
    delete reinterpret_cast<Posted*>(msg.lParam);
  }
}

// Null is turned into the silent writer, so m_log is never null. Viewers that are already open
// keep the writer they were created with.
void CZTViewerHost::SetLog(LogWriter* log) { m_log = log ? log : &SilentLog(); }

void CZTViewerHost::Open(CZTJingleSocketByVnc* stream, const ZTViewerWindowSettings& settings,
                         const std::wstring& path) {
  auto* instance = new ViewerInstance(stream, settings, this, m_log, m_windows);
  // Added before the start, so that an instance whose start fails is still known to the collector;
  // it is not deleted here.
  m_collector->addInstance(instance);
  if (!instance->start(path)) WriteLog(L"the viewer of " + settings.title + L" did not start");
}

void CZTViewerHost::OpenViewer(CZTJingleSocketByVnc* stream, const std::wstring&, bool runsAsService, bool isMobile,
                               const std::wstring& title) {
  if (!stream) return;
  WriteLog(L"open a viewer on " + stream->GetName() + L" (" + title + L")");
  ZTViewerWindowSettings settings;
  // Peer and index travel back with the viewer's reports and tell the hub which session and stream
  // they belong to.
  settings.peer = stream->GetPeerId();
  settings.index = stream->GetIndex();
  settings.title = title;
  settings.runsAsService = runsAsService;
  settings.isMobile = isMobile;
  Open(stream, settings, L"");
}

void CZTViewerHost::PlayRecording(const std::wstring& path) {
  WriteLog(L"play the recording " + path);
  ZTViewerWindowSettings settings;
  settings.title = path;
  settings.playback = true;
  // A playback has no stream; its peer and index keep their defaults, and the path serves as both
  // source and title.
  Open(nullptr, settings, path);
}

void CZTViewerHost::runInstance(const ZTViewerConnection& connection) {
  WriteLog(L"open a viewer on the host " + connection.host);
  ZTViewerWindowSettings settings;
  settings.title = connection.host;
  auto* instance = new ViewerInstance(nullptr, settings, this, m_log, m_windows);
  m_collector->addInstance(instance);
  if (!instance->startStandalone(connection)) WriteLog(L"the viewer of " + connection.host + L" did not start");
}

void CZTViewerHost::OnRemoteViewClosed(CZTJingleSocketByVnc* stream) { m_collector->closeViewersOf(stream); }

void CZTViewerHost::CloseViewers(CZTJingleSocketByVnc* stream) {
  bool any = false;
  // Asked before the close request below, so that the answer shows whether the stream had a viewer
  // when the call began.
  m_collector->forEach([&](ViewerInstance& instance) { any = any || instance.isAttachedTo(stream); });
  m_collector->closeViewersOf(stream);
  // A stream without a viewer is closed directly: its viewer's end would have closed it.
  if (!any && stream) stream->CloseAsync();
}

void CZTViewerHost::RaiseViewer(const std::string& peer) {
  ViewerInstance* instance = m_collector->findViewer(peer);
  if (!instance) return;
  WriteLog(L"raise the viewer of " + AnsiToWide(peer));
  const HWND window = instance->getWindow().getHWnd();
  // The viewer may still be listed although its window is already gone, or may have none; both
  // cases end here.
  if (!window || !IsWindow(window)) return;
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  // Topmost and back: on top of the other windows without staying above them.
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // Windows may refuse to change the foreground window; the two calls above have still moved the
  // viewer to the top.
  SetForegroundWindow(window);
}

HWND CZTViewerHost::FindViewer(const std::string& peer) {
  ViewerInstance* instance = m_collector->findViewer(peer);
  return instance ? instance->getWindow().getHWnd() : nullptr;
}

void CZTViewerHost::CloseAllPlaybackViewers() { m_collector->closePlaybackViewers(); }

void CZTViewerHost::reopenRemoteView(const std::string& peer, uint16_t index) {
  if (m_hub) m_hub->ReopenRemoteView(peer, index);
}

void CZTViewerHost::sendViewerCommand(const std::string& peer, uint16_t index, const std::wstring& command,
                                      const std::wstring& argument) {
  if (m_hub) m_hub->SendViewerCommand(peer, index, command, argument);
}

void CZTViewerHost::OnViewerCommand(const std::string& peer, uint16_t index, const std::wstring& command,
                                    const std::wstring& data) {
  Post(new Posted{Posted::kCommand, peer, index, command, data});
}

void CZTViewerHost::OnReopenRemoteView(const std::string& peer, uint16_t index) {
  Post(new Posted{Posted::kReopen, peer, index, L"", L""});
}

void CZTViewerHost::OnPlaybackRequested(const std::wstring& path) {
  Post(new Posted{Posted::kPlayback, std::string(), 0, path, L""});
}

// Takes ownership of the record. Once posted, it belongs to Proc, which frees it; if there is no
// window or posting fails, the report is dropped and the record freed here.
void CZTViewerHost::Post(Posted* posted) {
  if (!m_window || !PostMessageW(m_window, kMsgViewerCommand, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
}

void CZTViewerHost::OnViewerEnded() {
  // Posted and not collected on the spot, because the call comes from inside the viewer that is
  // ending, possibly on its engine's thread.
  if (m_window) PostMessageW(m_window, kMsgCollect, 0, 0);
}

LRESULT CALLBACK CZTViewerHost::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CZTViewerHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == kMsgViewerCommand) {
    // Ownership is taken before self is checked, so a record that arrives after the host let go of
    // the window is freed as well.
    std::unique_ptr<Posted> posted(reinterpret_cast<Posted*>(lParam));
    if (!self || !posted) return 0;
    switch (posted->kind) {
      case Posted::kCommand:
        self->sendViewerCommand(posted->peer, posted->index, posted->command, posted->data);
        break;
      case Posted::kReopen:
        self->reopenRemoteView(posted->peer, posted->index);
        break;
      case Posted::kPlayback:
        self->PlayRecording(posted->command);
        break;
    }
    return 0;
  }
  if (message == kMsgCollect) {
    if (self) self->m_collector->collect();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
