/*
 * Runs one party's chat and remote-view streams through a hidden window: the streams notify that
 * window, and the chat bytes are cut into frames which end in OnProtocolMessage. On the wire a
 * frame is a four-byte length, low byte first, then the text and optional data. Shutdown goes in
 * steps: TryDelete closes the remote view, then the chat, then the window, and the close event of
 * one step calls it again for the next. OnFinalMessage ends the unit once nothing is left, so code
 * running after either call must not count on the unit still existing.
 */
#include "session/CZTUnitBase.h"

#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"
#include "session/CZTContainer.h"
#include "session/unit_frame.h"
#include "transport/CZTJingleSocketByVnc.h"
#include "transport/ZTKeyValueMessage.h"

namespace {

constexpr const wchar_t* kUnitWindowClass = L"_vmt_unit_wnd_";
constexpr size_t kFrameHeaderBytes = 4;

// Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would overflow
// a signed int. Bytes 10 02 00 00 (hex) give 0x210, that is 528.
uint32_t Le32(const unsigned char* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

}  // namespace

CZTUnitBase::CZTUnitBase(CZTContainer* hub, CZTUnitBaseCallback* owner)
    : m_ownerCallback(owner), m_hub(hub), m_clock(hub ? &hub->GetClock() : &ZTSessionClock::System()) {
  // With a hub the profile and the clock are the hub's own objects, held by pointer, so the hub
  // must outlive the unit. Without one the unit keeps a profile of its own and uses the system
  // clock.
  if (hub) {
    m_ownProfile = &hub->GetSelf();
  } else {
    m_ownProfileStore = std::make_unique<CZTClient>();
    m_ownProfile = m_ownProfileStore.get();
  }
  m_window = std::make_unique<CZTWindow>();
  m_window->SetCallback(this);
  // The window is never visible; it exists to bring stream events, timers and its own destruction
  // to HandleMessage on this thread.
  if (!m_window->Create(0, kUnitWindowClass, L"", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, nullptr,
                        GetModuleHandleW(nullptr))) {
    WriteLogText(L"fail to create unit window");
    return;
  }
  m_windowHandle = m_window->GetHWND();
  m_window->Show(SW_HIDE);
}

CZTUnitBase::~CZTUnitBase() {
  // DestroyWindow sends WM_DESTROY before it returns. The window is detached first, or
  // HandleMessage would run OnFinalMessage on a unit already half destroyed.
  const HWND window = m_windowHandle;
  m_windowHandle = nullptr;
  if (m_window) {
    m_window->Detach();
    m_window.reset();
  }
  // A unit deleted by the hub's shutdown may still have its window: it no longer reaches us.
  if (window && IsWindow(window)) DestroyWindow(window);
  Log(L"delete unit ");
}

// Here the answer is true with an empty text, so a caller must look at the text and not only at
// the result.
bool CZTUnitBase::GetRemoteSessionId(std::wstring& text) {
  text.clear();
  return true;
}

void CZTUnitBase::Log(const std::wstring& text) {
  // The name is kept from the chat stream while there is one, so lines logged after the stream is
  // forgotten still carry it.
  if (m_logName.empty() && m_chatSocket) m_logName = m_chatSocket->GetName();
  WriteLog(text, m_logName);
}

// The stream must not be null. Peer id and index are kept in the unit because OnFinalMessage
// reports them when the stream is already gone.
void CZTUnitBase::AdoptChatSocket(CZTJingleSocket* stream) {
  m_proxyId = stream->GetProxyId();
  m_peer.SetAccountAnsi(stream->GetPeerId());
  m_peerId = stream->GetPeerId();
  m_chatSocket = stream;
  stream->SetNotifyWindow(m_windowHandle, kMsgUnitSocketEvent);
  m_chatIndex = stream->GetIndex();
}

void CZTUnitBase::AdoptVncSocket(CZTJingleSocketByVnc* stream) {
  m_vncSocket = stream;
  stream->SetNotifyWindow(m_windowHandle, kMsgUnitSocketEvent);
  m_vncIndex = stream->GetIndex();
}

// Only drops the pointer; closing the stream is done elsewhere. An index that matches neither
// stream changes nothing.
void CZTUnitBase::ForgetSocket(uint16_t index) {
  if (m_chatSocket && m_chatSocket->GetIndex() == index) {
    m_chatSocket = nullptr;
  } else if (m_vncSocket && m_vncSocket->GetIndex() == index) {
    m_vncSocket = nullptr;
  }
}

void CZTUnitBase::CloseVncSocket(const std::wstring& reason) {
  Log(L"close VNC socket : " + reason);
  // With no stream there will be no closed event, so its reaction is run here directly. Otherwise
  // the owner may close through the viewer, and the unit closes the stream itself only when the
  // owner declines.
  if (!m_vncSocket) {
    OnVncSocketClosed();
    return;
  }
  if (!m_ownerCallback || !m_ownerCallback->CloseVncViewer(this, m_vncSocket)) m_vncSocket->CloseAsync();
}

// Sending without a chat stream turns into a shutdown, and with no window left that can delete the
// unit before this returns.
void CZTUnitBase::SendText(const std::wstring& text) {
  if (!m_chatSocket) {
    Log(L"Socket already closed when send data");
    TryDelete(false);
    return;
  }
  SendFrameBytes(text, nullptr);
}

bool CZTUnitBase::SendFrameBytes(const std::wstring& text, const std::string* data) {
  if (!m_chatSocket) return false;
  Log(L"==> " + ProtocolLogText(text));
  const std::string body = ZTKeyValueMessage::Utf16LEFromText(text);
  if (!data) return m_chatSocket->SendFrame(body.data(), static_cast<int>(body.size())) > 0;
  // The length, the text and the data go out together.
  const uint64_t total = body.size() + data->size();
  if (total > kMaxFrameBytes) {
    Log(L"frame of " + std::to_wstring(total) + L" bytes is over the limit; not sent");
    return false;
  }
  // The length counts text and data but not its own four bytes: 500 bytes of text and 28 of data
  // make 528, sent as 10 02 00 00 (hex), which Le32 reads back on the other side.
  const unsigned char length[4] = {static_cast<unsigned char>(total), static_cast<unsigned char>(total >> 8),
                                   static_cast<unsigned char>(total >> 16), static_cast<unsigned char>(total >> 24)};
  const bool appended = m_chatSocket->AppendSendData(length, 4) &&
                        m_chatSocket->AppendSendData(body.data(), static_cast<int>(body.size())) &&
                        (data->empty() || m_chatSocket->AppendSendData(data->data(), static_cast<int>(data->size())));
  m_chatSocket->FlushSend();
  return appended;
}

// True means a frame was taken from the buffer, even one that was dropped, so callers loop on it.
// False means no whole frame is there or the stream cannot be read. A handled message may end the
// chat, so callers compare the stream again after each call.
bool CZTUnitBase::ReceiveFrame() {
  if (!m_chatSocket) return false;
  unsigned char header[kFrameHeaderBytes];
  // The last argument leaves the four bytes in the buffer. An incomplete frame therefore stays
  // untouched and is tried again from its length at the next event.
  if (m_chatSocket->Receive(header, kFrameHeaderBytes, false, true) != static_cast<int>(kFrameHeaderBytes)) {
    return false;
  }
  const uint32_t length = Le32(header);
  if (length > kMaxFrameBytes) {
    // No message of this protocol is that long: the stream cannot be read on.
    Log(L"frame of " + std::to_wstring(length) + L" bytes from the peer is over the limit, close the socket");
    m_chatSocket->CloseAsync();
    return false;
  }
  // A length of 528 waits until 532 bytes are buffered; only then is the length really consumed.
  if (static_cast<uint64_t>(m_chatSocket->GetReceivedSize()) < uint64_t(length) + kFrameHeaderBytes) return false;
  m_chatSocket->Receive(header, kFrameHeaderBytes, false, false);
  // The frame's bytes are read into a buffer kept between frames: a file chunk's then costs its
  // copy, not fresh memory and its page faults. Nothing of it is used past the split below.
  std::string& body = m_frameBody;
  body.resize(length);
  if (length > 0 && m_chatSocket->Receive(body.data(), static_cast<int>(length), false, false) !=
                        static_cast<int>(length)) {
    Log(L"short read of a frame, dropped");
    return true;
  }
  const ZTUnitFrame frame = SplitUnitFrame(reinterpret_cast<const unsigned char*>(body.data()), body.size());
  Items items;
  ParseMessageItems(frame.text, items);
  Log(L"<== " + ProtocolLogText(frame.text));
  auto header_ = items.find(L"header");
  if (header_ == items.end() || header_->second.empty()) return true;
  const std::wstring command = header_->second;
  // The data belongs to the local frame and is valid only during this call. A null pointer means
  // the frame carried none.
  OnProtocolMessage(frame.text, command, items, frame.hasData ? &frame.data : nullptr);
  return true;
}

bool CZTUnitBase::HandleMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMsgUnitSocketEvent) {
    auto* stream = reinterpret_cast<CZTJingleSocket*>(lParam);
    // An event may still be queued when its stream has been forgotten, so only streams the unit
    // still holds are passed on.
    if (!stream || (stream != m_chatSocket && stream != m_vncSocket)) {
      Log(L"Unit:" + AnsiToWide(m_peerId) + L"_" + std::to_wstring(m_chatIndex) + L" Recv Socket:" +
          (stream == m_chatSocket || stream == m_vncSocket ? stream->GetName() : L"(released)") + L" Data");
      return true;
    }
    OnSocketEvent(stream, wParam);
    return true;
  }
  if (message == WM_TIMER && m_timerId != 0 && wParam == m_timerId) {
    OnUnitTimer();
    return true;
  }
  if (message == WM_DESTROY) {
    // The handle is cleared first because OnFinalMessage refuses to finish while a window exists.
    // The callback is removed because the window gets further messages after this one, when the
    // unit may be deleted.
    m_windowHandle = nullptr;
    m_window->SetCallback(nullptr);
    Log(L"on unit final message when destory");
    OnFinalMessage();  // may delete this unit
    return true;
  }
  return false;
}

void CZTUnitBase::OnSocketEvent(CZTJingleSocket* stream, WPARAM event) {
  // The index tells the kinds apart: 255 is still a chat stream, 256 is a remote view.
  const bool isChat = stream->GetIndex() < 256;
  const std::wstring name = stream->GetName();
  switch (event) {
    case kJingleNotifyClosed:
      if (isChat) {
        // Messages the party sent before it closed are still buffered: they are handled first.
        while (stream == m_chatSocket && ReceiveFrame()) {
        }
        if (stream != m_chatSocket) return;
        Log(L"on socket to " + name + L" Close");
        if (m_ownerCallback) {
          m_ownerCallback->OnChatSocketClosed(this, stream);
        } else {
          ForgetSocket(stream->GetIndex());
        }
        TryDelete(false);
        return;
      }
      Log(L"on VNC socket to " + name + L" Close");
      // The check matters: without a chat stream SendText would start the shutdown here, before
      // the steps below have run.
      if (m_chatSocket) SendText(L"header:vnc_socket_close" + GetItemSeparator() + L"socket_index:" +
                                 std::to_wstring(stream->GetIndex()));
      if (m_ownerCallback) {
        m_ownerCallback->OnVncSocketClosed(this, stream);
      } else {
        ForgetSocket(stream->GetIndex());
      }
      OnVncSocketClosed();
      m_lastVncCloseTick = m_clock->Now();
      // Last: with no window left the shutdown may delete the unit at once.
      if (m_deleteRequested || !m_chatSocket) TryDelete(false);
      return;
    case kJingleNotifyFirstPacket:
      m_firstPacketSeen = true;
      if (m_ownerCallback) m_ownerCallback->OnFirstPacket(this, stream);
      Log(L"Socket Recv first package");
      return;
    case kJingleNotifyOpen:
      if (isChat) {
        Log(L"on socket to " + name + L" open");
        if (m_ownerCallback) m_ownerCallback->OnChatSocketOpened(this, stream);
        return;
      }
      Log(L"on VNC socket to " + name + L" open");
      if (m_ownerCallback) m_ownerCallback->OnVncSocketOpened(this, stream);
      OnVncSocketOpened();
      return;
    case kJingleNotifyFrame:
      // The remote-view stream's bytes belong to the viewer, which reads them itself.
      if (isChat) OnFrameReady(stream);
      return;
    default:
      Log(L"Recv Unknown socket message:" + std::to_wstring(event));
      return;
  }
}

void CZTUnitBase::OnFrameReady(CZTJingleSocket* stream) {
  // A busy chat stream yields to the other messages of the thread after a few frames.
  HWND window = m_windowHandle;
  for (int handled = 0; handled < kFramesPerEvent; ++handled) {
    if (stream != m_chatSocket) return;
    if (!ReceiveFrame()) {
      if (stream == m_chatSocket) NoteBacklog(m_chatSocket->GetReceivedSize());
      return;
    }
    // A lone length is read too: it may announce a frame over the limit, which ends the stream.
    if (stream != m_chatSocket) return;
    if (m_chatSocket->GetReceivedSize() < static_cast<int>(kFrameHeaderBytes)) {
      NoteBacklog(m_chatSocket->GetReceivedSize());
      return;
    }
  }
  // Whole frames may already be buffered, and no new bytes need come to announce them, so the
  // event is posted again behind the messages already waiting. Fewer than four bytes can wait for
  // the next arrival.
  if (stream == m_chatSocket && m_chatSocket->GetReceivedSize() >= static_cast<int>(kFrameHeaderBytes) && window) {
    NoteBacklog(m_chatSocket->GetReceivedSize());
    PostMessageW(window, kMsgUnitSocketEvent, kJingleNotifyFrame, reinterpret_cast<LPARAM>(stream));
  }
}

// Two thresholds keep the log from flickering: were the limit 1000, then 1001 bytes would start
// the state, 600 would change nothing and 499 would end it. Nothing but the log depends on it
// here.
void CZTUnitBase::NoteBacklog(int unreadBytes) {
  if (!m_flooding && unreadBytes > kFloodBacklogBytes) {
    m_flooding = true;
    Log(L"the peer floods its chat stream: " + std::to_wstring(unreadBytes) +
        L" bytes wait; its messages are read in its turn beside the other customers'");
  } else if (m_flooding && unreadBytes < kFloodBacklogBytes / 2) {
    m_flooding = false;
    Log(L"the peer's chat stream has caught up");
  }
}

void CZTUnitBase::TryDelete(bool) {
  m_deleteRequested = true;
  // The remote view goes first, while the chat can still carry the notice of its closing. Its
  // closed event sees m_deleteRequested and resumes here.
  if (m_vncSocket) {
    if (!m_ownerCallback || !m_ownerCallback->CloseVncViewer(this, m_vncSocket)) m_vncSocket->CloseAsync();
    return;
  }
  if (m_chatSocket && m_chatSocket->GetState() != kJingleStateClosed) {
    // Also when the peer has finished its side: the close event continues the shutdown.
    SendText(L"header:disconnect");
    Log(L"try delete unit close socket");
    m_chatSocket->CloseAsync();
    return;
  }
  // With no window there will be no WM_DESTROY to finish the unit, so the last step is called
  // directly.
  if (!m_windowHandle || !IsWindow(m_windowHandle)) {
    OnFinalMessage();
    return;
  }
  Log(L"try delete unit with window open");
  // Posted, not sent, so the handler now running returns before the window closes; its WM_DESTROY
  // then leads to OnFinalMessage.
  PostMessageW(m_windowHandle, WM_CLOSE, 0, 0);
}

// May be called too early: while a stream or the window remains it only logs, and a later close
// event comes back to it. Without an owner the unit deletes itself, so it must have been created
// with new.
void CZTUnitBase::OnFinalMessage() {
  if (m_vncSocket) {
    Log(L"unit final message with vnc socket open");
    return;
  }
  if (m_chatSocket) {
    Log(L"unit final message with socket open");
    return;
  }
  if (m_windowHandle && IsWindow(m_windowHandle)) {
    Log(L"unit final message with window");
    return;
  }
  Log(L"unit final message no socket no dialog");
  if (m_ownerCallback) {
    m_ownerCallback->OnUnitFinalMessage(m_peerId, m_chatIndex);
  } else {
    delete this;
  }
}
