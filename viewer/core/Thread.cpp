#include "viewer/core/Thread.h"

#include "viewer/core/Exception.h"

// This platform cannot create a thread suspended, so the OS thread is created on resume(); until
// then nothing of the body runs, which is all a suspended thread promises.
Thread::Thread() = default;

Thread::~Thread() {
  if (m_handle) CloseHandle(m_handle);
}

bool Thread::resume() {
  if (m_handle) return true;
  // Active before the thread exists: a body that ends at once must still leave it false.
  m_active = true;
  m_handle = CreateThread(nullptr, 0, &Thread::threadProc, this, 0, &m_threadId);
  if (!m_handle) {
    m_active = false;
    return false;
  }
  return true;
}

void Thread::terminate() {
  m_terminating = true;
  onTerminate();
}

void Thread::wait() {
  if (m_handle) WaitForSingleObject(m_handle, INFINITE);
}

DWORD WINAPI Thread::threadProc(LPVOID parameter) {
  Thread* self = static_cast<Thread*>(parameter);
  try {
    self->beforeExecute();
    self->execute();
  } catch (const Exception&) {
    // A body's failure ends the thread quietly; the body logs what it wants known.
  } catch (...) {
  }
  self->m_active = false;
  return 0;
}
