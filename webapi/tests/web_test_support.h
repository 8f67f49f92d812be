// Shared pieces of the web client tests: a builder that records its results and a client
// callback that counts "result ready" calls.
#pragma once

#include <atomic>
#include <chrono>
#include <vector>

#include "testing/support.h"
#include "webapi/CZTInteractToWeb.h"
#include "webapi/CZTInteractToWebGetData.h"

struct ReadyCounter : CZTInteractToWebCallback {
  std::atomic<int> calls{0};
  void OnWebResultReady() override { ++calls; }
};

class RecordingBuilder : public CZTInteractToWebGetData {
 public:
  using CZTInteractToWebGetData::CZTInteractToWebGetData;
  std::vector<ZTWebResult> results;
  void OnWebReply(const ZTWebResult& result) override { results.push_back(result); }
  bool Get(const std::string& target, int requestId = 1, int context = 0) {
    ZTWebRequestSpec spec;
    spec.requestId = requestId;
    spec.context = context;
    spec.target = target;
    return SendSpec(spec);
  }
};

// Calls ProcessResults on this (the "main") thread until `count` results arrived.
inline bool PumpResults(CZTInteractToWeb& web, RecordingBuilder& builder, size_t count, int timeoutMs = 10000) {
  return testing_support::WaitFor(
      [&] {
        web.ProcessResults();
        return builder.results.size() >= count;
      },
      std::chrono::milliseconds(timeoutMs));
}

inline std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
inline std::string DriveFolder(const std::string& name) {
  return std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/" + name;
}
