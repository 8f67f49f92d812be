// Mutexes. The owning thread is kept in this process; for a named mutex the owning process also
// holds an exclusive lock on the owner byte of the object file, and byte 0 of the file says
// "owned" while it does, so a process that died owning it leaves the mutex abandoned.
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "kernel_internal.h"

namespace win32 {
namespace {

class MutexObject;

// Mutexes owned by the current thread: abandoned when it ends without releasing them.
struct OwnedMutexes {
  ~OwnedMutexes();
  std::vector<std::weak_ptr<MutexObject>> list;
};
thread_local OwnedMutexes t_owned;

class MutexObject : public Waitable, public std::enable_shared_from_this<MutexObject> {
 public:
  explicit MutexObject(std::unique_ptr<NamedObjectFile> file = nullptr) : file_(std::move(file)) {}

  bool IsSignaled(DWORD threadId) override {
    if (owner_ == threadId) return true;
    if (owner_ != 0) return false;
    if (!file_ || processHolds_) return true;
    // Another process may hold it: ask the lock without keeping it.
    if (!file_->TryLockByte(NamedObjectFile::kOwnerByte)) return false;
    file_->UnlockByte(NamedObjectFile::kOwnerByte);
    return true;
  }

  Acquire TryAcquire(DWORD threadId) override {
    if (owner_ == threadId) {
      ++count_;
      return Acquire::kYes;
    }
    if (owner_ != 0) return Acquire::kNo;
    bool abandoned = abandoned_;
    if (file_ && !processHolds_) {
      if (!file_->TryLockByte(NamedObjectFile::kOwnerByte)) return Acquire::kNo;
      processHolds_ = true;
      abandoned = abandoned || ReadOwnedMark();
      WriteOwnedMark(true);
    }
    owner_ = threadId;
    count_ = 1;
    abandoned_ = false;
    t_owned.list.push_back(weak_from_this());
    return abandoned ? Acquire::kAbandoned : Acquire::kYes;
  }

  void Unacquire(DWORD threadId) override { Release(threadId); }
  bool ChangesElsewhere() const override { return file_ != nullptr; }

  // With KernelLock() held.
  bool Release(DWORD threadId) {
    if (owner_ != threadId || count_ == 0) return false;
    if (--count_ > 0) return true;
    owner_ = 0;
    ForgetOwned();
    if (file_) {
      WriteOwnedMark(false);
      LetGoOfProcessLock();
    }
    WakeWaiters();
    return true;
  }

  // With KernelLock() held: the owner thread ended. The owned mark stays, so whoever takes the
  // mutex next, in this process or another, is told it was abandoned.
  void Abandon(DWORD threadId) {
    if (owner_ != threadId) return;
    owner_ = 0;
    count_ = 0;
    abandoned_ = true;
    if (file_) LetGoOfProcessLock();
    WakeWaiters();
  }

 private:
  bool ReadOwnedMark() {
    char mark = 0;
    return pread(file_->fd(), &mark, 1, 0) == 1 && mark == 1;
  }
  void WriteOwnedMark(bool owned) {
    char mark = owned ? 1 : 0;
    [[maybe_unused]] ssize_t written = pwrite(file_->fd(), &mark, 1, 0);
  }
  void LetGoOfProcessLock() {
    file_->UnlockByte(NamedObjectFile::kOwnerByte);
    processHolds_ = false;
  }
  void ForgetOwned() {
    auto& list = t_owned.list;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [this](const std::weak_ptr<MutexObject>& w) {
                                auto p = w.lock();
                                return !p || p.get() == this;
                              }),
               list.end());
  }

  std::unique_ptr<NamedObjectFile> file_;
  DWORD owner_ = 0;
  unsigned count_ = 0;
  bool abandoned_ = false;
  bool processHolds_ = false;
};

OwnedMutexes::~OwnedMutexes() {
  const DWORD threadId = CurrentThreadId();
  std::lock_guard<std::mutex> guard(KernelLock());
  for (auto& weak : list) {
    if (auto mutex = weak.lock()) mutex->Abandon(threadId);
  }
}

std::shared_ptr<MutexObject> OpenNamedMutex(const std::string& path, bool create, bool* existed) {
  std::lock_guard<std::mutex> guard(NamedObjectsLock());
  if (auto known = std::dynamic_pointer_cast<MutexObject>(FindNamedObject(path))) {
    *existed = true;
    return known;
  }
  bool fresh = false;
  auto file = NamedObjectFile::Open(path, create, &fresh, [](int fd) {
    if (ftruncate(fd, 0) == 0) return true;
    SetLastError(ErrorFromErrno(errno));
    return false;
  });
  if (!file) return nullptr;
  auto mutex = std::make_shared<MutexObject>(std::move(file));
  RememberNamedObject(path, mutex);
  *existed = !fresh;
  return mutex;
}

}  // namespace
}  // namespace win32

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  std::shared_ptr<win32::MutexObject> mutex;
  bool existed = false;
  if (name == nullptr || *name == 0) {
    mutex = std::make_shared<win32::MutexObject>();
  } else {
    std::string path = win32::NamedObjectFile::PathFor("mutex", name);
    if (path.empty()) return nullptr;
    mutex = win32::OpenNamedMutex(path, true, &existed);
    if (!mutex) return nullptr;
  }
  // Only the creator takes the initial ownership.
  if (initialOwner && !existed) {
    std::lock_guard<std::mutex> guard(win32::KernelLock());
    mutex->TryAcquire(win32::CurrentThreadId());
  }
  HANDLE handle = win32::AddHandle(mutex);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) {
  return win32::OpenByName("mutex", name, [](const std::string& path) -> std::shared_ptr<win32::KernelObject> {
    bool existed = false;
    return win32::OpenNamedMutex(path, false, &existed);
  });
}

BOOL ReleaseMutex(HANDLE handle) {
  auto mutex = win32::HandleAs<win32::MutexObject>(handle);
  if (!mutex) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(win32::KernelLock());
  if (!mutex->Release(win32::CurrentThreadId())) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}
