// The viewer socket's side of its tie to a remote-view stream: what the stream calls on the
// socket (implemented by the viewer's SocketIPv4).
#pragma once

class CZTSocketIPv4Interface {
 public:
  virtual ~CZTSocketIPv4Interface() = default;
  // The stream is closing: every later send or receive of the socket fails.
  virtual void onChannelClosing() = 0;
  // The stream object goes away: the socket must never call it again. Called after the stream's
  // receive buffer is closed, so that a receive blocked in the stream has returned.
  virtual void onChannelDetached() = 0;
};
