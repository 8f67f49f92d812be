#include "session/CZTViewerHost.h"

#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"
#include "transport/CZTJingleSocketByVnc.h"

namespace {

constexpr wchar_t kClass[] = L"agentdeskViewerHost";

struct PostedCommand {
  std::string peer;
  uint16_t index;
  std::wstring command;
  std::wstring data;
};

}  // namespace

CZTViewerHost::CZTViewerHost() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &CZTViewerHost::Proc;
    wc.lpszClassName = kClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  m_window = CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (m_window) SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  HWND window = m_window;
  m_collector = std::make_unique<ViewerCollector>([window] {
    if (window) PostMessageW(window, kMsgCollect, 0, 0);
  });
  m_collector->resume();
}

CZTViewerHost::~CZTViewerHost() {
  WriteLog(L"Viewer collector: destroy all instances");
  m_collector.reset();
  if (m_window) {
    SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    DestroyWindow(m_window);
  }
  // Commands posted by the viewers and not delivered any more.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, kMsgViewerCommand, kMsgViewerCommand, PM_REMOVE)) {
    delete reinterpret_cast<PostedCommand*>(msg.lParam);
  }
}

void CZTViewerHost::Open(CZTJingleSocketByVnc* stream, const std::string& peer, uint16_t index,
                         const std::wstring& title, bool playback, const std::wstring& path) {
  auto* instance = new ViewerInstance(stream, peer, index, title, playback, this, &m_log);
  m_collector->addInstance(instance);
  if (!instance->start(path)) WriteLog(L"the viewer of " + title + L" did not start");
}

void CZTViewerHost::OpenViewer(CZTJingleSocketByVnc* stream, const std::wstring&, bool, bool,
                               const std::wstring& title) {
  if (!stream) return;
  WriteLog(L"open a viewer on " + stream->GetName() + L" (" + title + L")");
  Open(stream, stream->GetPeerId(), stream->GetIndex(), title, false, L"");
}

void CZTViewerHost::PlayRecording(const std::wstring& path) {
  WriteLog(L"play the recording " + path);
  Open(nullptr, std::string(), 0, path, true, path);
}

void CZTViewerHost::OnRemoteViewClosed(CZTJingleSocketByVnc* stream) { m_collector->closeViewersOf(stream); }

void CZTViewerHost::CloseViewers(CZTJingleSocketByVnc* stream) {
  bool any = false;
  m_collector->forEach([&](ViewerInstance& instance) { any = any || instance.isAttachedTo(stream); });
  m_collector->closeViewersOf(stream);
  // A stream without a viewer is closed directly: its viewer's end would have closed it.
  if (!any && stream) stream->CloseAsync();
}

void CZTViewerHost::RaiseViewer(const std::string& peer) {
  // Nothing to raise: the hosted viewer has no window here.
  if (m_collector->findViewer(peer)) WriteLog(L"raise the viewer of " + AnsiToWide(peer));
}

HWND CZTViewerHost::FindViewer(const std::string&) { return nullptr; }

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
  auto* posted = new PostedCommand{peer, index, command, data};
  if (!m_window || !PostMessageW(m_window, kMsgViewerCommand, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
}

void CZTViewerHost::OnViewerEnded() {
  if (m_window) PostMessageW(m_window, kMsgCollect, 0, 0);
}

LRESULT CALLBACK CZTViewerHost::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CZTViewerHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == kMsgViewerCommand) {
    std::unique_ptr<PostedCommand> posted(reinterpret_cast<PostedCommand*>(lParam));
    if (self && posted) self->sendViewerCommand(posted->peer, posted->index, posted->command, posted->data);
    return 0;
  }
  if (message == kMsgCollect) {
    if (self) self->m_collector->collect();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
