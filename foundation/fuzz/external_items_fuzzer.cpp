// The external-control items are written by other programs: whatever bytes their blocks hold,
// reading the state, the run mode and the module switches must stay inside the blocks and give
// an answer. The first byte picks the item, the rest is the block's content.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/CSharedMemory.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTExternalConfig.h"

namespace {

const char* const kItems[] = {"AgentdeskState", "CustomerdeskState", "RemoteModule", "ConnectionStatus",
                              "SupportMode", "SupportAccount", "CallerCallBackWin", "ListenPort"};

CZTConfig* g_config = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Named objects and the settings file go to a private folder, never to the real drive root.
  static char folder[] = "/tmp/external-items-fuzz-XXXXXX";
  if (!mkdtemp(folder)) return 0;
  setenv("AGENTDESK_DRIVE_ROOT", folder, 1);
  setenv("AGENTDESK_RUNTIME_DIR", (std::string(folder) + "/runtime").c_str(), 1);
  setenv("AGENTDESK_STATE_DIR", (std::string(folder) + "/state").c_str(), 1);
  g_config = new CZTConfig(L"C:\\config.ini");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || !g_config) return 0;
  CZTExternalConfig& items = g_config->GetExternalConfig();
  const char* name = kItems[data[0] % (sizeof kItems / sizeof kItems[0])];
  CZTExternalConfigItem* item = items.FindItem(name);
  if (!item) abort();
  CSharedMemory block(CSharedMemory::kScopeAny, L"QZXAPI_" + std::wstring(name, name + strlen(name)),
                      static_cast<size_t>(item->GetMaxLength()));
  if (!block.GetPayload()) return 0;
  const size_t bytes = std::min(size - 1, block.GetPayloadSize());
  std::memcpy(block.GetPayload(), data + 1, bytes);
  std::memset(block.GetPayload() + bytes, 0, block.GetPayloadSize() - bytes);

  std::string value, error;
  if (items.GetValue(name, value, error) && value.size() >= block.GetPayloadSize() + 1) abort();
  Json::Value json;
  items.GetJson(name, json, error);
  (void)g_config->GetPeerState(true);
  (void)g_config->GetPeerState(false);
  (void)g_config->GetRemoteModule(L"chat", true);
  (void)g_config->IsPluginMode();
  // What was read may be written back only when it passes the item's checks.
  if (item->Validate(value, error) != items.SetValue(name, value, error)) abort();
  return 0;
}
