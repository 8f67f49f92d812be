// How the transfer container reports to its owner (the unit), on the unit's window thread.
#pragma once

#include <cstdint>
#include <string>

#include "windows.h"

class CZTTransferContainerCallback {
 public:
  enum NoticeKind { kNoticeInformation = 3, kNoticeError = 5 };

  virtual ~CZTTransferContainerCallback() = default;
  // A sending transfer was offered (the target is empty). The result is not used.
  virtual bool OnSendCreated(int id, const std::wstring& sourcePath, const std::wstring& targetPath,
                             const std::wstring& name, uint64_t totalSize, bool isFile) = 0;
  // An offer arrived. ask comes in false; the owner sets it to have the agent decide (the offer
  // then waits for a list command or ReceiveAs); left false, the offer is received at once.
  virtual bool OnReceiveOffered(int id, const std::wstring& sourcePath, const std::wstring& receiveFolder,
                                const std::wstring& name, uint64_t totalSize, uint64_t startPosition, bool isFile,
                                bool resumePossible, bool& ask) = 0;
  virtual void ShowNotice(int kind, const std::wstring& text) = 0;
  // The agent's acceptance started a reception.
  virtual void OnReceiveStarted(int id, const std::wstring& name, const std::wstring& targetPath, bool isFile,
                                bool resumed) = 0;
  virtual void OnSendProgress(int id, DWORD startTick, uint64_t totalSize, uint64_t startPosition,
                              uint64_t confirmedPosition) = 0;
  virtual void OnReceiveProgress(int id, DWORD startTick, uint64_t totalSize, uint64_t startPosition,
                                 uint64_t newPosition) = 0;
  // The transfer ended with one of CZTTransferContainer's result codes; it is deleted right after.
  virtual void OnFinished(int id, int code, bool isSending, bool isFile, const std::wstring& path) = 0;
  // A waiting offer that the settings want received without asking.
  virtual void OnAutoReceive(int id) = 0;
};
