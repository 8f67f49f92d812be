// The dropped-file lists of WM_DROPFILES.
#include <algorithm>
#include <mutex>
#include <set>

#include "platform/win32/standin/drop_list.h"
#include "win32/clipboard.h"

namespace win32 {
// The names of a DROPFILES block in global memory (clipboard.cpp); empty for any other handle.
std::vector<std::wstring> FilesOfGlobalDropList(HGLOBAL memory);
}  // namespace win32

namespace {

// The address of this object serves as the HDROP given to callers.
struct DropList {
  std::vector<std::wstring> files;
  POINT point{0, 0};
};

// Guards the set and the lists it points to.
std::mutex g_lock;
std::set<DropList*>& Lists() {
  static auto* lists = new std::set<DropList*>;
  return *lists;
}

// Needs g_lock held. The handle is compared as an address and not dereferenced, so an unknown or
// finished one yields null.
DropList* Lookup(HDROP drop) {
  auto* list = reinterpret_cast<DropList*>(drop);
  return Lists().count(list) ? list : nullptr;
}

}  // namespace

namespace win32 {

// The list lives until DragFinish is called with the returned handle.
HDROP MakeDropList(const std::vector<std::wstring>& files, POINT point) {
  auto* list = new DropList{files, point};
  std::lock_guard<std::mutex> guard(g_lock);
  Lists().insert(list);
  return reinterpret_cast<HDROP>(list);
}

}  // namespace win32

void DragAcceptFiles(HWND, BOOL) {}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT count) {
  // A copy, so that the lock can be released before the names are used and a concurrent DragFinish
  // cannot free them.
  std::vector<std::wstring> files;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (DropList* list = Lookup(drop)) {
      files = list->files;
    } else {
      // A file list in global memory, as the clipboard's CF_HDROP hands it out.
      files = win32::FilesOfGlobalDropList(reinterpret_cast<HGLOBAL>(drop));
    }
  }
  // This index asks for the number of files.
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(files.size());
  if (index >= files.size()) return 0;
  const std::wstring& name = files[index];
  // Without a buffer the result is the length needed, not counting the terminating zero.
  if (!file || count == 0) return static_cast<UINT>(name.size());
  // Room is kept for the zero: "a.txt" with a count of 4 gives "a.t" and returns 3.
  UINT n = std::min<UINT>(static_cast<UINT>(name.size()), count - 1);
  std::copy(name.begin(), name.begin() + n, file);
  file[n] = L'\0';
  return n;
}

BOOL DragQueryPoint(HDROP drop, LPPOINT point) {
  std::lock_guard<std::mutex> guard(g_lock);
  DropList* list = Lookup(drop);
  if (!list || !point) return FALSE;
  *point = list->point;
  return TRUE;
}

void DragFinish(HDROP drop) {
  std::lock_guard<std::mutex> guard(g_lock);
  DropList* list = Lookup(drop);
  // Handles of global memory are not in the set and stay with their owner.
  if (!list) return;
  Lists().erase(list);
  delete list;
}
