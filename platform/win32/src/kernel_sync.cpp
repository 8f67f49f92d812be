// Critical sections over recursive pthread mutexes kept in the caller's structure, and the
// interlocked operations.
#include <pthread.h>

#include <new>

#include "core.h"

namespace {

// Builds a recursive pthread mutex in place inside the caller's structure, so initialization must
// come before any other call on a section and deletion last. A thread may enter again while inside
// and must leave as often as it entered. The interlocked calls are separate: sequentially
// consistent atomics on the caller's LONG.
static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::Storage), "critical section storage");
static_assert(alignof(pthread_mutex_t) <= 8, "critical section alignment");

pthread_mutex_t* LockOf(LPCRITICAL_SECTION section) {
  return std::launder(reinterpret_cast<pthread_mutex_t*>(section->Storage));
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(new (section->Storage) pthread_mutex_t, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

// The spin count is ignored.
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD) {
  InitializeCriticalSection(section);
  return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_lock(LockOf(section)); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  return pthread_mutex_trylock(LockOf(section)) == 0 ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_unlock(LockOf(section)); }

void DeleteCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_destroy(LockOf(section)); }

// Returns the new value, so 4 gives 5; InterlockedExchangeAdd returns the old one.
LONG InterlockedIncrement(LONG volatile* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }

LONG InterlockedDecrement(LONG volatile* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }

LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

LONG InterlockedExchangeAdd(LONG volatile* target, LONG value) {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}

LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
  // On a mismatch the builtin writes the value it found into comparand, so returning it gives the
  // old value either way. With comparand 7 and exchange 9, a target of 7 becomes 9 and returns 7;
  // a target of 8 stays and returns 8.
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
