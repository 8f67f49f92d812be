// The capabilities (code, 4-byte vendor, 8-byte signature) an extension knows, and which of them
// the server has announced with the same vendor and signature.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "viewer/core/StringStorage.h"

struct RfbCapabilityInfo {
  uint32_t code = 0;
  char vendorSignature[4] = {};
  char nameSignature[8] = {};
};

class CapsContainer {
 public:
  CapsContainer();
  virtual ~CapsContainer();

  // vendor and signature are copied as 4 and 8 bytes (no terminators); adding a code again
  // replaces its entry, disabled.
  void add(uint32_t code, const char* vendor, const char* signature, const wchar_t* description);
  void add(const RfbCapabilityInfo* capability, const wchar_t* description);
  bool isAdded(uint32_t code) const;
  // True when the code is known with exactly this vendor and signature; then it is enabled.
  bool enable(const RfbCapabilityInfo* capability);
  bool isEnabled(uint32_t code) const;
  const std::vector<uint32_t>& getEnabledCodes() const { return m_enabledCodes; }
  bool getDescription(uint32_t code, StringStorage* description) const;

 private:
  struct Entry {
    RfbCapabilityInfo info;
    StringStorage description;
    bool enabled = false;
  };
  std::map<uint32_t, Entry> m_entries;
  std::vector<uint32_t> m_enabledCodes;
};
