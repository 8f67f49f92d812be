// The customer's side of in-chat file transfers on its chat stream, as the customer's program
// does them: it offers the files and folders it was given once the chat stream is open, receives
// what the agent offers into its own receive folder (or refuses it, as its user may), and prints
// one line for the end of every transfer on standard output:
//
//   transfer <id> <code> sending|receiving <path>
//
// with the result codes of CZTTransferContainer. Its receive folder is [Chat] recv_file_path of
// the config.ini in its home folder.
//
// Threads: the thread that reads the chat stream.
#pragma once

#include <string>
#include <vector>

#include "testing/chatpeer/ChatTransferPeer.h"
#include "transport/CZTJingleSocket.h"
#include "transport/ZTKeyValueMessage.h"

class CustomerFileTransfers {
 public:
  struct Options {
    // Windows paths; a folder ends with "\".
    std::wstring home;
    std::wstring receiveFolder;
    std::vector<std::wstring> send;
    bool refuseOffers = false;
    int agentProtocolVersion = 34;
    uint32_t chunkBytes = 65536;
  };

  // Makes home the program folder (its config.ini, its log) and keeps the receive folder there.
  explicit CustomerFileTransfers(const Options& options);

  // The chat stream is open (or gone, with null): offers what there is to send at the first one.
  void SetStream(CZTJingleSocket* stream);
  // Offers one more file, or a folder (ending with "").
  void Offer(const std::wstring& path);
  // A chat-stream message the customer's own handlers did not take; true when it was a
  // transfer message.
  bool OnChatMessage(const ZTKeyValueMessage& message);
  // Runs the agent's choices that were made inside a report (refusals).
  void RunPending();
  // No transfer runs any more and everything to send was offered.
  bool IsIdle() const;
  const std::vector<ChatTransferPeer::Finished>& finished() const { return m_peer.finished; }

 private:
  Options m_options;
  CZTJingleSocket* m_stream = nullptr;
  ZTFixedPeerProfile m_agent;
  ChatTransferPeer m_peer;
  std::vector<int> m_toRefuse;
  bool m_started = false;
};
