// One end of a chat stream through the tunnel service with in-chat transfers on it, and the
// answers a side gives to offers and to its own sending, for the process tests.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chatxfer/CZTTransferContainer.h"
#include "chatxfer/tests/transfer_fixtures.h"
#include "testing/chatpeer/ChatTransferPeer.h"
#include "testing/support.h"
#include "testing/streampeer/StreamTunnelPeer.h"

namespace transfer_test {

using namespace std::chrono_literals;

const std::string kAgent = "f00000021";
const std::string kCustomer = "100000022";
// The index Connect asks for and Accept looks up, so both ends must use the same value to meet on
// one stream.
constexpr uint16_t kChatIndex = 2;

// Changes the whole process: the working folder, then three variables that replace what the
// environment already holds. If the folder cannot be entered, the variables stay as they were.
inline void PrepareTunnelEnvironment() {
  if (chdir(testing_support::BinDir().c_str()) != 0) return;
  setenv("NATLINK_KEEPALIVE_MS", "200", 1);
  setenv("NATLINK_OFFLINE_MS", "3000", 1);
  setenv("NATLINK_LOGIN_RETRY_MS", "100", 1);
}

// How a side answers offers, and what it does to its own sending.
enum class ReceiveAnswer { kAccept, kRefuse, kCancelAtHalf, kDiskEqual, kAskContinue };
enum class SendAction { kNone, kCancelAtHalf, kTruncateSource };

class ChatEnd {
 public:
  explicit ChatEnd(const ZTFixedPeerProfile& profile) : m_profile(profile) {
    // Does nothing until Open has built the peer. The lambda captures this, so a ChatEnd must stay
    // at its address while the tunnel lives.
    tunnel.onEvent = [this](CZTJingleSocket* from, WPARAM code) {
      if (from == stream && code == kJingleNotifyFrame && peer) peer->ReadFrames();
    };
  }

  // The agent's side: connects the chat stream to the customer.
  bool Connect(const std::string& account, const std::string& to) {
    if (!tunnel.LogIn(account)) return false;
    stream = tunnel.Connect(to, kChatIndex, 60000);
    return Open();
  }
  // The customer's side: waits for the agent's chat stream.
  bool Accept(const std::string& account, const std::string& from, const std::function<void()>& loggedIn) {
    // Accepting is switched on before the login, so this side is never logged in without it.
    // loggedIn runs between the login and the wait, where the caller can let the other side
    // connect.
    tunnel.AcceptIncoming(60000);
    if (!tunnel.LogIn(account)) return false;
    loggedIn();
    // The condition itself stores the stream: it turns true when Find first returns one, and after
    // a timeout stream is still null.
    if (!tunnel.Pump([&] { return (stream = tunnel.Find(from, kChatIndex)) != nullptr; }, 60s)) return false;
    return Open();
  }

  // Handles messages and the stream's frames until cond holds.
  bool Pump(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 120s) {
    return tunnel.Pump(
        [&] {
          // Frames come first, then the commands their callbacks queued, then cond, so cond
          // already sees the result of both.
          if (peer) peer->ReadFrames();
          RunPending();
          return cond();
        },
        timeout);
  }

  // Needs the peer, so call it only after Connect or Accept has returned true. The callbacks only
  // queue commands in m_pending; Pump runs them after ReadFrames has returned, so the container
  // gets no command from inside its own callback.
  void Apply(ReceiveAnswer answer, SendAction action) {
    CZTTransferContainer& container = peer->container();
    peer->askOnOffer = answer == ReceiveAnswer::kRefuse || answer == ReceiveAnswer::kAskContinue;
    peer->onOffer = [this, answer](const ChatTransferPeer::Offer& offer) {
      m_lastOfferSize = offer.totalSize;
      if (answer == ReceiveAnswer::kRefuse) m_pending.push_back({offer.id, CZTTransferContainer::kRefuse});
      if (answer == ReceiveAnswer::kAskContinue)
        m_pending.push_back(
            {offer.id, offer.resumePossible ? CZTTransferContainer::kContinue : CZTTransferContainer::kAccept});
    };
    if (answer == ReceiveAnswer::kDiskEqual) {
      // Reports exactly as many free bytes as the last offer is large: an offer of 5000 bytes
      // finds 5000 free. Before the first offer it reports 0.
      container.SetFreeDiskBytesSource([this](const std::wstring&, uint64_t& bytes) {
        bytes = m_lastOfferSize;
        return true;
      });
    }
    if (answer == ReceiveAnswer::kCancelAtHalf) {
      peer->onReceiveProgress = [this](int id, uint64_t position) {
        const CZTTransfer* t = peer->container().FindReceiving(id);
        // Doubling the position avoids a rounded half: of 1001 bytes, 500 gives 1000 and waits,
        // 501 gives 1002 and cancels. m_acted keeps later progress reports from queuing the cancel
        // again.
        if (t && position * 2 >= t->GetTotalSize() && !m_acted) {
          m_acted = true;
          m_pending.push_back({id, CZTTransferContainer::kCancelReceive});
        }
      };
    }
    if (action == SendAction::kNone) return;
    peer->onSendProgress = [this, action](int id, uint64_t confirmed) {
      const CZTTransfer* t = peer->container().FindSending(id);
      if (!t || m_acted) return;
      // Acts on the first progress report, however little is confirmed. The source must be longer
      // than 1000 bytes, since truncate would lengthen a shorter file.
      if (action == SendAction::kTruncateSource) {
        m_acted = true;
        truncate(Native(t->GetSourcePath()).c_str(), 1000);
      } else if (confirmed * 2 >= t->GetTotalSize()) {
        m_acted = true;
        m_pending.push_back({id, CZTTransferContainer::kCancelSend});
      }
    };
  }

  // Sends a message the transfers do not know, which ends the other side's run.
  void SayGoodbye() {
    // Goes straight to the stream, past the peer and its container.
    const std::string bye = ZTKeyValueMessage(L"bye").ToBytes();
    stream->SendFrame(bye.data(), static_cast<int>(bye.size()));
  }
  bool HeardGoodbye() const {
    for (const std::wstring& c : peer->unhandled)
      if (c == L"bye") return true;
    return false;
  }

  StreamTunnelPeer tunnel;
  CZTJingleSocket* stream = nullptr;
  // Declared after tunnel and so destroyed before it; the stream it was given came from the
  // tunnel.
  std::unique_ptr<ChatTransferPeer> peer;

 private:
  struct Pending {
    int id;
    int command;
  };

  // The peer is built only on an open stream, so after a timeout it is still null.
  bool Open() {
    if (!tunnel.Pump([&] { return stream->GetState() == kJingleStateOpen; }, 60s)) return false;
    peer = std::make_unique<ChatTransferPeer>(stream, m_profile);
    return true;
  }
  void RunPending() {
    std::vector<Pending> pending;
    // Swapping empties the queue before the loop, so a command queued while OnListCommand runs
    // cannot disturb the iteration; it waits for the next pass.
    pending.swap(m_pending);
    for (const Pending& p : pending) peer->container().OnListCommand(p.id, p.command);
  }

  ZTFixedPeerProfile m_profile;
  std::vector<Pending> m_pending;
  uint64_t m_lastOfferSize = 0;
  // Shared by the receiving and sending actions and never reset: one ChatEnd cancels or truncates
  // once.
  bool m_acted = false;
};

}  // namespace transfer_test
