/*
 * Keeps one decoder per encoding code, owns it from registration until removal or destruction, and
 * turns the set into an ordered list of codes. Registration, removal, lookup, listing and both
 * settings take the same lock, so a list is built from one consistent state. The preferred code
 * and the copy-rect flag are merely stored when set and show their effect at the next encodingList
 * call.
 */
#include "viewer/core/DecoderStore.h"

#include <algorithm>
#include <utility>

#include "viewer/core/AutoLock.h"
#include "viewer/core/Exception.h"

DecoderStore::DecoderStore(LogWriter* logWriter) : m_logWriter(logWriter) {}

DecoderStore::~DecoderStore() {
  for (auto& [code, entry] : m_decoders) {
    m_logWriter->logDetail(L"Decoder '%d' destroyed", code);
    try {
      delete entry.decoder;
    } catch (...) {
    }
  }
}

bool DecoderStore::registerDecoder(Decoder* decoder, int priority) {
  AutoLock guard(&m_lock);
  int32_t code = decoder->encodingCode();
  m_logWriter->logDetail(L"Decoder %d added", code);
  // A refused decoder is deleted here as well, so the caller must not use its pointer after a
  // false result.
  if (m_decoders.count(code) != 0) {
    delete decoder;
    return false;
  }
  m_decoders[code] = Entry{priority, decoder};
  return true;
}

bool DecoderStore::unregisterDecoder(int32_t code) {
  AutoLock guard(&m_lock);
  auto it = m_decoders.find(code);
  if (it == m_decoders.end()) return false;
  m_logWriter->logDetail(L"Decoder '%d' destroyed (removed from list)", code);
  delete it->second.decoder;
  m_decoders.erase(it);
  return true;
}

Decoder* DecoderStore::findDecoder(int32_t code) {
  AutoLock guard(&m_lock);
  auto it = m_decoders.find(code);
  return it == m_decoders.end() ? nullptr : it->second.decoder;
}

std::vector<int32_t> DecoderStore::encodingList() {
  AutoLock guard(&m_lock);
  std::vector<std::pair<int, int32_t>> ranked;
  for (const auto& [code, entry] : m_decoders) {
    if (code == m_preferredEncoding) continue;
    if (code == Decoder::kCopyRect && !m_allowCopyRect) continue;
    ranked.emplace_back(entry.priority, code);
  }
  // Pairs compare by priority first, then code: (5,16), (9,1) and (5,5) come out as codes 1, 16,
  // 5.
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a > b; });
  std::vector<int32_t> list;
  if (m_decoders.count(m_preferredEncoding) != 0) list.push_back(m_preferredEncoding);
  for (const auto& item : ranked) list.push_back(item.second);
  // With nothing to offer, Raw stands in, so the list is never empty.
  if (list.empty()) list.push_back(Decoder::kRaw);
  return list;
}

void DecoderStore::setPreferredEncoding(int32_t code) {
  AutoLock guard(&m_lock);
  m_preferredEncoding = code;
}

void DecoderStore::allowCopyRect(bool allow) {
  AutoLock guard(&m_lock);
  m_allowCopyRect = allow;
}
