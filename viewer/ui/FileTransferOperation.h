// The base of every file-transfer operation: its listeners, the request sender and reply buffer
// the core gives it, and the terminating flag. An operation advances in its reply handlers on the
// protocol thread and ends by notifyFinish(), once.
//
// A reply it does not expect ends it with an error: the connection goes on.
#pragma once

#include <atomic>

#include "viewer/core/LogWriter.h"
#include "viewer/core/SafeVector.h"
#include "viewer/ui/FileTransferEventAdapter.h"
#include "viewer/ui/FileTransferListeners.h"
#include "viewer/ui/FileTransferReplyBuffer.h"
#include "viewer/ui/FileTransferRequestSender.h"

class FileTransferOperation : public FileTransferEventAdapter {
 public:
  explicit FileTransferOperation(LogWriter* log);
  ~FileTransferOperation() override;

  virtual void start() = 0;
  // The reply buffer keeps the server's announcement; while an operation waits for the answer to
  // its request, the announcement in its place is not that answer and nothing else will come.
  void onCompressionSupportReply() override { onUnexpectedReply(L"compression support"); }
  // The window's thread: asks the operation to end at its next step.
  virtual void terminate() { m_terminating = true; }
  virtual bool isTerminating() const { return m_terminating.load(); }
  bool isFinished() const { return m_finished.load(); }
  // The protocol thread, when the connection has ended: no reply will come, so the operation
  // ends with the reason.
  virtual void onConnectionEnded(const wchar_t* reason);

  void setRequestSender(FileTransferRequestSender* sender) { m_sender = sender; }
  void setReplyBuffer(FileTransferReplyBuffer* replyBuffer) { m_replyBuffer = replyBuffer; }

  void addListener(OperationEventListener* listener);
  void removeListener(OperationEventListener* listener);

 protected:
  void notifyStart();
  void notifyFinish();
  void notifyError(const wchar_t* text);
  void notifyInfo(const wchar_t* text);
  void notifyErrorFormat(const wchar_t* format, ...);
  void notifyInfoFormat(const wchar_t* format, ...);

  void onUnexpectedReply(const wchar_t* reply) override;
  // Ends the operation at once after an unexpected reply; copy operations free their tree too.
  virtual void abandon() { notifyFinish(); }

  SafeVector<OperationEventListener> m_listeners;
  LogWriter* m_log;
  FileTransferRequestSender* m_sender = nullptr;
  FileTransferReplyBuffer* m_replyBuffer = nullptr;

 private:
  std::atomic<bool> m_terminating{false};
  std::atomic<bool> m_finished{false};
};
