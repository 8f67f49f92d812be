/*
 * Wraps a Win32 critical section; each lock needs its own unlock on the same thread.
 */
#include "viewer/core/LocalMutex.h"

LocalMutex::LocalMutex() { InitializeCriticalSection(&m_section); }

LocalMutex::~LocalMutex() { DeleteCriticalSection(&m_section); }

void LocalMutex::lock() { EnterCriticalSection(&m_section); }

void LocalMutex::unlock() { LeaveCriticalSection(&m_section); }
