// One end of reliable streams through the tunnel, for tests and benchmarks: a tunnel socket
// container logged in to the tunnel service, a message-only window on the calling thread for the
// container's and the streams' events, and the routing of stream packets by (peer, index) as the
// hub does it (an incoming stream is made on its first packet and opened as the waiting side).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "testing/support.h"
#include "transport/CZTJingleSocketByVnc.h"
#include "transport/CZTSocketContainer.h"
#include "windows.h"

class StreamTunnelPeer : public CZTSocketContainerCallback, public CZTJingleSocketCallback {
 public:
  static constexpr UINT kStreamEvent = 2129;

  StreamTunnelPeer() {
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = &StreamTunnelPeer::Proc;
      wc.lpszClassName = L"StreamTunnelPeer";
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    m_window = CreateWindowExW(0, L"StreamTunnelPeer", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_container = std::make_unique<CZTSocketContainer>(this);
  }
  ~StreamTunnelPeer() override {
    // The streams go first: until its destructor a stream's worker may still hand a packet to the
    // container. Packets that arrive meanwhile find no stream and make none.
    std::map<std::pair<std::string, uint16_t>, std::unique_ptr<CZTJingleSocketByVnc>> streams;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_acceptTimeoutMs = 0;
      streams.swap(m_streams);
    }
    streams.clear();
    m_container.reset();
    DestroyWindow(m_window);
  }

  bool LogIn(const std::string& account, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    if (!m_container->Login(account, m_window)) return false;
    return Pump([&] { return m_loggedIn; }, timeout) && m_container->CreateSockets();
  }

  // Accept streams that peers open (made on their first packet, opened as the waiting side).
  void AcceptIncoming(DWORD timeoutMs) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_acceptTimeoutMs = timeoutMs;
  }

  CZTJingleSocketByVnc* Connect(const std::string& peer, uint16_t index, DWORD timeoutMs) {
    auto* s = Make(peer, index);
    s->Connect(timeoutMs);
    return s;
  }

  CZTJingleSocketByVnc* Find(const std::string& peer, uint16_t index) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_streams.find({peer, index});
    return it == m_streams.end() ? nullptr : it->second.get();
  }

  // Handles this thread's messages until cond holds.
  bool Pump(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
    return testing_support::WaitFor(
        [&] {
          MSG msg;
          while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
          return cond();
        },
        timeout, std::chrono::milliseconds(1));
  }

  CZTSocketContainer& container() { return *m_container; }
  // Stream events in order of arrival, and a hook called for each.
  std::vector<std::pair<CZTJingleSocket*, WPARAM>> events;
  std::function<void(CZTJingleSocket*, WPARAM)> onEvent;
  // Datagrams, and stream packets taken before the routing (true: consumed), on the tunnel's
  // receive thread. Set before LogIn.
  std::function<void(const std::string&, const unsigned char*, int)> onDatagram;
  std::function<bool(const std::string&, uint16_t, const unsigned char*, int)> onRawPacket;

  void OnTcpData(const std::string& peer, uint16_t index, const unsigned char* data, int length) override {
    if (onRawPacket && onRawPacket(peer, index, data, length)) return;
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_streams.find({peer, index});
    if (it == m_streams.end()) {
      if (m_acceptTimeoutMs == 0) return;
      auto s = std::make_unique<CZTJingleSocketByVnc>(peer, index);
      Setup(*s);
      s->OpenChannel(m_acceptTimeoutMs);
      it = m_streams.emplace(std::make_pair(peer, index), std::move(s)).first;
    }
    it->second->OnPacketArrived(data, length);
  }
  void OnUdpData(const std::string& peer, const unsigned char* data, int length) override {
    if (onDatagram) onDatagram(peer, data, length);
  }
  void OnTunnelBack() override {
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& [key, stream] : m_streams) stream->OnPathBack();
  }
  void OnTcpDataByProxy(const std::string&, uint16_t, const std::string&, const unsigned char*, int) override {}
  void OnUdpDataByProxy(const std::string&, const std::string&, const unsigned char*, int) override {}

  int SendRawPacket(const std::string& peer, uint16_t index, const std::string& proxy, const unsigned char* data,
                    int length) override {
    return proxy.empty() ? m_container->SendTcp(peer, index, data, length)
                         : m_container->SendTcpByProxy(proxy, index, peer, data, length);
  }

 private:
  CZTJingleSocketByVnc* Make(const std::string& peer, uint16_t index) {
    auto s = std::make_unique<CZTJingleSocketByVnc>(peer, index);
    Setup(*s);
    std::lock_guard<std::mutex> lock(m_lock);
    auto* raw = s.get();
    m_streams[{peer, index}] = std::move(s);
    return raw;
  }
  void Setup(CZTJingleSocket& s) {
    s.SetCallback(this);
    s.SetNotifyWindow(m_window, kStreamEvent);
  }
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<StreamTunnelPeer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == kMsgTunnelLoggedIn && wParam == 1) self->m_loggedIn = true;
    if (message == kStreamEvent) {
      auto* s = reinterpret_cast<CZTJingleSocket*>(lParam);
      self->events.emplace_back(s, wParam);
      if (self->onEvent) self->onEvent(s, wParam);
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  HWND m_window = nullptr;
  std::unique_ptr<CZTSocketContainer> m_container;
  bool m_loggedIn = false;
  std::mutex m_lock;
  DWORD m_acceptTimeoutMs = 0;
  std::map<std::pair<std::string, uint16_t>, std::unique_ptr<CZTJingleSocketByVnc>> m_streams;
};
