// A named block of shared memory that agentdesk, customerdesk, linkservice and outside callers
// open by name. The block begins with a 32-bit little-endian marker; a block found without it
// has its payload zeroed and the marker written, so a block that carries it keeps its contents.
//
// Names are lower-cased (ASCII) before use, so every program meets the same block whatever the
// letter case it uses. The blocks are readable and writable by the owning user only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "windows.h"

class CSharedMemory {
 public:
  static constexpr uint32_t kMarker = 0x12345678;
  static constexpr size_t kMarkerBytes = 4;

  // Where the block is looked for: kScopeLocal only the session's "Local\<name><session id>",
  // kScopeGlobal only "Global\<name>", kScopeAny opens the global name, else the local one, else
  // creates the global one, else the local one.
  enum Scope { kScopeLocal = 0, kScopeGlobal = 1, kScopeAny = 2 };

  // An empty name stands for "DefaultSharedMemIntName". withEvent also opens or creates the
  // companion event named after the block with "_Eve" appended.
  CSharedMemory(int scope, const std::wstring& name, size_t payloadSize, bool withEvent = false);
  ~CSharedMemory();
  CSharedMemory(const CSharedMemory&) = delete;
  CSharedMemory& operator=(const CSharedMemory&) = delete;

  // The payload after the marker; null when no block or view could be had.
  uint8_t* GetPayload() const { return m_payload; }
  size_t GetPayloadSize() const { return m_payload ? m_payloadSize : 0; }
  // The object name in use ("Global\..." or "Local\..."), empty without a block.
  const std::wstring& GetObjectName() const { return m_objectName; }
  // The companion event (null without one); SignalEvent tells its waiters the block changed.
  HANDLE GetEvent() const { return m_event; }
  bool SignalEvent() const;

  static std::wstring GlobalName(const std::wstring& name);
  static std::wstring LocalName(const std::wstring& name);

 private:
  bool Open(const std::wstring& objectName);
  bool Create(const std::wstring& objectName);
  void MapAndStamp();

  size_t m_payloadSize;
  HANDLE m_section = nullptr;
  void* m_view = nullptr;
  uint8_t* m_payload = nullptr;
  HANDLE m_event = nullptr;
  std::wstring m_objectName;
};
