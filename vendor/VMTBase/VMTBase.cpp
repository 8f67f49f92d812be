// The base library stand-in: status logs kept in one shared-memory block that every process of
// the user maps, guarded by a named mutex.
#include "vendor/VMTBase/VMTBase_api.h"

#include <cstring>
#include <string>
#include <vector>

#include "windows.h"

namespace {

// Keeps short key=value texts, grouped by part, in one named shared-memory block, so that one
// process can write a status and another can dump them all. The writer and the dump reach the
// block through Shared(), which maps it on first use, and hold its mutex while they touch the
// parts. Looking up a single value works on dump text the caller already has and leaves the block
// alone.
constexpr uint32_t kMarker = 0x12345678;
constexpr int kParts = 16;
constexpr size_t kPartNameBytes = 64;
constexpr size_t kPartTextBytes = 8192 - kPartNameBytes;

struct Part {
  char name[kPartNameBytes];  // UTF-8, NUL-terminated; empty for a free slot
  char text[kPartTextBytes];  // "key=value\n" lines, NUL-terminated
};

// Every process that maps the block must agree on this layout: 8 bytes of head, then 16 parts of
// 8192 bytes, 131080 in all.
struct Logs {
  uint32_t marker;
  uint32_t reserved;
  Part parts[kParts];
};

[[maybe_unused]] std::string ToUtf8(const wchar_t* text) {
  if (!text || !*text) return std::string();
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The length -1 makes the API count the NUL too, so "ab" gives 3 and is cut back to 2 below; 0
  // (failure) and 1 (just the NUL) both end here.
  if (bytes <= 1) return std::string();
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
  out.resize(static_cast<size_t>(bytes - 1));
  return out;
}

std::wstring FromUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  int chars = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (chars <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(chars), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), chars);
  return out;
}

// Returns the full length even when the copy was cut: "abcdef" with capacity 4 writes "abc" and
// returns 6, so a caller can ask with a null buffer first.
int Answer(const std::wstring& text, wchar_t* buffer, int capacity) {
  if (buffer && capacity > 0) {
    const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
    std::wmemcpy(buffer, text.data(), n);
    buffer[n] = L'\0';
  }
  return static_cast<int>(text.size());
}

// The mapped logs and their lock, held for the life of the process.
class SharedLogs {
 public:
  SharedLogs() {
    m_lock = CreateMutexW(nullptr, FALSE, L"Global\\vmtbase_logs_lock");
    m_section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Logs),
                                   L"Global\\vmtbase_logs");
    if (m_section) m_logs = static_cast<Logs*>(MapViewOfFile(m_section, FILE_MAP_WRITE, 0, 0, sizeof(Logs)));
    if (m_logs && Lock()) {
      // A new section starts zeroed, so the first process to get here finds no marker and sets the
      // block up; later ones find it and keep the existing logs.
      if (m_logs->marker != kMarker) {
        std::memset(m_logs, 0, sizeof(Logs));
        m_logs->marker = kMarker;
      }
      Unlock();
    }
  }
  ~SharedLogs() {
    if (m_logs) UnmapViewOfFile(m_logs);
    if (m_section) CloseHandle(m_section);
    if (m_lock) CloseHandle(m_lock);
  }
  bool Lock() {
    DWORD result = m_lock ? WaitForSingleObject(m_lock, 2000) : WAIT_FAILED;
    // An abandoned mutex still passes to the waiter, so it counts as locked and needs its Unlock.
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
  }
  void Unlock() { ReleaseMutex(m_lock); }
  Logs* logs() { return m_logs; }

 private:
  HANDLE m_lock = nullptr;
  HANDLE m_section = nullptr;
  Logs* m_logs = nullptr;
};

SharedLogs& Shared() {
  static SharedLogs logs;
  return logs;
}

// Another process may have left anything in the block: every text is read within its field.
std::string Field(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

[[maybe_unused]] void Store(char* field, size_t size, const std::string& text) {
  // Clearing first and copying at most size - 1 bytes leaves a closing NUL.
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// A line break inside a value would be read back as another entry.
[[maybe_unused]] bool ValidText(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

}  // namespace

extern "C" {

#ifndef VMTBASE_DUMP_ONLY
VMTBASE_EXPORT int WriteVMTStatus(const wchar_t* part, const wchar_t* key, const wchar_t* value) {
  const std::string partName = ToUtf8(part), keyText = ToUtf8(key), valueText = ToUtf8(value);
  // A name of 64 bytes or more is refused rather than cut, since a cut name would not match on the
  // next write and would take another slot.
  if (partName.empty() || partName.size() >= kPartNameBytes || keyText.empty() || !ValidText(partName) ||
      !ValidText(keyText) || !ValidText(valueText) || keyText.size() + valueText.size() + 2 > VMTBASE_LINE_CHARS) {
    return -1;
  }
  SharedLogs& shared = Shared();
  if (!shared.logs() || !shared.Lock()) return -1;
  Part* slot = nullptr;
  for (Part& p : shared.logs()->parts) {
    if (Field(p.name, kPartNameBytes) == partName) slot = &p;
  }
  // Free slots are tried only after the whole table was searched for the name, so that a part
  // keeps to one slot.
  for (Part& p : shared.logs()->parts) {
    if (!slot && p.name[0] == '\0') {
      slot = &p;
      Store(p.name, kPartNameBytes, partName);
      p.text[0] = '\0';
    }
  }
  if (!slot) {
    shared.Unlock();
    return -1;
  }
  // Keep the other keys' lines, newest last; drop the oldest when the part is full.
  std::vector<std::string> lines;
  const std::string text = Field(slot->text, kPartTextBytes);
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // The "=" is part of the match, so writing cpu replaces cpu=1 but leaves cpu2=5.
    if (!line.empty() && line.compare(0, keyText.size() + 1, keyText + "=") != 0) lines.push_back(line);
  }
  lines.push_back(keyText + "=" + valueText);
  std::string joined;
  // Counts back from the newest line, each with its newline; 8127 bytes fit beside the NUL. With
  // 82 lines of 99 bytes, 81 take 8100 and the next makes 8200, so first is 0 and one line goes.
  for (size_t size = 0, first = lines.size(); first-- > 0;) {
    size += lines[first].size() + 1;
    if (size >= kPartTextBytes) {
      lines.erase(lines.begin(), lines.begin() + static_cast<long>(first) + 1);
      break;
    }
  }
  for (const std::string& line : lines) joined += line + "\n";
  Store(slot->text, kPartTextBytes, joined);
  shared.Unlock();
  return 0;
}

VMTBASE_EXPORT int ReportVMTStatus(const wchar_t* eventName, const wchar_t* text) {
  return WriteVMTStatus(VMTBASE_REPORT_PART, eventName, text ? text : L"");
}
#endif

// A block that is missing or stays locked gives an empty text and 0, the same as no logs.
VMTBASE_EXPORT int DumpAllVMTLogs(wchar_t* buffer, int capacity) {
  std::string dump;
  SharedLogs& shared = Shared();
  if (shared.logs() && shared.Lock()) {
    for (const Part& p : shared.logs()->parts) {
      const std::string name = Field(p.name, kPartNameBytes);
      if (name.empty()) continue;
      dump += "[" + name + "]\r\n";
      const std::string text = Field(p.text, kPartTextBytes);
      for (size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) dump += text.substr(start, end - start) + "\r\n";
      }
    }
    shared.Unlock();
  }
  return Answer(FromUtf8(dump), buffer, capacity);
}

#ifndef VMTBASE_DUMP_ONLY
VMTBASE_EXPORT int GetVMTStatusValue(const wchar_t* dump, const wchar_t* key, const wchar_t* part, wchar_t* buffer,
                                     int capacity) {
  if (!dump || !key || !*key || !part || !*part) return -1;
  const std::wstring text(dump), keyText(key), header = L"[" + std::wstring(part) + L"]";
  bool inPart = false;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (!line.empty() && line[0] == L'[') {
      inPart = line == header;
      continue;
    }
    if (!inPart || line.compare(0, keyText.size(), keyText) != 0) continue;
    std::wstring value = line.substr(keyText.size());
    const size_t equals = value.find(L'=');
    // Only the first equals sign is a separator, so url=a=b yields a=b.
    if (equals != std::wstring::npos) value.erase(0, equals + 1);
    return Answer(value, buffer, capacity);
  }
  return -1;
}
#endif

}  // extern "C"
