// Internals of the kernel objects: the base of everything a wait can name, and the files that
// give named objects their life across processes. Not part of the API.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core.h"

namespace win32 {

// Guards the state of every waitable object of this process and the lists of threads waiting
// on them. One lock keeps wait-all simple; nothing blocks while holding it.
std::mutex& KernelLock();

enum class Acquire { kNo, kYes, kAbandoned };

// A thread's wake-up line while it waits: an eventfd that objects poke when their state changes.
struct Waiter {
  Waiter();
  ~Waiter();
  void Wake();
  void Drain();
  int fd = -1;
};
Waiter& ThisThreadWaiter();

class Waitable : public KernelObject {
 public:
  // The three calls below run with KernelLock() held.
  // Would a wait by this thread succeed now? (wait-all checks every object before taking any)
  virtual bool IsSignaled(DWORD threadId) = 0;
  // Takes the object when it is signaled: resets an auto-reset event, makes a mutex owned.
  virtual Acquire TryAcquire(DWORD threadId) = 0;
  // Gives back what TryAcquire took, when a wait-all could not take the rest.
  virtual void Unacquire(DWORD /*threadId*/) {}

  // A descriptor that becomes readable when the state changed (a process's pidfd), or -1.
  virtual int PollFd() const { return -1; }
  // True when another process can change the state without telling this one: waits re-check it.
  virtual bool ChangesElsewhere() const { return false; }
  // A shared futex word that every state change bumps and wakes, or null.
  virtual std::atomic<uint32_t>* ChangeCounter() { return nullptr; }
  // False when the handle was opened without the right to wait on it (SYNCHRONIZE).
  virtual bool MayWait() const { return true; }

  void AddWaiter(Waiter* waiter);
  void RemoveWaiter(Waiter* waiter);

 protected:
  // With KernelLock() held: wakes the threads of this process that wait on the object.
  void WakeWaiters();

 private:
  std::vector<Waiter*> waiters_;
};

DWORD CurrentThreadId();

// Wakes every process that waits on the futex word (it lives in shared memory).
void WakeAllSharing(std::atomic<uint32_t>* word);

// The file that stands for one named object: "<runtime>/objects/<global|local>/<kind>.<name>",
// the name escaped so that it cannot leave the folder. Every process that holds the object keeps
// a shared lock on byte kPresenceByte of its own open file description; the kernel drops it when
// the process dies, so "does the object exist" is "does anyone hold that lock". A short exclusive
// lock on kGuardByte orders creation, opening and the last close.
class NamedObjectFile {
 public:
  static constexpr off_t kPresenceByte = 0;
  static constexpr off_t kGuardByte = 1;
  static constexpr off_t kOwnerByte = 2;  // mutexes: held by the owning process

  // Path for the name, or "" (with the error set) when the name cannot be used.
  static std::string PathFor(const char* kind, const std::wstring& name);

  // Opens or, when create is set, makes the object. *fresh tells whether no process held it
  // before this call; a fresh object is first set up by initFresh(fd) under the guard, so nobody
  // sees it half made. Fails with ERROR_FILE_NOT_FOUND when !create and nobody holds it.
  template <class InitFresh>
  static std::unique_ptr<NamedObjectFile> Open(const std::string& path, bool create, bool* fresh,
                                               InitFresh&& initFresh) {
    return OpenImpl(path, create, fresh, [](int fd, void* ctx) { return (*static_cast<InitFresh*>(ctx))(fd); },
                    &initFresh);
  }

  ~NamedObjectFile();
  NamedObjectFile(const NamedObjectFile&) = delete;
  NamedObjectFile& operator=(const NamedObjectFile&) = delete;

  int fd() const { return fd_; }
  // Non-blocking exclusive lock of a byte; false when another description holds it.
  bool TryLockByte(off_t byte);
  void UnlockByte(off_t byte);

 private:
  NamedObjectFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  static std::unique_ptr<NamedObjectFile> OpenImpl(const std::string& path, bool create, bool* fresh,
                                                   bool (*init)(int fd, void* ctx), void* ctx);
  std::string path_;
  int fd_;
};

// Objects of this process by named-object path, so that a second create or open of a name in
// the same process answers the same object (as handles to one kernel object do).
std::mutex& NamedObjectsLock();
std::shared_ptr<KernelObject> FindNamedObject(const std::string& path);
void RememberNamedObject(const std::string& path, const std::shared_ptr<KernelObject>& object);

// The Open*W calls of named objects: ERROR_INVALID_PARAMETER without a name, the error of
// NamedObjectFile::PathFor for a name that cannot be used, else a handle to what open(path) gives,
// null (with open's error) when there is no such object.
template <class Open>
HANDLE OpenByName(const char* kind, LPCWSTR name, Open open) {
  if (name == nullptr || *name == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string path = NamedObjectFile::PathFor(kind, name);
  if (path.empty()) return nullptr;
  std::shared_ptr<KernelObject> object = open(path);
  return object ? AddHandle(object) : nullptr;
}

}  // namespace win32
