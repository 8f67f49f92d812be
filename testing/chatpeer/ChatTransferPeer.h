// One side of in-chat transfers over one chat stream, for tests, customersim and the benchmark:
// a transfer container whose owner keeps every report and answers offers by a policy, and the
// reading of the stream's frames into it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chatxfer/CZTTransferContainer.h"
#include "chatxfer/CZTTransferPeerProfile.h"
#include "transport/CZTJingleSocket.h"

class ZTFixedPeerProfile : public CZTTransferPeerProfile {
 public:
  int GetProtocolVersion() const override { return version; }
  uint32_t GetTransferChunkSize() const override { return chunkSize; }
  bool IsConnectedWithPassword() const override { return withPassword; }
  std::wstring GetLogTag() const override { return logTag; }

  int version = 34;
  uint32_t chunkSize = 65536;
  bool withPassword = false;
  std::wstring logTag = L"peer";
};

class ChatTransferPeer : public CZTTransferContainerCallback {
 public:
  struct Offer {
    int id;
    std::wstring name;
    uint64_t totalSize;
    uint64_t startPosition;
    bool isFile;
    bool resumePossible;
  };
  struct Finished {
    int id;
    int code;
    bool sending;
    std::wstring path;
  };

  ChatTransferPeer(CZTJingleSocket*& stream, const CZTTransferPeerProfile& profile);

  CZTTransferContainer& container() { return m_container; }
  const CZTTransferContainer& container() const { return m_container; }
  // Reads the frames the stream holds into the container; false (with the reason) at a bad one.
  bool ReadFrames(std::wstring* error = nullptr);

  // Offers wait for the agent's decision while set (the default receives them at once).
  bool askOnOffer = false;
  // Called for each offer after it is recorded (with askOnOffer, the place to decide).
  std::function<void(const Offer&)> onOffer;
  std::function<void(const Finished&)> onFinished;
  std::function<void(int id, uint64_t position)> onReceiveProgress;
  std::function<void(int id, uint64_t confirmedPosition)> onSendProgress;

  std::vector<Offer> offers;
  std::vector<Finished> finished;
  std::vector<std::wstring> notices;
  std::vector<int> autoReceived;
  std::vector<std::wstring> unhandled;  // commands that were no transfer message
  uint64_t sendProgressReports = 0;
  uint64_t receiveProgressReports = 0;

  // The end of a transfer, or null.
  const Finished* FindFinished(int id, bool sending) const;

  bool OnSendCreated(int id, const std::wstring& sourcePath, const std::wstring& targetPath, const std::wstring& name,
                     uint64_t totalSize, bool isFile) override;
  bool OnReceiveOffered(int id, const std::wstring& sourcePath, const std::wstring& receiveFolder,
                        const std::wstring& name, uint64_t totalSize, uint64_t startPosition, bool isFile,
                        bool resumePossible, bool& ask) override;
  void ShowNotice(int kind, const std::wstring& text) override;
  void OnReceiveStarted(int id, const std::wstring& name, const std::wstring& targetPath, bool isFile,
                        bool resumed) override;
  void OnSendProgress(int id, DWORD startTick, uint64_t totalSize, uint64_t startPosition,
                      uint64_t confirmedPosition) override;
  void OnReceiveProgress(int id, DWORD startTick, uint64_t totalSize, uint64_t startPosition,
                         uint64_t newPosition) override;
  void OnFinished(int id, int code, bool isSending, bool isFile, const std::wstring& path) override;
  void OnAutoReceive(int id) override;

 private:
  CZTJingleSocket*& m_stream;
  CZTTransferContainer m_container;
};
