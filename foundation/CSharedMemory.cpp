/*
 * Opens or creates a named memory block, maps it and makes its payload ready for use. The
 * constructor does all the work in a fixed order: it forms the names, finds a section by scope,
 * maps and stamps it, then adds the event if asked. Failures raise no exception; they show as a
 * null payload or event, which callers must check.
 */
#include "foundation/CSharedMemory.h"

#include <cstring>

#include "platform/base/byte_order.h"

namespace {

const wchar_t kDefaultName[] = L"DefaultSharedMemIntName";

// Only A to Z change, so the result does not depend on the locale.
std::wstring LowerAscii(const std::wstring& text) {
  std::wstring lower = text;
  for (wchar_t& c : lower) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return lower;
}

std::wstring BaseName(const std::wstring& name) { return LowerAscii(name.empty() ? kDefaultName : name); }

}  // namespace

std::wstring CSharedMemory::GlobalName(const std::wstring& name) { return L"Global\\" + BaseName(name); }

std::wstring CSharedMemory::LocalName(const std::wstring& name) {
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  // The session id follows the name directly: "Abc" in session 1 becomes "Local\abc1".
  return L"Local\\" + BaseName(name) + std::to_wstring(session);
}

CSharedMemory::CSharedMemory(int scope, const std::wstring& name, size_t payloadSize, bool withEvent)
    : m_payloadSize(payloadSize) {
  const std::wstring global = GlobalName(name);
  const std::wstring local = LocalName(name);
  bool found = false;
  switch (scope) {
    case kScopeLocal:
      found = Open(local) || Create(local);
      break;
    case kScopeGlobal:
      found = Open(global) || Create(global);
      break;
    default:
      // The order of the attempts is the rule: both names are tried for an existing block before
      // anything is created, so a program joins a block already in use. The first success ends the
      // chain and sets the object name.
      found = Open(global) || Open(local) || Create(global) || Create(local);
      break;
  }
  if (found) MapAndStamp();
  if (withEvent && !m_objectName.empty()) {
    // An auto-reset event, initially unsignalled: one signal releases one waiter.
    m_event = CreateEventW(nullptr, FALSE, FALSE, (m_objectName + L"_Eve").c_str());
  }
}

CSharedMemory::~CSharedMemory() {
  if (m_view) UnmapViewOfFile(m_view);
  if (m_section) CloseHandle(m_section);
  if (m_event) CloseHandle(m_event);
}

bool CSharedMemory::Open(const std::wstring& objectName) {
  m_section = OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, objectName.c_str());
  if (!m_section) return false;
  m_objectName = objectName;
  return true;
}

bool CSharedMemory::Create(const std::wstring& objectName) {
  // Computed in 64 bits because the size is passed as two halves: a payload of 0xFFFFFFFF plus the
  // marker gives high 1, low 3.
  const unsigned long long bytes = static_cast<unsigned long long>(m_payloadSize) + kMarkerBytes;
  // The layer creates named objects for the owning user only, in place of a world-open DACL.
  m_section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                 static_cast<DWORD>(bytes >> 32), static_cast<DWORD>(bytes),
                                 objectName.c_str());
  if (!m_section) return false;
  m_objectName = objectName;
  return true;
}

void CSharedMemory::MapAndStamp() {
  // A block that exists with a smaller size than asked cannot be mapped whole: it reads as
  // missing rather than letting a write run past its end.
  m_view = MapViewOfFile(m_section, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, m_payloadSize + kMarkerBytes);
  if (!m_view) return;
  auto* bytes = static_cast<uint8_t*>(m_view);
  // The marker is written after the payload is cleared, so a block whose clearing was cut short
  // still lacks it and is cleared at the next open.
  if (byte_order::LoadLe32(bytes) != kMarker) {
    std::memset(bytes + kMarkerBytes, 0, m_payloadSize);
    byte_order::StoreLe32(bytes, kMarker);
  }
  m_payload = bytes + kMarkerBytes;
}

bool CSharedMemory::SignalEvent() const { return m_event && SetEvent(m_event); }
