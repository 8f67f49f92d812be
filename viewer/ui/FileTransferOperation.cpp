/*
 * Reports an operation's progress to its listeners and ends it when the protocol goes wrong.
 * Errors and information go to the log first, then to each listener under the list's lock. An
 * unexpected reply and a lost connection take the same way out: the error, terminate(), then
 * abandon(), which by default leads to notifyFinish().
 */
#include "viewer/ui/FileTransferOperation.h"

#include <cstdarg>

#include "viewer/core/AutoLock.h"

FileTransferOperation::FileTransferOperation(LogWriter* log) : m_log(log) {}

FileTransferOperation::~FileTransferOperation() {}

void FileTransferOperation::addListener(OperationEventListener* listener) {
  AutoLock guard(&m_listeners);
  // A listener added twice would hear each event twice.
  for (OperationEventListener* existing : m_listeners) {
    if (existing == listener) return;
  }
  m_listeners.addElement(listener);
}

void FileTransferOperation::removeListener(OperationEventListener* listener) {
  AutoLock guard(&m_listeners);
  m_listeners.removeElement(listener);
}

void FileTransferOperation::notifyStart() {
  AutoLock guard(&m_listeners);
  for (OperationEventListener* listener : m_listeners) listener->operationStarted(this);
}

void FileTransferOperation::notifyFinish() {
  // exchange() returns the old value, so only the first call gets past here and listeners hear one
  // operationFinished().
  if (m_finished.exchange(true)) return;
  AutoLock guard(&m_listeners);
  for (OperationEventListener* listener : m_listeners) listener->operationFinished(this);
}

void FileTransferOperation::notifyError(const wchar_t* text) {
  m_log->logMessage(L"%s\n", text);
  AutoLock guard(&m_listeners);
  for (OperationEventListener* listener : m_listeners) listener->operationError(this, text);
}

void FileTransferOperation::notifyInfo(const wchar_t* text) {
  m_log->logMessage(L"%s\n", text);
  AutoLock guard(&m_listeners);
  for (OperationEventListener* listener : m_listeners) listener->operationInfo(this, text);
}

void FileTransferOperation::notifyErrorFormat(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  StringStorage text;
  // The text is complete before notifyError() logs it through %s, so a percent sign inside a
  // reason or path is not taken as a format.
  text.formatList(format, args);
  va_end(args);
  notifyError(text.getString());
}

void FileTransferOperation::notifyInfoFormat(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  StringStorage text;
  text.formatList(format, args);
  va_end(args);
  notifyInfo(text.getString());
}

void FileTransferOperation::onUnexpectedReply(const wchar_t* reply) {
  if (isFinished()) return;
  m_log->logError(L"File transfer: a %s reply arrived that the operation did not ask for\n", reply);
  notifyErrorFormat(L"Error: the remote side sent an unexpected %s reply; the operation is stopped", reply);
  terminate();
  abandon();
}

void FileTransferOperation::onConnectionEnded(const wchar_t* reason) {
  // The listeners of a finished operation have its outcome already; a later end of the connection
  // must not add an error.
  if (isFinished()) return;
  notifyErrorFormat(L"Error: the connection ended (%s); the operation is stopped", reason);
  terminate();
  abandon();
}
