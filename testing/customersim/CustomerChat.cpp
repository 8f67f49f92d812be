/*
 * Plays the customer's side of a chat over a stream tunnel. The peer's callbacks drive it:
 * OnStreamEvent sorts streams into the chat, remote views, a hand-over candidate and the former
 * chat, ReadFrames cuts whole frames out of them, and Handle records each message and runs the
 * handler for its command. A handler's answer goes through SendMessage to the stream being read.
 * The waiting methods run Pump until a condition on this shared state holds. A chat begins with
 * either Open, which connects to the agent, or Accept, which takes a stream the agent opened.
 */
#include "testing/customersim/CustomerChat.h"

#include <algorithm>
#include <cstdio>

#include "foundation/string_helpers.h"
#include "testing/streampeer/StreamTunnelPeer.h"

namespace customersim {

namespace {

constexpr DWORD kStreamTimeoutMs = 60000;
constexpr int kMaxPicturesPerMessage = 256;

// Stops at the first number without a name and after 256 at the latest. Positions are not compared
// with the text here.
std::vector<ChatPicture> PicturesOf(const ZTKeyValueMessage& message) {
  std::vector<ChatPicture> pictures;
  for (int i = 0; i < kMaxPicturesPerMessage; ++i) {
    const std::wstring n = std::to_wstring(i);
    ChatPicture picture;
    picture.name = message.Get(L"image" + n);
    if (picture.name.empty()) break;
    picture.position = WStrToInt(message.Get(L"image_pos" + n));
    picture.kind = WStrToInt(message.Get(L"image_type" + n));
    pictures.push_back(picture);
  }
  return pictures;
}

}  // namespace

CustomerChat::CustomerChat() : m_peer(std::make_unique<StreamTunnelPeer>()) {
  m_peer->AcceptIncoming(kStreamTimeoutMs);
  // The agent's reset packet: -241 as the first word, flags 5 at byte 13, 32 bytes in all.
  m_peer->onRawPacket = [this](const std::string&, uint16_t, const unsigned char* data, int length) {
    // -241 is 0xFFFFFF0F, which in little-endian order is 0F FF FF FF. The length is tested first,
    // so that byte 13 is there to be read.
    if (length == 32 && data[0] == 0x0F && data[1] == 0xFF && data[2] == 0xFF && data[3] == 0xFF && data[13] == 5) {
      ++m_resets;
    }
    return false;
  };
  m_peer->onEvent = [this](CZTJingleSocket* stream, WPARAM event) { OnStreamEvent(stream, event); };
  m_peer->onDatagram = [this](const std::string& peer, const unsigned char* data, int length) {
    ZTKeyValueMessage message;
    // Datagrams that do not parse as a message are dropped.
    if (length <= 0 || !message.Parse(data, static_cast<size_t>(length))) return;
    // datagrams() takes the same lock, so the list can be read from one thread while another adds
    // to it.
    std::lock_guard<std::mutex> lock(m_datagramLock);
    m_datagrams.emplace_back(peer, message.GetText());
  };
  InstallDefaultHandlers();
}

// Sends the message's text as bare UTF-16LE, without the frame header used on streams. True means
// that the datagram was handed over, not that it arrived.
bool CustomerChat::SendDatagram(const std::string& peer, const ZTKeyValueMessage& message) {
  const std::string bytes = ZTKeyValueMessage::Utf16LEFromText(message.GetText());
  return m_peer->container().SendUdp(peer, reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size())) > 0;
}

// Returns a copy, so the caller can go through it after the lock is released.
std::vector<std::pair<std::string, std::wstring>> CustomerChat::datagrams() const {
  std::lock_guard<std::mutex> lock(m_datagramLock);
  return m_datagrams;
}

// Defined here, where StreamTunnelPeer is a complete type, which the unique_ptr needs to delete
// it.
CustomerChat::~CustomerChat() = default;

void CustomerChat::Print(const std::wstring& text) const {
  if (!m_verbose) return;
  std::printf("customersim: %s\n", WideToUtf8(text).c_str());
  // Makes each line show at once, also when the output goes to a pipe or file.
  std::fflush(stdout);
}

bool CustomerChat::LogIn(const std::string& account, std::chrono::milliseconds timeout) {
  const bool ok = m_peer->LogIn(account, timeout);
  Print(ok ? L"logged in to the tunnel as " + Utf8ToWide(account) : L"no tunnel login");
  return ok;
}

bool CustomerChat::Pump(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  return m_peer->Pump(cond, timeout);
}

bool CustomerChat::Open(const std::string& agent, uint16_t index, std::chrono::milliseconds timeout) {
  m_agent = agent;
  m_stream = m_peer->Connect(agent, index, kStreamTimeoutMs);
  // Marks the stream as ours, so that OnStreamEvent does not list it among those the agent opened.
  m_ownStreams.insert(m_stream);
  Print(L"opening the chat stream " + std::to_wstring(index) + L" to " + Utf8ToWide(agent));
  // The states are ordered, so the wait also ends when the connection fails and goes straight to
  // closing; the second test then tells that from an open stream.
  if (!Pump([&] { return m_stream->GetState() >= kJingleStateOpen; }, timeout) ||
      m_stream->GetState() != kJingleStateOpen) {
    return false;
  }
  ZTKeyValueMessage connect(L"connect");
  connect.Add(L"version", kProtocolVersion).Add(L"program_version", m_programVersion);
  // True means that the connect message was queued. The chat request follows later, from the
  // handler for the agent's "connected".
  return SendMessage(connect);
}

bool CustomerChat::Accept(std::chrono::milliseconds timeout) {
  // With no current stream and m_introduce set, OnStreamEvent takes the next untaken chat stream
  // by itself. The flag also keeps the "connected" handler from asking for a chat.
  m_stream = nullptr;
  m_introduce = true;
  // The agent may have opened its chat stream before this step came: that one is taken.
  for (CZTJingleSocket* stream : m_agentStreams) {
    // Streams taken before or already closing are passed over, so repeated calls move on to newer
    // ones.
    if (m_takenStreams.count(stream) || stream->GetState() >= kJingleStateClosing) continue;
    TakeStream(stream);
    // Frames that came before the stream was taken were announced while OnStreamEvent ignored it,
    // so they are read now.
    ReadFrames(m_stream);
    break;
  }
  return Pump([&] { return m_stream != nullptr && m_stream->GetState() == kJingleStateOpen; }, timeout);
}

// Needs m_agent from an earlier Open or Accept. The streams are opened and remembered as ours, but
// carry no connect message and do not become the chat stream.
void CustomerChat::OpenMany(uint16_t first, int count) {
  for (int i = 0; i < count; ++i)
    m_ownStreams.insert(m_peer->Connect(m_agent, static_cast<uint16_t>(first + i), kStreamTimeoutMs));
}

void CustomerChat::SendGarbagePackets(uint16_t first, int count) {
  constexpr int kIndexes = 64;
  for (int i = 0; i < count; ++i) {
    const std::string junk = "junk packet " + std::to_string(i);
    // Goes to the container directly, past any stream. The indexes repeat after 64 packets: with
    // first 10, packet 63 goes to 73 and packet 64 to 10 again.
    m_peer->container().SendTcp(m_agent, static_cast<uint16_t>(first + i % kIndexes),
                                reinterpret_cast<const unsigned char*>(junk.data()), static_cast<int>(junk.size()));
  }
}

// Having no stream counts as closed, which also lets Finish test this before it uses m_stream.
bool CustomerChat::closed() const { return !m_stream || m_stream->GetState() == kJingleStateClosed; }

// While a handler runs, the message goes to the stream being read; otherwise it goes to the chat
// stream.
bool CustomerChat::SendMessage(const ZTKeyValueMessage& message) {
  return SendMessageOn(m_replyStream ? m_replyStream : m_stream, message);
}

bool CustomerChat::SendMessageOn(CZTJingleSocket* stream, const ZTKeyValueMessage& message) {
  if (!stream) return false;
  Print(L"==> " + message.GetCommand() + (stream != m_stream ? L" (to " + Utf8ToWide(stream->GetPeerId()) + L")" : L""));
  const std::string frame = message.ToFrame();
  // A full send buffer holds the customer back until the agent has taken some of it.
  while (!stream->AppendSendData(frame.data(), static_cast<int>(frame.size()))) {
    // Taken before the wait, so that any drop below it counts as room gained and the same frame is
    // tried again.
    const int queued = stream->GetQueuedBytes();
    // Gives up when the stream closes or when nothing drains for 20 seconds. That time starts anew
    // each round, so a slow but steady agent does not fail the send.
    if (stream->GetState() >= kJingleStateClosing ||
        !Pump([&] { return stream->GetQueuedBytes() < queued || stream->GetState() >= kJingleStateClosing; },
              std::chrono::seconds(20))) {
      return false;
    }
  }
  stream->FlushSend();
  return true;
}

// Makes the hand-over stream the chat stream; without one, nothing happens.
void CustomerChat::MoveToSwitchStream() {
  if (!m_switchStream) return;
  Print(L"the chat goes on with " + Utf8ToWide(m_switchStream->GetPeerId()));
  // Kept before m_stream is overwritten, because OnStreamEvent still has to answer the former
  // stream's close.
  m_formerStream = m_stream;
  m_stream = m_switchStream;
  // Keeps a later Accept from picking this stream again.
  m_takenStreams.insert(m_stream);
  // Remote-view streams are matched against m_agent, so from here on they must come from the new
  // agent.
  m_agent = m_stream->GetPeerId();
  m_switchStream = nullptr;
  // One permission covers one hand-over.
  m_allowSwitch = false;
}

// Sends the body as given, with no check that it is a valid message. It uses the chat stream even
// while a handler is answering on another.
bool CustomerChat::SendRawFrame(const std::string& body) {
  if (!m_stream) return false;
  return m_stream->SendFrame(body.data(), static_cast<int>(body.size())) > 0;
}

// Adds no framing, so the caller supplies any length header and can send part of a frame.
bool CustomerChat::SendRawBytes(const std::string& bytes) {
  if (!m_stream || !m_stream->AppendSendData(bytes.data(), static_cast<int>(bytes.size()))) return false;
  m_stream->FlushSend();
  return true;
}

// Positions go out as given: the caller has to leave one character in the text for each picture.
bool CustomerChat::SendChat(const std::wstring& text, const std::vector<ChatPicture>& pictures) {
  ZTKeyValueMessage message(L"chat_message");
  message.Add(L"time", L"46000.500000").Add(L"text", text);
  for (size_t i = 0; i < pictures.size(); ++i) {
    const std::wstring n = std::to_wstring(i);
    message.Add(L"image" + n, pictures[i].name)
        .AddNumber(L"image_pos" + n, pictures[i].position)
        .AddNumber(L"image_type" + n, pictures[i].kind);
  }
  return SendMessage(message);
}

bool CustomerChat::SendShake() { return SendMessage(ZTKeyValueMessage(L"chat_shake")); }

// Name, position and kind are all sent because the answering side finds the picture by name and
// copies the other two into its reply.
bool CustomerChat::AskPicture(const ChatPicture& picture, const std::wstring& owner) {
  ZTKeyValueMessage ask(L"ask_chat_image");
  ask.Add(L"image", picture.name).AddNumber(L"image_pos", picture.position).AddNumber(L"image_type", picture.kind);
  if (!owner.empty()) ask.Add(L"owner_unique_id", owner);
  return SendMessage(ask);
}

bool CustomerChat::Disconnect(bool replay) {
  ZTKeyValueMessage message(L"disconnect");
  if (replay) message.Add(L"replay", L"1");
  const bool sent = SendMessage(message);
  // Everything said before goes out before the stream closes, also over a lossy tunnel.
  Finish();
  // Closes even when the message could not be sent or the queue did not drain in time; the result
  // tells about the sending alone.
  if (m_stream) m_stream->CloseAsync();
  return sent;
}

size_t CustomerChat::CountReceived(const std::wstring& command) const {
  size_t count = 0;
  for (const ZTKeyValueMessage& message : m_received) count += message.GetCommand() == command ? 1 : 0;
  return count;
}

// The count is a total over m_received, not of new arrivals: to wait for a second message after a
// first, pass 2.
bool CustomerChat::WaitForCommand(const std::wstring& command, size_t count, std::chrono::milliseconds timeout) {
  return Pump([&] { return CountReceived(command) >= count; }, timeout);
}

// A picture of that name that came earlier satisfies this at once.
bool CustomerChat::WaitForPicture(const std::wstring& name, std::chrono::milliseconds timeout) {
  return Pump([&] { return m_receivedPictures.count(name) != 0; }, timeout);
}

// The timeout applies to each of the two waits, so the call can take up to twice as long.
bool CustomerChat::WaitClosed(std::chrono::milliseconds timeout) {
  // Once the agent has finished its side, ours closes too.
  if (!Pump([&] { return !m_stream || m_stream->GetState() >= kJingleStateClosing; }, timeout)) return false;
  if (m_stream->GetState() != kJingleStateClosed) m_stream->CloseAsync();
  return Pump([&] { return closed(); }, timeout);
}

// Reports nothing when the time runs out with bytes still queued.
void CustomerChat::Finish(std::chrono::milliseconds timeout) {
  Pump([&] { return closed() || m_stream->GetQueuedBytes() == 0; }, timeout);
}

// The taken set outlives the chat on this stream, so a later Accept does not choose it again.
void CustomerChat::TakeStream(CZTJingleSocket* stream) {
  m_stream = stream;
  m_takenStreams.insert(stream);
  m_agent = stream->GetPeerId();
  Print(L"the agent " + Utf8ToWide(m_agent) + L" opened the chat stream " + std::to_wstring(stream->GetIndex()));
}

// The order of the tests matters: a new stream may become m_stream first, and the later branches
// compare against that. The former and hand-over streams return early, and what is left is read
// only if it is the chat stream.
void CustomerChat::OnStreamEvent(CZTJingleSocket* stream, uintptr_t event) {
  if (stream->GetIndex() < 256 && !m_ownStreams.count(stream) &&
      std::find(m_agentStreams.begin(), m_agentStreams.end(), stream) == m_agentStreams.end()) {
    // Listed once each, even while nobody is accepting, so that Accept can find a stream that came
    // early.
    m_agentStreams.push_back(stream);
  }
  if (!m_stream && m_introduce && stream->GetIndex() < 256 && !m_takenStreams.count(stream)) TakeStream(stream);
  // A remote-view stream of this session: its index is above 255 with the chat index as low byte.
  if (m_stream && stream != m_stream && stream->GetIndex() >= 256 && stream->GetPeerId() == m_agent &&
      (stream->GetIndex() & 0xFF) == m_stream->GetIndex() &&
      std::find(m_remoteViews.begin(), m_remoteViews.end(), stream) == m_remoteViews.end()) {
    // With chat index 5, stream 261 (0x105) belongs here, as its low byte is 5. The search keeps
    // further events of the same stream from adding it twice.
    m_remoteViews.push_back(stream);
    Print(L"the agent opened the remote-view stream " + std::to_wstring(stream->GetIndex()));
  }
  if (m_allowSwitch && !m_switchStream && m_stream && stream != m_stream && stream->GetIndex() < 256) {
    // This is just a candidate: the chat stays on m_stream until MoveToSwitchStream is called.
    m_switchStream = stream;
    Print(L"the agent " + Utf8ToWide(stream->GetPeerId()) + L" opened a hand-over stream " +
          std::to_wstring(stream->GetIndex()));
  }
  // The source agent's stream after a hand-over: its close is answered, nothing more is read.
  if (stream == m_formerStream && stream != m_stream) {
    if (stream->GetState() >= kJingleStateClosing && stream->GetState() != kJingleStateClosed) stream->CloseAsync();
    return;
  }
  if (stream == m_switchStream && stream != m_stream) {
    if (event == kJingleNotifyFrame || event == kJingleNotifyClosed) ReadFrames(stream);
    // Compared again because a handler run by ReadFrames may have moved the chat to this stream,
    // which clears m_switchStream.
    if (event == kJingleNotifyClosed && stream == m_switchStream) {
      Print(L"the hand-over stream closed");
      m_switchStream = nullptr;
    }
    return;
  }
  if (stream != m_stream) return;
  if (event == kJingleNotifyFrame) ReadFrames(m_stream);
  if (event == kJingleNotifyClosed) {
    // Frames that arrived just before the close are still handled.
    ReadFrames(m_stream);
    Print(L"the chat stream closed");
  }
}

// Reads frames until the buffer holds no complete one, and hands each to Handle. Incomplete bytes
// stay in the stream for the next event.
void CustomerChat::ReadFrames(CZTJingleSocket* stream) {
  // Whole frames only: the stream announces a frame when one is complete at the head of what it
  // buffered, so a frame taken in part would leave the rest of it unannounced.
  constexpr uint32_t kMaxFrameBytes = 32u * 1024 * 1024;
  std::string frame;
  // m_bad belongs to the whole chat: one bad frame stops the reading on every stream, since the
  // start of the next frame can no longer be trusted.
  while (!m_bad) {
    unsigned char header[ZTKeyValueMessage::kFrameHeaderBytes];
    // Looks at the header without taking it, because the read below takes header and body
    // together.
    if (stream->Receive(header, sizeof header, false, true) != static_cast<int>(sizeof header)) return;
    // Little-endian. The bytes are widened to unsigned before shifting, so a high top byte does
    // not overflow a signed int.
    const uint32_t count = static_cast<uint32_t>(header[0]) | (static_cast<uint32_t>(header[1]) << 8) |
                           (static_cast<uint32_t>(header[2]) << 16) | (static_cast<uint32_t>(header[3]) << 24);
    // Checked before the conversion to int below, which the limit of 32 MiB plus the header fits
    // easily.
    if (count > kMaxFrameBytes) {
      Print(L"bad frame from the agent: a frame of " + std::to_wstring(count) + L" bytes");
      m_bad = true;
      return;
    }
    const int whole = static_cast<int>(sizeof header + count);
    if (stream->GetReceivedSize() < whole) return;
    frame.resize(static_cast<size_t>(whole));
    if (stream->Receive(frame.data(), whole, false, false) != whole) return;
    ZTKeyValueMessage message;
    size_t consumed = 0;
    std::wstring error;
    const auto status = message.ParseFrame(reinterpret_cast<const unsigned char*>(frame.data()), frame.size(),
                                           consumed, &error, kMaxFrameBytes);
    if (status != ZTKeyValueMessage::FrameStatus::kComplete) {
      Print(L"bad frame from the agent: " + error);
      m_bad = true;
      return;
    }
    // Answers go back on the stream the message came on.
    CZTJingleSocket* previous = m_replyStream;
    // A send inside a handler may pump and so read frames from another stream; putting the
    // previous value back lets the outer handler go on answering on its own stream.
    m_replyStream = stream;
    Handle(message);
    m_replyStream = previous;
    // A handler may have moved the chat to this stream, or away from it.
    if (stream != m_stream && stream != m_switchStream) return;
  }
}

void CustomerChat::Handle(const ZTKeyValueMessage& message) {
  Print(L"<== " + message.GetCommand());
  // Recorded before the handler runs, so that conditions pumped inside it already see the message.
  // A command without a handler is just recorded.
  m_received.push_back(message);
  auto handler = m_handlers.find(message.GetCommand());
  if (handler != m_handlers.end()) handler->second(*this, message);
}

// Together these carry the opening exchange. When the agent opened the stream, its "connect" is
// answered with "connected" and its "chat?" with "accept_chat"; when we opened it, the agent's
// "connected" leads to our "chat?".
void CustomerChat::InstallDefaultHandlers() {
  m_handlers[L"connect"] = [](CustomerChat& chat, const ZTKeyValueMessage&) {
    ZTKeyValueMessage connected(L"connected");
    connected.Add(L"version", kProtocolVersion);
    if (!chat.m_programVersion.empty()) connected.Add(L"program_version", chat.m_programVersion);
    if (!chat.m_proxyChildren.empty()) {
      connected.Add(L"child_count", std::to_wstring(chat.m_proxyChildren.size()));
      for (size_t i = 0; i < chat.m_proxyChildren.size(); ++i) {
        connected.Add(L"child_unique_id_" + std::to_wstring(i), chat.m_proxyChildren[i].first);
        connected.Add(L"child_info_" + std::to_wstring(i), chat.m_proxyChildren[i].second);
      }
    }
    chat.SendMessage(connected);
  };
  // We opened the stream: once the agent answered, ask it to chat.
  m_handlers[L"connected"] = [](CustomerChat& chat, const ZTKeyValueMessage&) {
    // After Accept the agent is the one that asks to chat.
    if (chat.m_introduce) return;
    ZTKeyValueMessage request(L"chat?");
    request.Add(L"sessionid", L"").Add(L"version", kProtocolVersion);
    chat.SendMessage(request);
  };
  // The agent asks to chat: by default the customer's user accepts at once.
  m_handlers[L"chat?"] = [](CustomerChat& chat, const ZTKeyValueMessage&) {
    ZTKeyValueMessage accept(L"accept_chat");
    accept.Add(L"session_id", kSessionId).Add(L"user_custom_info", L"").Add(L"bWithPassword", L"0");
    chat.SendMessage(accept);
  };
  // The agent's extension files: ask for the ones named by SetExtensionReply, else for all.
  m_handlers[L"ext_info"] = [](CustomerChat& chat, const ZTKeyValueMessage& message) {
    std::vector<std::wstring> names = chat.m_extensionReply;
    // The separate flag lets an empty list mean "ask for no files" and not "ask for all".
    if (!chat.m_extensionReplySet) {
      long long count = 0;
      // The count stays 0 when the item gives no number from 0 to 256, and the reply then asks for
      // nothing.
      message.GetNumber(L"ext_count", 0, 256, count);
      for (long long i = 0; i < count; ++i) names.push_back(message.Get(L"ext_name_" + std::to_wstring(i)));
    }
    ZTKeyValueMessage reply(L"reply_ext_info");
    reply.AddNumber(L"ext_count", static_cast<long long>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) reply.Add(L"ext_name_" + std::to_wstring(i), names[i]);
    chat.SendMessage(reply);
  };
  m_handlers[L"ext_file"] = [](CustomerChat& chat, const ZTKeyValueMessage& message) {
    // A later file of the same name replaces the earlier one.
    chat.m_extensionFiles[message.Get(L"name")] = message.GetData();
    chat.Print(L"extension file " + message.Get(L"name") + L" arrived, " +
               std::to_wstring(message.GetData().size()) + L" bytes");
  };
  m_handlers[L"chat_message"] = [](CustomerChat& chat, const ZTKeyValueMessage& message) {
    chat.Print(L"the agent says: " + message.Get(L"text"));
    if (!chat.m_autoAsk) return;
    for (const ChatPicture& picture : PicturesOf(message)) {
      // Kind 0 is a picture whose bytes have to be fetched; emotions are not asked for.
      if (picture.kind == 0) chat.AskPicture(picture);
    }
  };
  auto answer = [](CustomerChat& chat, const ZTKeyValueMessage& message) {
    auto picture = chat.m_pictures.find(message.Get(L"image"));
    // An unknown picture gets no reply at all, so the asker goes on waiting.
    if (picture == chat.m_pictures.end()) return;
    ZTKeyValueMessage reply(L"reply_chat_image");
    reply.Add(L"image", message.Get(L"image"))
        .Add(L"image_pos", message.Get(L"image_pos"))
        .Add(L"image_type", message.Get(L"image_type"))
        .AddNumber(L"data_length", static_cast<long long>(picture->second.size()));
    reply.SetData(picture->second);
    chat.SendMessage(reply);
  };
  m_handlers[L"ask_chat_image"] = answer;
  m_handlers[L"ask_webchat_image"] = answer;
  m_handlers[L"reply_chat_image"] = [](CustomerChat& chat, const ZTKeyValueMessage& message) {
    // This entry is what WaitForPicture waits for; a second picture of the same name replaces the
    // data.
    chat.m_receivedPictures[message.Get(L"image")] = message.GetData();
    chat.Print(L"picture " + message.Get(L"image") + L" arrived, " + std::to_wstring(message.GetData().size()) +
               L" bytes");
  };
  // The agent that says goodbye closes its own stream, not the other agent's.
  m_handlers[L"disconnect"] = [](CustomerChat& chat, const ZTKeyValueMessage&) {
    // During a hand-over the message may come from a stream other than m_stream. The fallback
    // serves a call made while no frame is being read.
    CZTJingleSocket* stream = chat.m_replyStream ? chat.m_replyStream : chat.m_stream;
    if (stream) stream->CloseAsync();
  };
}

}  // namespace customersim
