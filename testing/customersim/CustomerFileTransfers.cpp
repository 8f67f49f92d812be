/*
 * Drives one ChatTransferPeer on the chat stream. The first non-null SetStream offers the
 * configured paths, and later messages reach the peer's container through OnChatMessage. Refusals
 * take two steps: onOffer queues the id, and RunPending hands it to the container once the message
 * call has returned.
 */
#include "testing/customersim/CustomerFileTransfers.h"

#include <cstdio>

#include "foundation/CZTConfigIni.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"

namespace {

ZTFixedPeerProfile AgentProfile(const CustomerFileTransfers::Options& options) {
  ZTFixedPeerProfile agent;
  agent.version = options.agentProtocolVersion;
  agent.chunkSize = options.chunkBytes;
  agent.logTag = L"agent";
  return agent;
}

// Called from the initializer of m_options, so the home folder is in place before m_peer is
// constructed. The module folder is set before the write, because the receive path belongs in the
// config.ini of that folder.
const CustomerFileTransfers::Options& PrepareHome(const CustomerFileTransfers::Options& options) {
  if (!options.home.empty()) {
    CreateDirectories(options.home);
    SetModuleFolderForTest(options.home);
  }
  if (!options.receiveFolder.empty()) CZTConfigIni().WriteString(L"Chat", L"recv_file_path", options.receiveFolder);
  return options;
}

}  // namespace

CustomerFileTransfers::CustomerFileTransfers(const Options& options)
    : m_options(PrepareHome(options)), m_agent(AgentProfile(options)), m_peer(m_stream, m_agent) {
  m_peer.askOnOffer = options.refuseOffers;
  m_peer.onOffer = [this](const ChatTransferPeer::Offer& offer) {
    if (m_options.refuseOffers) m_toRefuse.push_back(offer.id);
  };
  m_peer.onFinished = [](const ChatTransferPeer::Finished& f) {
    std::printf("transfer %d %d %s %s\n", f.id, f.code, f.sending ? "sending" : "receiving",
                WideToUtf8(f.path).c_str());
    std::fflush(stdout);
  };
}

void CustomerFileTransfers::SetStream(CZTJingleSocket* stream) {
  m_stream = stream;
  // A null stream only clears the pointer; m_started stays set, so a later stream does not offer
  // the same paths again.
  if (!stream || m_started) return;
  m_started = true;
  for (const std::wstring& path : m_options.send) Offer(path);
}

void CustomerFileTransfers::Offer(const std::wstring& path) {
  if (!path.empty()) m_peer.container().OfferFiles(path.back() != L'\\', path);
}

bool CustomerFileTransfers::OnChatMessage(const ZTKeyValueMessage& message) {
  bool handled = false;
  m_peer.container().OnPeerMessage(message.GetCommand(), message.GetItems(),
                                   message.HasData() ? &message.GetData() : nullptr, handled);
  RunPending();
  return handled;
}

void CustomerFileTransfers::RunPending() {
  std::vector<int> ids;
  // Taking the whole list first keeps the loop valid if a refusal leads to another report that
  // adds an id; that id waits for the next call.
  ids.swap(m_toRefuse);
  for (int id : ids) m_peer.container().OnListCommand(id, CZTTransferContainer::kRefuse);
}

bool CustomerFileTransfers::IsIdle() const {
  const CZTTransferContainer& container = m_peer.container();
  // Before the first stream both counts are zero although nothing was offered yet, hence the check
  // of m_started.
  return m_started && container.GetSendingCount() == 0 && container.GetReceivingCount() == 0;
}
