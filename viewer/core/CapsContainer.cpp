/*
 * Keeps a map from capability code to entry, beside a list of codes in the order they were
 * enabled. A code has to be added first and starts out disabled; enable then compares the
 * announced signatures with the stored ones and turns the entry on. Lookups of an unknown code
 * return false and create nothing.
 */
#include "viewer/core/CapsContainer.h"

#include <algorithm>
#include <cstring>

CapsContainer::CapsContainer() = default;

CapsContainer::~CapsContainer() = default;

void CapsContainer::add(uint32_t code, const char* vendor, const char* signature, const wchar_t* description) {
  RfbCapabilityInfo info;
  info.code = code;
  // The field sizes set the byte counts, so vendor must have 4 readable bytes and signature 8.
  std::memcpy(info.vendorSignature, vendor, sizeof(info.vendorSignature));
  std::memcpy(info.nameSignature, signature, sizeof(info.nameSignature));
  add(&info, description);
}

void CapsContainer::add(const RfbCapabilityInfo* capability, const wchar_t* description) {
  Entry& entry = m_entries[capability->code];
  entry.info = *capability;
  entry.description.setString(description);
  entry.enabled = false;
  // The code must leave the list too, or getEnabledCodes would report an entry that was just reset
  // to disabled.
  m_enabledCodes.erase(std::remove(m_enabledCodes.begin(), m_enabledCodes.end(), capability->code),
                       m_enabledCodes.end());
}

bool CapsContainer::isAdded(uint32_t code) const { return m_entries.count(code) != 0; }

bool CapsContainer::enable(const RfbCapabilityInfo* capability) {
  auto it = m_entries.find(capability->code);
  if (it == m_entries.end()) return false;
  Entry& entry = it->second;
  // The signatures have no terminators, so they are compared as raw bytes, all 12 of them.
  bool same = std::memcmp(entry.info.vendorSignature, capability->vendorSignature, 4) == 0 &&
              std::memcmp(entry.info.nameSignature, capability->nameSignature, 8) == 0;
  if (!same) {
    entry.enabled = false;
    return false;
  }
  // Two matching calls in a row list the code once.
  if (!entry.enabled) m_enabledCodes.push_back(capability->code);
  entry.enabled = true;
  return true;
}

bool CapsContainer::isEnabled(uint32_t code) const {
  auto it = m_entries.find(code);
  return it != m_entries.end() && it->second.enabled;
}

bool CapsContainer::getDescription(uint32_t code, StringStorage* description) const {
  auto it = m_entries.find(code);
  if (it == m_entries.end()) return false;
  *description = it->second.description;
  return true;
}
