// The chat stream's frames as the peer sends them, read into a transfer container that has one
// file and one folder of its own on offer and receives at once into its folder. Whatever the
// frames say, nothing may be written outside the program's folder, and nothing may crash, hang
// or run past a buffer.
//
// Input: frames (32-bit little-endian count, then the UTF-16LE message with an optional data
// tail). A data request with the id 1 or 2 is aimed at the container's own file or folder.
#include <dirent.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "chatxfer/CZTTransferContainer.h"
#include "foundation/CZTConfigIni.h"
#include "foundation/file_helpers.h"
#include "transport/ZTKeyValueMessage.h"

namespace {

std::string g_root;

class FuzzPeer : public CZTTransferPeerProfile {
 public:
  int GetProtocolVersion() const override { return version; }
  uint32_t GetTransferChunkSize() const override { return 1024; }
  bool IsConnectedWithPassword() const override { return false; }
  std::wstring GetLogTag() const override { return L"fuzz"; }
  int version = 34;
};

class ReceiveAtOnce : public CZTTransferContainerCallback {
 public:
  bool OnSendCreated(int id, const std::wstring&, const std::wstring&, const std::wstring&, uint64_t, bool) override {
    sendingIds[sendingCount++ % 2] = id;
    return true;
  }
  bool OnReceiveOffered(int, const std::wstring&, const std::wstring&, const std::wstring&, uint64_t, uint64_t, bool,
                        bool, bool& ask) override {
    ask = false;
    return true;
  }
  void ShowNotice(int, const std::wstring&) override {}
  void OnReceiveStarted(int, const std::wstring&, const std::wstring&, bool, bool) override {}
  void OnSendProgress(int, DWORD, uint64_t, uint64_t, uint64_t) override {}
  void OnReceiveProgress(int, DWORD, uint64_t, uint64_t, uint64_t) override {}
  void OnFinished(int, int, bool, bool, const std::wstring&) override {}
  void OnAutoReceive(int) override {}

  int sendingIds[2] = {0, 0};
  int sendingCount = 0;
};

// Only the program folder may hold anything on drive C:, and in it only these.
void CheckNothingOutside() {
  const std::set<std::string> allowedTop = {".", "..", "prog"};
  const std::set<std::string> allowedProg = {".", "..", "config.ini", "in", "out"};
  for (const auto& [folder, allowed] : {std::make_pair(g_root, allowedTop), std::make_pair(g_root + "/prog", allowedProg)}) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) std::abort();
    while (dirent* entry = readdir(dir)) {
      if (allowed.count(entry->d_name) == 0) std::abort();
    }
    closedir(dir);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/transfer-fuzz-XXXXXX";
  g_root = mkdtemp(pattern);
  // The sandbox goes with the run.
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
  });
  setenv("AGENTDESK_DRIVE_ROOT", g_root.c_str(), 1);
  setenv("AGENTDESK_RUNTIME_DIR", (g_root + "/prog/out").c_str(), 1);
  CreateDirectories(L"C:\\prog\\out\\tree\\sub\\");
  SetModuleFolderForTest(L"C:\\prog\\");
  CZTConfigIni().WriteString(L"Chat", L"recv_file_path", L"C:\\prog\\in\\");
  WriteStringToFile(L"C:\\prog\\out\\file.bin", std::string(3000, 'f'));
  WriteStringToFile(L"C:\\prog\\out\\tree\\a.txt", std::string(1500, 'a'));
  WriteStringToFile(L"C:\\prog\\out\\tree\\sub\\b.txt", std::string(10, 'b'));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::error_code ec;
  std::filesystem::remove_all(g_root + "/prog/in", ec);
  FuzzPeer peer;
  peer.version = size > 0 && (data[0] & 1) ? 31 : 34;
  ReceiveAtOnce owner;
  CZTJingleSocket* noStream = nullptr;
  {
    CZTTransferContainer container(&owner, peer, noStream);
    container.OfferFiles(true, L"C:\\prog\\out\\file.bin");
    container.OfferFiles(false, L"C:\\prog\\out\\tree\\");
    size_t at = 0;
    while (at < size) {
      ZTKeyValueMessage message;
      size_t consumed = 0;
      if (message.ParseFrame(data + at, size - at, consumed) != ZTKeyValueMessage::FrameStatus::kComplete) break;
      at += consumed;
      CZTTransfer::Items items = message.GetItems();
      if (message.GetCommand() == L"receive_file_data" && (items[L"id"] == L"1" || items[L"id"] == L"2"))
        items[L"id"] = std::to_wstring(owner.sendingIds[items[L"id"] == L"2"]);
      bool handled = false;
      container.OnPeerMessage(message.GetCommand(), items, message.HasData() ? &message.GetData() : nullptr, handled);
    }
  }
  CheckNothingOutside();
  return 0;
}
