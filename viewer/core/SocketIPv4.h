// The viewer's socket. It has no connection of its own: it does useful work only when attached
// to a session's remote-view stream (its CZTSocketIPv4Callback), which tells it through
// CZTSocketIPv4Interface when the stream closes or goes away. A socket made without a stream is
// never connected, and every read or write on it fails with the closed-connection text.
//
// Threads: the protocol thread receives, the window's and the protocol thread send, the stream's
// owner calls the two interface operations. Sends, receives and closes each have a lock, so a
// close can run while a receive waits; onChannelDetached takes all four (general, close, send,
// receive, in that order), which no other path does.
#pragma once

#include <atomic>

#include "transport/CZTSocketIPv4Callback.h"
#include "transport/CZTSocketIPv4Interface.h"
#include "viewer/core/LocalMutex.h"

class SocketIPv4 : public CZTSocketIPv4Interface {
 public:
  // With a channel: attached and connected at once (the channel is given this interface).
  explicit SocketIPv4(CZTSocketIPv4Callback* channel = nullptr);
  // An attached socket tells its channel that it goes (onFinalMessage).
  ~SocketIPv4() override;
  SocketIPv4(const SocketIPv4&) = delete;
  SocketIPv4& operator=(const SocketIPv4&) = delete;

  void onChannelClosing() override;
  void onChannelDetached() override;

  // Exactly count bytes, or throws IOException with the text the user sees.
  int send(const void* bytes, int count);
  // Waits for exactly count bytes, or throws IOException with the text the user sees.
  int receive(void* buffer, int count);
  // Marks the socket unconnected and ends the channel's stream, so that a waiting receive returns.
  void close();

  bool isConnected() const { return m_connected.load(); }
  bool isAttached() const { return m_attached.load(); }

 private:
  CZTSocketIPv4Callback* m_channel;
  std::atomic<bool> m_connected;
  std::atomic<bool> m_attached;
  LocalMutex m_generalLock;
  LocalMutex m_closeLock;
  LocalMutex m_sendLock;
  LocalMutex m_receiveLock;
};
