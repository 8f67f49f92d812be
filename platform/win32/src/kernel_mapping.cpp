// File mappings backed by memory: an unnamed one is a memfd, a named one its object file in the
// runtime folder. A view keeps its mapping alive after the handle is closed, as on Windows.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "kernel_internal.h"

namespace win32 {
namespace {

// Hands out shared memory in two steps: a MappingObject wraps a descriptor, and MapViewOfFile maps
// a range of it. Each view is recorded in Views() under its base address, with its length and a
// reference to the mapping, because UnmapViewOfFile is given nothing but the address. ViewsLock()
// guards that table, while NamedObjectsLock() covers finding or creating a mapping by name.
constexpr ULONGLONG kViewAlignment = 65536;  // the allocation granularity Windows callers expect

class MappingObject : public KernelObject {
 public:
  explicit MappingObject(int memfd) : memfd_(memfd) {}
  explicit MappingObject(std::unique_ptr<NamedObjectFile> file) : file_(std::move(file)) {}
  ~MappingObject() override {
    // Only a memfd is closed here. For a named mapping memfd_ stays -1 and file_ closes its own
    // descriptor.
    if (memfd_ >= 0) close(memfd_);
  }
  int fd() const { return file_ ? file_->fd() : memfd_; }

 private:
  int memfd_ = -1;
  std::unique_ptr<NamedObjectFile> file_;
};

struct View {
  size_t bytes;
  // For a named mapping this also keeps the presence lock, so the name can still be opened while a
  // view remains.
  std::shared_ptr<MappingObject> mapping;
};

std::mutex& ViewsLock() {
  // Never deleted, so views can still be released while static objects are being destroyed at
  // exit.
  static auto* lock = new std::mutex;
  return *lock;
}

std::map<uintptr_t, View>& Views() {
  static auto* views = new std::map<uintptr_t, View>;
  return *views;
}

bool Resize(int fd, ULONGLONG bytes) {
  // Going through zero discards the contents of a reused file, so the new mapping starts
  // zero-filled.
  if (ftruncate(fd, 0) == 0 && ftruncate(fd, static_cast<off_t>(bytes)) == 0) return true;
  // A size the file system cannot hold counts as lack of memory. For example, 2^63 bytes turns
  // negative as off_t, and ftruncate fails with EINVAL.
  SetLastError(errno == EFBIG || errno == EINVAL ? ERROR_NOT_ENOUGH_MEMORY : ErrorFromErrno(errno));
  return false;
}

std::shared_ptr<MappingObject> OpenNamedMapping(const std::string& path, bool create, ULONGLONG bytes,
                                                bool* existed) {
  std::lock_guard<std::mutex> guard(NamedObjectsLock());
  if (auto known = std::dynamic_pointer_cast<MappingObject>(FindNamedObject(path))) {
    *existed = true;
    return known;
  }
  bool fresh = false;
  // The size applies only to a fresh object; an existing mapping keeps its own, and a plain open
  // can therefore pass 0.
  auto file = NamedObjectFile::Open(path, create, &fresh, [bytes](int fd) { return Resize(fd, bytes); });
  if (!file) return nullptr;
  auto mapping = std::make_shared<MappingObject>(std::move(file));
  RememberNamedObject(path, mapping);
  *existed = !fresh;
  return mapping;
}

}  // namespace
}  // namespace win32

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name) {
  if (file != INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_NOT_SUPPORTED);  // only shared memory is mapped here
    return nullptr;
  }
  // Joins the two halves: high 1 and low 0 give 4294967296 bytes.
  const ULONGLONG bytes = (static_cast<ULONGLONG>(maximumSizeHigh) << 32) | maximumSizeLow;
  // The page protection sits in the low byte; section flags above it are dropped.
  const DWORD access = protect & 0xFF;
  if (bytes == 0 || (access != PAGE_READWRITE && access != PAGE_READONLY)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (name == nullptr || *name == 0) {
    int fd = memfd_create("win32-mapping", MFD_CLOEXEC);
    if (fd < 0) {
      SetLastError(win32::ErrorFromErrno(errno));
      return nullptr;
    }
    if (!win32::Resize(fd, bytes)) {
      // No MappingObject owns the descriptor yet, so it is closed here.
      close(fd);
      return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return win32::AddHandle(std::make_shared<win32::MappingObject>(fd));
  }
  std::string path = win32::NamedObjectFile::PathFor("mapping", name);
  if (path.empty()) return nullptr;
  bool existed = false;
  auto mapping = win32::OpenNamedMapping(path, true, bytes, &existed);
  if (!mapping) return nullptr;
  HANDLE handle = win32::AddHandle(mapping);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE OpenFileMappingW(DWORD, BOOL, LPCWSTR name) {
  return win32::OpenByName("mapping", name, [](const std::string& path) -> std::shared_ptr<win32::KernelObject> {
    bool existed = false;
    return win32::OpenNamedMapping(path, false, 0, &existed);
  });
}

LPVOID MapViewOfFile(HANDLE handle, DWORD desiredAccess, DWORD fileOffsetHigh, DWORD fileOffsetLow,
                     SIZE_T bytesToMap) {
  auto mapping = win32::HandleAs<win32::MappingObject>(handle);
  if (!mapping) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const ULONGLONG offset = (static_cast<ULONGLONG>(fileOffsetHigh) << 32) | fileOffsetLow;
  // An offset of 65536 passes, while 4096 is refused even where mmap would take it.
  if (offset % win32::kViewAlignment != 0) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  struct stat st;
  if (fstat(mapping->fd(), &st) != 0) {
    SetLastError(win32::ErrorFromErrno(errno));
    return nullptr;
  }
  const ULONGLONG size = static_cast<ULONGLONG>(st.st_size);
  // Testing the offset first keeps size - offset from wrapping, and comparing with the remainder
  // avoids overflow in offset + bytesToMap. With size 131072 and offset 65536, a request for 65536
  // bytes passes and 65537 fails.
  if (offset >= size || bytesToMap > size - offset) {
    SetLastError(ERROR_ACCESS_DENIED);  // a view may not reach past the end of the mapping
    return nullptr;
  }
  // Zero asks for everything from the offset to the end, which is at least one byte after the
  // check above.
  const size_t bytes = bytesToMap ? bytesToMap : static_cast<size_t>(size - offset);
  // Writes stay private only when copy is asked for without write; with both bits set the view is
  // shared.
  const bool copy = (desiredAccess & FILE_MAP_COPY) && !(desiredAccess & FILE_MAP_WRITE);
  const int protection = (desiredAccess & (FILE_MAP_WRITE | FILE_MAP_COPY)) ? PROT_READ | PROT_WRITE : PROT_READ;
  void* base = mmap(nullptr, bytes, protection, copy ? MAP_PRIVATE : MAP_SHARED, mapping->fd(),
                    static_cast<off_t>(offset));
  if (base == MAP_FAILED) {
    SetLastError(win32::ErrorFromErrno(errno));
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(win32::ViewsLock());
  win32::Views()[reinterpret_cast<uintptr_t>(base)] = win32::View{bytes, std::move(mapping)};
  return base;
}

BOOL UnmapViewOfFile(LPCVOID baseAddress) {
  std::shared_ptr<win32::MappingObject> released;  // may be the last reference: let go outside the lock
  {
    std::lock_guard<std::mutex> guard(win32::ViewsLock());
    auto& views = win32::Views();
    // Only the exact base address matches; a pointer into the middle of a view is refused.
    auto it = views.find(reinterpret_cast<uintptr_t>(baseAddress));
    if (it == views.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    // Unmapping and erasing share one hold of the lock. Otherwise another thread could get the
    // freed address from mmap and record its view, only for the erase to remove that entry.
    munmap(const_cast<void*>(baseAddress), it->second.bytes);
    released = std::move(it->second.mapping);
    views.erase(it);
  }
  return TRUE;
}
