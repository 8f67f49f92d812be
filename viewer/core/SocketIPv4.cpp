#include "viewer/core/SocketIPv4.h"

#include "viewer/core/AutoLock.h"
#include "viewer/core/IOException.h"

namespace {

// What a stream answers once it is closed or shut down (the socket error "shut down").
constexpr int kChannelShutDown = 10058;

}  // namespace

SocketIPv4::SocketIPv4(CZTSocketIPv4Callback* channel)
    : m_channel(channel), m_connected(channel != nullptr), m_attached(channel != nullptr) {
  if (m_channel) m_channel->setInterface(this);
}

SocketIPv4::~SocketIPv4() {
  AutoLock guard(&m_generalLock);
  if (m_attached.load() && m_channel) {
    try {
      m_channel->onFinalMessage();
    } catch (...) {
    }
  }
}

void SocketIPv4::onChannelClosing() { m_connected = false; }

void SocketIPv4::onChannelDetached() {
  AutoLock general(&m_generalLock);
  AutoLock closing(&m_closeLock);
  AutoLock sending(&m_sendLock);
  AutoLock receiving(&m_receiveLock);
  m_connected = false;
  m_attached = false;
}

int SocketIPv4::send(const void* bytes, int count) {
  if (!m_connected.load()) throw IOException(L"网络连接被关闭");
  int result = -1;
  {
    AutoLock guard(&m_sendLock);
    if (m_attached.load()) result = m_channel->send(bytes, count);
  }
  if (result == kChannelShutDown) throw IOException(L"网络连接已断开或被异常关闭");
  // A stream that took nothing would have the writer retry for ever.
  if (result <= 0 || result > count) throw IOException(L"发送网络数据出错");
  return result;
}

int SocketIPv4::receive(void* buffer, int count) {
  if (!m_connected.load()) throw IOException(L"网络连接被关闭");
  int result = -1;
  {
    AutoLock guard(&m_receiveLock);
    if (m_attached.load()) result = m_channel->receive(buffer, count, true, false);
  }
  if (result == 0) throw IOException(L"网络连接正常关闭");
  if (result == kChannelShutDown) throw IOException(L"网络连接已断开或被异常关闭");
  if (result == -1) throw IOException(L"接收网络数据出错");
  // Anything else from a stream that promised exactly count bytes is as bad as no data.
  if (result < 0 || result > count) throw IOException(L"接收网络数据出错");
  return result;
}

void SocketIPv4::close() {
  m_connected = false;
  AutoLock guard(&m_closeLock);
  if (m_attached.load()) m_channel->close();
}
