// Shared pieces of the web client tests: a builder that records its results, a client callback
// that counts "result ready" calls and a container callback that ignores every answer.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/support.h"
#include "webapi/CZTInteractToWeb.h"
#include "webapi/CZTInteractToWebByContainer.h"
#include "webapi/CZTInteractToWebGetData.h"

// The logs of this process in folder, read back as plain text (they are UTF-16LE).
inline std::string ReadWebLog(const std::string& folder) {
  std::string text;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string bytes = testing_support::ReadFile(entry.path().string());
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) text += bytes[i + 1] == 0 ? bytes[i] : '?';
  }
  return text;
}

struct ReadyCounter : CZTInteractToWebCallback {
  std::atomic<int> calls{0};
  void OnWebResultReady() override { ++calls; }
};

struct NullContainerCallback : CZTInteractToWebByContainerCallback {
  void OnWebLogin(bool, int, const ZTWebItems&) override {}
  void OnSupportSetting(bool, const ZTWebItems&) override {}
  void OnFreeColumn(bool, const ZTWebItems&) override {}
  void OnWebLogout(bool) override {}
  void OnServiceList(bool, int, const ZTWebItems&) override {}
  void OnUpdateStatus() override {}
  void OnToken(bool, const std::wstring&, const std::wstring&, const std::wstring&) override {}
  void OnParentCompany(bool, const ZTWebItems&) override {}
  void OnRecordList(bool, const ZTWebItems&) override {}
  void OnApiServer(bool, const ZTWebItems&) override {}
  void OnUploadResult(int) override {}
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
