// The engine's decoders by encoding code, with the priorities that order the SetEncodings list.
// Changed from the window's thread (pseudo-encodings, preferred encoding, copy-rect flag) and
// read from the protocol thread, all under one lock. Decoders of real encodings are never
// removed, so a decoder found by findDecoder stays valid while the protocol thread uses it.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "viewer/core/Decoder.h"
#include "viewer/core/LocalMutex.h"
#include "viewer/core/LogWriter.h"

class DecoderStore {
 public:
  explicit DecoderStore(LogWriter* logWriter);
  virtual ~DecoderStore();
  DecoderStore(const DecoderStore&) = delete;
  DecoderStore& operator=(const DecoderStore&) = delete;

  // Takes the decoder; when its code is already present the new one is destroyed and false returned.
  bool registerDecoder(Decoder* decoder, int priority);
  bool unregisterDecoder(int32_t code);
  Decoder* findDecoder(int32_t code);
  // The preferred code first (when present), then by priority and code, both highest first.
  std::vector<int32_t> encodingList();
  void setPreferredEncoding(int32_t code);
  void allowCopyRect(bool allow);

 private:
  struct Entry {
    int priority;
    Decoder* decoder;
  };

  LogWriter* m_logWriter;
  LocalMutex m_lock;
  std::map<int32_t, Entry> m_decoders;
  int32_t m_preferredEncoding = Decoder::kTight;
  bool m_allowCopyRect = true;
};
