/*
 * Feeds the messages of a chat stream owned elsewhere to the transfer container and records what
 * the container reports back. ReadFrames pushes messages in; the container's callbacks store or
 * count a report first and then call the matching hook, if one is set, so a hook already finds its
 * own report recorded.
 */
#include "testing/chatpeer/ChatTransferPeer.h"

#include "testing/chatpeer/ChatFrameReader.h"

// The stream is held as a reference to the owner's pointer, so a stream the owner sets, replaces
// or clears later is seen here, and that pointer must outlive this object. The container is the
// last member, so the records and hooks already exist when it is handed this object.
ChatTransferPeer::ChatTransferPeer(CZTJingleSocket*& stream, const CZTTransferPeerProfile& profile)
    : m_stream(stream), m_container(this, profile, stream) {}

bool ChatTransferPeer::ReadFrames(std::wstring* error) {
  if (!m_stream) return true;
  return ReadChatFrames(
      *m_stream,
      [&](const ZTKeyValueMessage& message) {
        bool handled = false;
        m_container.OnPeerMessage(message.GetCommand(), message.GetItems(),
                                  message.HasData() ? &message.GetData() : nullptr, handled);
        // Messages the container does not claim are kept by command, so a test can check for
        // strays.
        if (!handled) unhandled.push_back(message.GetCommand());
      },
      error);
}

// The direction is compared as well as the id. The pointer goes into the vector, so it holds only
// until the next OnFinished adds to it.
const ChatTransferPeer::Finished* ChatTransferPeer::FindFinished(int id, bool sending) const {
  for (const Finished& f : finished)
    if (f.id == id && f.sending == sending) return &f;
  return nullptr;
}

bool ChatTransferPeer::OnSendCreated(int, const std::wstring&, const std::wstring&, const std::wstring&, uint64_t,
                                     bool) {
  return true;
}

bool ChatTransferPeer::OnReceiveOffered(int id, const std::wstring&, const std::wstring&, const std::wstring& name,
                                        uint64_t totalSize, uint64_t startPosition, bool isFile, bool resumePossible,
                                        bool& ask) {
  // Set before the hook runs, so a hook that changes askOnOffer affects the next offer, not this
  // one.
  ask = askOnOffer;
  offers.push_back(Offer{id, name, totalSize, startPosition, isFile, resumePossible});
  if (onOffer) onOffer(offers.back());
  return true;
}

void ChatTransferPeer::ShowNotice(int, const std::wstring& text) { notices.push_back(text); }

void ChatTransferPeer::OnReceiveStarted(int, const std::wstring&, const std::wstring&, bool, bool) {}

void ChatTransferPeer::OnSendProgress(int id, DWORD, uint64_t, uint64_t, uint64_t confirmedPosition) {
  ++sendProgressReports;
  if (onSendProgress) onSendProgress(id, confirmedPosition);
}

void ChatTransferPeer::OnReceiveProgress(int id, DWORD, uint64_t, uint64_t, uint64_t newPosition) {
  ++receiveProgressReports;
  if (onReceiveProgress) onReceiveProgress(id, newPosition);
}

void ChatTransferPeer::OnFinished(int id, int code, bool isSending, bool, const std::wstring& path) {
  finished.push_back(Finished{id, code, isSending, path});
  if (onFinished) onFinished(finished.back());
}

void ChatTransferPeer::OnAutoReceive(int id) { autoReceived.push_back(id); }
