// The clipboard store: "<runtime folder>/clipboard" holds records of (u32 format, u32 size,
// bytes), little-endian, replaced whole through a temporary file and a rename; the open clipboard
// is an exclusive lock on "<runtime folder>/clipboard.lock". The last record, of format 0, which
// names no clipboard format, holds the sequence number: it goes up by one when the clipboard is closed after a
// change. The listeners' watch thread follows the renames in the runtime folder and posts
// WM_CLIPBOARDUPDATE whenever the stored sequence number moved.
#include "win32/clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core.h"
#include "platform/base/byte_order.h"
#include "win32/errors.h"
#include "win32/kernel.h"
#include "win32/text.h"
#include "win32/window.h"
#include "shellapi.h"
#include "text_internal.h"

#define ERROR_CLIPBOARD_NOT_OPEN 1418L

namespace {

struct GlobalBlock {
  size_t size;
  unsigned locks;
  std::vector<unsigned char> bytes;
};

struct State {
  std::mutex lock;
  std::set<GlobalBlock*> blocks;
  int lockFd = -1;
  DWORD openThread = 0;
  std::vector<HGLOBAL> handedOut;  // GetClipboardData's blocks, freed on close
  std::vector<HGLOBAL> takenOver;  // SetClipboardData's blocks, freed when replaced
  bool changed = false;            // the clipboard was written since it was opened here
};

State& state() {
  static State* s = new State;  // never destroyed: blocks may be freed during exit
  return *s;
}

GlobalBlock* blockOf(HGLOBAL memory) {
  State& s = state();
  auto* block = static_cast<GlobalBlock*>(memory);
  return s.blocks.count(block) ? block : nullptr;
}

std::string storePath() { return win32::RuntimeFolder() + "/clipboard"; }

typedef std::map<UINT, std::string> Formats;
constexpr uint32_t kSequenceRecord = 0;

// sequence (when given) receives the stored sequence number, 0 for a store without one.
Formats readStore(uint32_t* sequence = nullptr) {
  if (sequence) *sequence = 0;
  Formats formats;
  FILE* f = fopen(storePath().c_str(), "rb");
  if (!f) return formats;
  std::string data;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) data.append(chunk, n);
  fclose(f);
  size_t at = 0;
  auto u32 = [&](size_t pos) { return byte_order::LoadLe32(data.data() + pos); };
  while (at < data.size()) {
    if (data.size() - at < 8 || u32(at + 4) > data.size() - at - 8) {
      fprintf(stderr, "win32: clipboard store %s is corrupt; read as empty\n", storePath().c_str());
      return Formats();
    }
    uint32_t format = u32(at), size = u32(at + 4);
    if (format == kSequenceRecord) {
      if (sequence && size == 4) *sequence = u32(at + 8);
    } else {
      formats[format] = data.substr(at + 8, size);
    }
    at += 8 + size;
  }
  return formats;
}

bool writeStore(const Formats& formats, uint32_t sequence) {
  std::string data;
  auto put = [&data](uint32_t v) { byte_order::AppendLe32(data, v); };
  for (const auto& f : formats) {
    put(f.first);
    put(static_cast<uint32_t>(f.second.size()));
    data += f.second;
  }
  put(kSequenceRecord);
  put(4);
  put(sequence);
  std::string path = storePath();
  // A fresh file that is no link: whatever sits under the temporary name is not written through.
  std::string temp = path + ".tmp." + std::to_string(getpid());
  unlink(temp.c_str());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) unlink(temp.c_str());
  return ok;
}

bool isOpenHere() {
  State& s = state();
  return s.lockFd >= 0 && s.openThread == GetCurrentThreadId();
}

HGLOBAL allocBlock(const void* bytes, size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (memory && size) std::memcpy(static_cast<GlobalBlock*>(memory)->bytes.data(), bytes, size);
  return memory;
}

void freeAll(std::vector<HGLOBAL>* blocks) {
  for (HGLOBAL h : *blocks) GlobalFree(h);
  blocks->clear();
}

// The names of a file list in memory (wide characters of this platform, or bytes of the system
// code page); a head that points outside the block, or names without their final NUL, give what
// could be read up to the block's end.
std::vector<std::wstring> filesOfDropList(const unsigned char* bytes, size_t size) {
  std::vector<std::wstring> files;
  if (size < sizeof(DROPFILES)) return files;
  DROPFILES head;
  std::memcpy(&head, bytes, sizeof head);
  if (head.pFiles < sizeof(DROPFILES) || head.pFiles >= size) return files;
  std::wstring name;
  if (head.fWide) {
    const size_t count = (size - head.pFiles) / sizeof(wchar_t);
    for (size_t i = 0; i < count; ++i) {
      wchar_t c;
      std::memcpy(&c, bytes + head.pFiles + i * sizeof(wchar_t), sizeof c);
      if (c != L'\0') {
        name += c;
        continue;
      }
      if (name.empty()) break;
      files.push_back(name);
      name.clear();
    }
    return files;
  }
  std::string narrow;
  for (size_t i = head.pFiles; i < size; ++i) {
    if (bytes[i] != 0) {
      narrow += static_cast<char>(bytes[i]);
      continue;
    }
    if (narrow.empty()) break;
    files.push_back(win32::WideFromAnsi(narrow));
    narrow.clear();
  }
  return files;
}

// The stored form of a file list: the 20-byte head with pFiles 20 and fWide 1, UTF-16LE names.
std::string storedDropList(const unsigned char* bytes, size_t size) {
  DROPFILES head{};
  if (size >= sizeof head) std::memcpy(&head, bytes, sizeof head);
  head.pFiles = sizeof head;
  head.fWide = TRUE;
  std::string out(reinterpret_cast<const char*>(&head), sizeof head);
  for (const std::wstring& file : filesOfDropList(bytes, size)) {
    out += utf::Utf16LeFromWide(file);
    out.append(2, '\0');
  }
  out.append(2, '\0');
  return out;
}

// The stored form back as a list of this platform's wide characters.
std::string liveDropList(const std::string& stored) {
  DROPFILES head{};
  if (stored.size() >= sizeof head) std::memcpy(&head, stored.data(), sizeof head);
  std::vector<std::wstring> files;
  if (stored.size() > sizeof head) {
    std::wstring names = utf::WideFromUtf16Le(stored.data() + sizeof head, stored.size() - sizeof head);
    size_t at = 0;
    while (at < names.size() && names[at] != L'\0') {
      size_t end = names.find(L'\0', at);
      if (end == std::wstring::npos) end = names.size();
      files.push_back(names.substr(at, end - at));
      at = end + 1;
    }
  }
  head.pFiles = sizeof head;
  head.fWide = TRUE;
  std::string out(reinterpret_cast<const char*>(&head), sizeof head);
  for (const std::wstring& file : files) {
    out.append(reinterpret_cast<const char*>(file.c_str()), (file.size() + 1) * sizeof(wchar_t));
  }
  const wchar_t end = L'\0';
  out.append(reinterpret_cast<const char*>(&end), sizeof end);
  return out;
}

}  // namespace

namespace win32 {

std::vector<std::wstring> FilesOfGlobalDropList(HGLOBAL memory) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  GlobalBlock* block = blockOf(memory);
  if (!block) return {};
  return filesOfDropList(block->bytes.data(), block->size);
}

}  // namespace win32

HGLOBAL GlobalAlloc(UINT, SIZE_T bytes) {
  auto* block = new GlobalBlock{bytes, 0, std::vector<unsigned char>(bytes ? bytes : 1, 0)};
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.blocks.insert(block);
  return block;
}

LPVOID GlobalLock(HGLOBAL memory) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  GlobalBlock* block = blockOf(memory);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ++block->locks;
  return block->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL memory) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  GlobalBlock* block = blockOf(memory);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (block->locks > 0) --block->locks;
  SetLastError(NO_ERROR);
  return block->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL memory) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  GlobalBlock* block = blockOf(memory);
  return block ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  GlobalBlock* block = blockOf(memory);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return memory;
  }
  s.blocks.erase(block);
  delete block;
  return nullptr;
}

BOOL OpenClipboard(HWND) {
  State& s = state();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.lockFd >= 0) {
      if (s.openThread == GetCurrentThreadId()) return TRUE;
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  std::string lockPath = storePath() + ".lock";
  int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastError(win32::ErrorFromErrno(errno));
    return FALSE;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.lockFd >= 0) {  // another thread of this process got there first
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  s.lockFd = fd;
  s.openThread = GetCurrentThreadId();
  return TRUE;
}

BOOL CloseClipboard() {
  State& s = state();
  std::vector<HGLOBAL> handedOut;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (!isOpenHere()) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return FALSE;
    }
    if (s.changed) {
      // Still under the lock: no other writer can come between the read and the write.
      uint32_t sequence = 0;
      const Formats formats = readStore(&sequence);
      if (!writeStore(formats, sequence + 1)) {
        fprintf(stderr, "win32: clipboard store %s: the sequence number could not be written\n", storePath().c_str());
      }
      s.changed = false;
    }
    close(s.lockFd);  // drops the lock
    s.lockFd = -1;
    s.openThread = 0;
    handedOut.swap(s.handedOut);
  }
  freeAll(&handedOut);
  return TRUE;
}

BOOL EmptyClipboard() {
  State& s = state();
  std::vector<HGLOBAL> takenOver;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (!isOpenHere()) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return FALSE;
    }
    takenOver.swap(s.takenOver);
  }
  freeAll(&takenOver);
  uint32_t sequence = 0;
  readStore(&sequence);
  if (!writeStore(Formats(), sequence)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(s.lock);
  s.changed = true;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE memory) {
  State& s = state();
  std::string bytes;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (!isOpenHere()) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return nullptr;
    }
    GlobalBlock* block = blockOf(memory);
    if (!block) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    if (format == CF_UNICODETEXT) {
      const wchar_t* text = reinterpret_cast<const wchar_t*>(block->bytes.data());
      size_t most = block->size / sizeof(wchar_t);
      size_t length = 0;
      while (length < most && text[length] != L'\0') ++length;
      bytes = utf::Utf16LeFromWide(std::wstring(text, length));
      bytes.append(2, '\0');
    } else if (format == CF_HDROP) {
      bytes = storedDropList(block->bytes.data(), block->size);
    } else {
      bytes.assign(reinterpret_cast<const char*>(block->bytes.data()), block->size);
    }
  }
  uint32_t sequence = 0;
  Formats formats = readStore(&sequence);
  formats[format] = bytes;
  if (!writeStore(formats, sequence)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;  // the caller still owns the block
  }
  std::lock_guard<std::mutex> guard(s.lock);
  s.changed = true;
  s.takenOver.push_back(memory);
  return memory;
}

HANDLE GetClipboardData(UINT format) {
  State& s = state();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (!isOpenHere()) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return nullptr;
    }
  }
  Formats formats = readStore();
  auto it = formats.find(format);
  if (it == formats.end()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  HGLOBAL memory;
  if (format == CF_UNICODETEXT) {
    std::wstring text = utf::WideFromUtf16Le(it->second);
    size_t nul = text.find(L'\0');
    if (nul != std::wstring::npos) text.resize(nul);
    memory = allocBlock(text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  } else if (format == CF_HDROP) {
    std::string live = liveDropList(it->second);
    memory = allocBlock(live.data(), live.size());
  } else {
    memory = allocBlock(it->second.data(), it->second.size());
  }
  std::lock_guard<std::mutex> guard(s.lock);
  s.handedOut.push_back(memory);
  return memory;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  Formats formats = readStore();
  return formats.count(format) ? TRUE : FALSE;
}

UINT RegisterClipboardFormatW(LPCWSTR name) {
  // The table of names is one file of the runtime folder, a name a line in order of
  // registration; the line's index gives the number, so every process agrees on it.
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring wanted;
  for (const wchar_t* c = name; *c; ++c) wanted += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(*c)));
  static std::mutex cacheLock;
  static auto* cache = new std::map<std::wstring, UINT>;
  {
    std::lock_guard<std::mutex> guard(cacheLock);
    auto it = cache->find(wanted);
    if (it != cache->end()) return it->second;
  }
  const std::string line = utf::Utf8FromWide(wanted);
  const std::string path = storePath() + ".formats";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastError(win32::ErrorFromErrno(errno));
    return 0;
  }
  flock(fd, LOCK_EX);
  std::string table;
  char chunk[4096];
  ssize_t n;
  lseek(fd, 0, SEEK_SET);
  while ((n = read(fd, chunk, sizeof chunk)) > 0) table.append(chunk, static_cast<size_t>(n));
  UINT index = 0;
  bool found = false;
  size_t at = 0;
  while (at < table.size()) {
    size_t end = table.find('\n', at);
    if (end == std::string::npos) break;  // a line cut short by a crash is not a name
    if (table.compare(at, end - at, line) == 0) {
      found = true;
      break;
    }
    ++index;
    at = end + 1;
  }
  bool ok = found;
  if (!found && index < 0x3FFF) {
    if (at < table.size()) ftruncate(fd, static_cast<off_t>(at));
    const std::string entry = line + "\n";
    ok = write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
  }
  close(fd);
  if (!ok) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  const UINT format = 0xC000u + index;
  std::lock_guard<std::mutex> guard(cacheLock);
  (*cache)[wanted] = format;
  return format;
}

// Clipboard listeners ---------------------------------------------------------------------------

namespace {

struct Listeners {
  std::mutex lock;
  std::set<HWND> windows;
  std::thread watch;
  int stopFd = -1;  // an eventfd that ends the watch
};

Listeners& listeners() {
  static Listeners* l = new Listeners;  // never destroyed, as the clipboard state
  return *l;
}

void postUpdate() {
  Listeners& l = listeners();
  std::lock_guard<std::mutex> guard(l.lock);
  for (HWND window : l.windows) {
    if (IsWindow(window)) PostMessageW(window, WM_CLIPBOARDUPDATE, 0, 0);
  }
}

// The watch thread: every rename onto the store (each write replaces it whole) is looked at, and
// the listeners hear of it when the sequence number moved, that is once per closed change.
void watchStore(int notify, int stopFd, uint32_t last) {
  for (;;) {
    pollfd fds[2] = {{notify, POLLIN, 0}, {stopFd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) break;
    alignas(inotify_event) char buffer[4096];
    bool store = false;
    ssize_t n;
    while ((n = read(notify, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len && std::strcmp(event->name, "clipboard") == 0) store = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if (!store) continue;
    uint32_t sequence = 0;
    readStore(&sequence);
    if (sequence == last) continue;
    last = sequence;
    postUpdate();
  }
  close(notify);
}

}  // namespace

DWORD GetClipboardSequenceNumber() {
  uint32_t sequence = 0;
  readStore(&sequence);
  return sequence;
}

BOOL AddClipboardFormatListener(HWND window) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Listeners& l = listeners();
  std::lock_guard<std::mutex> guard(l.lock);
  l.windows.insert(window);
  if (l.stopFd >= 0) return TRUE;
  // The watch is in place before this returns: a change made right after is heard.
  const int notify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  const int stopFd = eventfd(0, EFD_CLOEXEC);
  if (notify < 0 || stopFd < 0 ||
      inotify_add_watch(notify, win32::RuntimeFolder().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
    const int error = errno;
    if (notify >= 0) close(notify);
    if (stopFd >= 0) close(stopFd);
    l.windows.erase(window);
    SetLastError(win32::ErrorFromErrno(error));
    return FALSE;
  }
  uint32_t sequence = 0;
  readStore(&sequence);
  l.stopFd = stopFd;
  l.watch = std::thread(watchStore, notify, stopFd, sequence);
  return TRUE;
}

BOOL RemoveClipboardFormatListener(HWND window) {
  Listeners& l = listeners();
  std::thread ended;
  int stopFd = -1;
  {
    std::lock_guard<std::mutex> guard(l.lock);
    if (l.windows.erase(window) == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (!l.windows.empty() || l.stopFd < 0) return TRUE;
    stopFd = l.stopFd;
    l.stopFd = -1;
    ended.swap(l.watch);
  }
  const uint64_t one = 1;
  if (write(stopFd, &one, sizeof one) != static_cast<ssize_t>(sizeof one)) {
    fprintf(stderr, "win32: the clipboard watch could not be told to end\n");
  }
  if (ended.joinable()) ended.join();
  close(stopFd);
  return TRUE;
}
