// Events. An unnamed event keeps its state in this process; a named one keeps it in a shared page
// of its object file, with a futex word that every change bumps so that waiters in any process
// wake at once.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kernel_internal.h"

namespace win32 {
namespace {

// Keeps each event's state in one EventState, reached through state_ whether it lies on the heap
// or in a mapped file page. Creating or opening by name goes through OpenNamedEvent, which answers
// the object this process already has for the path or else opens and maps the file. Setting and
// resetting go through WithEvent, which holds KernelLock() around the change. That lock orders
// only the threads of this process, so what processes change in the page is atomic.
constexpr uint32_t kEventMagic = 0x45564e54;  // "EVNT"
constexpr size_t kEventFileBytes = 4096;

struct EventState {
  uint32_t magic;
  std::atomic<uint32_t> signaled;
  std::atomic<uint32_t> manualReset;
  std::atomic<uint32_t> changes;
};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "shared between processes");

class EventObject : public Waitable {
 public:
  // Unnamed.
  EventObject(bool manualReset, bool initialState) : local_(new EventState) {
    state_ = local_.get();
    state_->magic = kEventMagic;
    state_->signaled = initialState ? 1 : 0;
    state_->manualReset = manualReset ? 1 : 0;
    state_->changes = 0;
  }
  // Named: the state is the shared page of the file.
  EventObject(std::unique_ptr<NamedObjectFile> file, EventState* shared) : file_(std::move(file)), state_(shared) {}
  ~EventObject() override {
    // Runs before file_ is destroyed, so the page goes while this process still holds its presence
    // lock. An unnamed state is freed by local_ instead.
    if (file_) munmap(state_, kEventFileBytes);
  }

  bool IsSignaled(DWORD) override { return state_->signaled.load() != 0; }
  Acquire TryAcquire(DWORD) override {
    if (state_->manualReset.load()) return state_->signaled.load() ? Acquire::kYes : Acquire::kNo;
    uint32_t expected = 1;
    // Test and reset are one step, so one signal frees one waiter even across processes: the first
    // caller swaps 1 for 0 and gets kYes, the next finds 0 and gets kNo.
    return state_->signaled.compare_exchange_strong(expected, 0) ? Acquire::kYes : Acquire::kNo;
  }
  void Unacquire(DWORD) override {
    // A manual-reset event was not changed by TryAcquire, so there is nothing to give back. An
    // auto-reset one goes through Set() to wake waiters that saw it taken meanwhile.
    if (!state_->manualReset.load()) Set();
  }
  bool ChangesElsewhere() const override { return file_ != nullptr; }
  std::atomic<uint32_t>* ChangeCounter() override { return file_ ? &state_->changes : nullptr; }

  // With KernelLock() held.
  void Set() {
    // The signal is stored before the counter moves, so whoever wakes on the new count already
    // finds the event signaled.
    state_->signaled = 1;
    state_->changes.fetch_add(1);
    if (file_) WakeAllSharing(&state_->changes);
    WakeWaiters();
  }
  // Neither bumps the counter nor wakes anyone, since clearing the signal cannot let a wait
  // succeed.
  void Reset() { state_->signaled = 0; }

 private:
  std::unique_ptr<EventState> local_;
  std::unique_ptr<NamedObjectFile> file_;
  EventState* state_;
};

std::shared_ptr<EventObject> OpenNamedEvent(const std::string& path, bool create, bool manualReset,
                                            bool initialState, bool* existed) {
  // Held from the lookup to RememberNamedObject, so two threads naming the same event cannot each
  // build an object for it.
  std::lock_guard<std::mutex> guard(NamedObjectsLock());
  if (auto known = FindNamedObject(path)) {
    // Null when the path is known as another type; *existed is still set, and the callers turn
    // that pair into ERROR_INVALID_HANDLE.
    auto event = std::dynamic_pointer_cast<EventObject>(known);
    *existed = true;
    return event;
  }
  bool fresh = false;
  // The callback runs only for a fresh object. An event that some process already holds keeps its
  // own reset mode and state, and the arguments are ignored.
  auto file = NamedObjectFile::Open(path, create, &fresh, [&](int fd) {
    EventState initial;
    initial.magic = kEventMagic;
    initial.signaled = initialState ? 1 : 0;
    initial.manualReset = manualReset ? 1 : 0;
    initial.changes = 0;
    // Cutting to zero first drops what a dead process left; the regrown bytes read as zero.
    bool ok = ftruncate(fd, 0) == 0 && ftruncate(fd, kEventFileBytes) == 0 &&
              pwrite(fd, &initial, sizeof initial, 0) == static_cast<ssize_t>(sizeof initial);
    if (!ok) SetLastError(ErrorFromErrno(errno));
    return ok;
  });
  if (!file) return nullptr;
  struct stat st;
  void* page = MAP_FAILED;
  // Reading a mapped page that lies past the end of the file raises SIGBUS, so the size is checked
  // before the magic is read.
  if (fstat(file->fd(), &st) == 0 && st.st_size >= static_cast<off_t>(kEventFileBytes)) {
    page = mmap(nullptr, kEventFileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, file->fd(), 0);
  }
  if (page == MAP_FAILED || static_cast<EventState*>(page)->magic != kEventMagic) {
    // No EventObject owns the page yet, so it is unmapped by hand.
    if (page != MAP_FAILED) munmap(page, kEventFileBytes);
    SetLastError(ERROR_INVALID_HANDLE);  // the name is taken by something that is not an event
    return nullptr;
  }
  auto event = std::make_shared<EventObject>(std::move(file), static_cast<EventState*>(page));
  RememberNamedObject(path, event);
  *existed = !fresh;
  return event;
}

template <class Action>
BOOL WithEvent(HANDLE handle, Action&& action) {
  auto event = HandleAs<EventObject>(handle);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(KernelLock());
  action(*event);
  return TRUE;
}

}  // namespace
}  // namespace win32

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  if (name == nullptr || *name == 0) {
    SetLastError(ERROR_SUCCESS);
    return win32::AddHandle(std::make_shared<win32::EventObject>(manualReset != FALSE, initialState != FALSE));
  }
  std::string path = win32::NamedObjectFile::PathFor("event", name);
  if (path.empty()) return nullptr;
  bool existed = false;
  auto event = win32::OpenNamedEvent(path, true, manualReset != FALSE, initialState != FALSE, &existed);
  if (!event) {
    if (existed) SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HANDLE handle = win32::AddHandle(event);
  // Set last, because ERROR_ALREADY_EXISTS accompanies a valid handle and is how the caller learns
  // that the event was not new.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
  return win32::OpenByName("event", name, [](const std::string& path) -> std::shared_ptr<win32::KernelObject> {
    bool existed = false;
    // With create false the setup callback is never reached, so the two state arguments have no
    // effect.
    auto event = win32::OpenNamedEvent(path, false, false, false, &existed);
    if (!event && existed) SetLastError(ERROR_INVALID_HANDLE);
    return event;
  });
}

BOOL SetEvent(HANDLE event) {
  return win32::WithEvent(event, [](win32::EventObject& e) { e.Set(); });
}

BOOL ResetEvent(HANDLE event) {
  return win32::WithEvent(event, [](win32::EventObject& e) { e.Reset(); });
}
