/*
 * Passes close requests between a stream's owner and an attached viewer socket. While an interface
 * is attached, the owner's close only notifies it, and the base class starts its delayed close
 * once the viewer calls close or onFinalMessage. Reads and writes go to the base stream's buffers.
 */
#include "transport/CZTJingleSocketByVnc.h"

CZTJingleSocketByVnc::CZTJingleSocketByVnc(const std::string& peer, uint16_t index) : CZTJingleSocket(peer, index) {}

CZTJingleSocketByVnc::~CZTJingleSocketByVnc() {
  MarkReceiveClosed();
  std::lock_guard<std::mutex> lock(m_interfaceLock);
  if (m_interface == nullptr) return;
  Log(L"notify vnc when socket " + std::to_wstring(GetIndex()) + L" final message");
  // Called with m_interfaceLock held, so the interface must not call setInterface or
  // onFinalMessage from inside it on this thread: the mutex is not recursive.
  m_interface->onChannelDetached();
  m_interface = nullptr;
}

void CZTJingleSocketByVnc::CloseAsync() {
  {
    std::lock_guard<std::mutex> lock(m_interfaceLock);
    if (m_interface != nullptr) {
      Log(L"call vnc to close socket " + std::to_wstring(GetIndex()));
      m_interface->onChannelClosing();
      MarkReceiveClosed();
      return;
    }
  }
  CZTJingleSocket::CloseAsync();
}

void CZTJingleSocketByVnc::setInterface(CZTSocketIPv4Interface* socketInterface) {
  Log(L"on vnc call socket " + std::to_wstring(GetIndex()) + L" to set interface");
  std::lock_guard<std::mutex> lock(m_interfaceLock);
  m_interface = socketInterface;
}

void CZTJingleSocketByVnc::close() {
  Log(L"on vnc call socket " + std::to_wstring(GetIndex()) + L" to close");
  MarkReceiveClosed();
  CZTJingleSocket::CloseAsync();
}

void CZTJingleSocketByVnc::onFinalMessage() {
  Log(L"on vnc call socket " + std::to_wstring(GetIndex()) + L" when final message");
  {
    std::lock_guard<std::mutex> lock(m_interfaceLock);
    // Cleared before the base close, so that neither a later CloseAsync nor the destructor calls
    // the finished interface.
    m_interface = nullptr;
  }
  CZTJingleSocket::CloseAsync();
}

int32_t CZTJingleSocketByVnc::send(const void* bytes, int32_t count) {
  if (IsSendClosed()) return kStreamClosedError;
  if (AppendSendData(bytes, count)) {
    FlushSend();
    return count;
  }
  // The stream may have closed since the first check; asking again tells that apart from a full
  // buffer.
  return IsSendClosed() ? kStreamClosedError : -1;
}

int32_t CZTJingleSocketByVnc::receive(void* buffer, int32_t count, bool wait, bool peek) {
  bool closedWhileWaiting = false;
  const int result = ReceiveBytes(buffer, count, wait, peek, &closedWhileWaiting);
  if (closedWhileWaiting) Log(L"read buffer out because is done");
  return result;
}
