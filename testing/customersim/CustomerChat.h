// The customer's program on the chat stream, for tests, benchmarks and the demo: logs in to the
// tunnel stand-in with its own id, opens a chat stream to an agent or accepts the agent's, and
// speaks the unit protocol on it: it introduces itself ("connect") or answers the agent's
// introduction ("connected"), asks the agent to chat once it answered ("chat?") or accepts the
// agent's chat request at once ("accept_chat"), fetches the extension files the agent offers,
// sends and receives chat messages with pictures, answers picture requests from its own
// pictures, asks for the agent's, and disconnects.
//
// Everything runs on the thread that calls Pump (and the Wait helpers), which also handles the
// streams' events. A command without a built-in handler is only recorded; SetHandler adds or
// replaces the handler of a command, so that later steps of a session (the handshake, transfers)
// plug in without touching this class.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "transport/ZTKeyValueMessage.h"

class CZTJingleSocket;
class StreamTunnelPeer;

namespace customersim {

struct ChatPicture {
  std::wstring name;
  int position = 0;
  int kind = 0;  // 0 picture file, 1 built-in emotion, 2 own emotion
};

class CustomerChat {
 public:
  using Handler = std::function<void(CustomerChat&, const ZTKeyValueMessage&)>;
  static constexpr const wchar_t* kProtocolVersion = L"3.4";
  static constexpr const wchar_t* kProgramVersion = L"5.0.2.0";
  // The id of this program's one logon session, given with its answers to a chat request.
  static constexpr const wchar_t* kSessionId = L"1";

  CustomerChat();
  ~CustomerChat();
  CustomerChat(const CustomerChat&) = delete;
  CustomerChat& operator=(const CustomerChat&) = delete;

  bool LogIn(const std::string& account, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Opens the chat stream (index 1 to 255) to the agent and introduces itself once it is open.
  bool Open(const std::string& agent, uint16_t index, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Waits for a chat stream that an agent opens.
  bool Accept(std::chrono::milliseconds timeout = std::chrono::seconds(20));

  bool SendMessage(const ZTKeyValueMessage& message);
  // A chat message; pictures are offered by name (the agent asks for the files it lacks).
  bool SendChat(const std::wstring& text, const std::vector<ChatPicture>& pictures = {});
  bool SendShake();
  bool AskPicture(const ChatPicture& picture, const std::wstring& owner = std::wstring());
  // "disconnect" (with "replay:1" when replay), then the stream is closed.
  bool Disconnect(bool replay = false);
  // Raw bytes on the stream, for tests of bad input.
  bool SendRawFrame(const std::string& body);
  bool SendRawBytes(const std::string& bytes);

  // The files this customer offers on request, by name.
  void AddPicture(const std::wstring& name, const std::string& bytes) { m_pictures[name] = bytes; }
  // The program version this customer reports; empty reports none.
  void SetProgramVersion(const std::wstring& version) { m_programVersion = version; }
  // A proxy customer: "connected" lists these child accounts (unique id, description).
  void SetProxyChildren(std::vector<std::pair<std::wstring, std::wstring>> children) {
    m_proxyChildren = std::move(children);
  }
  // The extension files to ask for when the agent lists its own (by default all it lists).
  void SetExtensionReply(const std::vector<std::wstring>& names) {
    m_extensionReply = names;
    m_extensionReplySet = true;
  }
  const std::map<std::wstring, std::string>& receivedExtensionFiles() const { return m_extensionFiles; }
  // Pictures that arrived, by name.
  const std::map<std::wstring, std::string>& receivedPictures() const { return m_receivedPictures; }
  // Every message received, in order.
  const std::vector<ZTKeyValueMessage>& received() const { return m_received; }
  size_t CountReceived(const std::wstring& command) const;
  // Ask for the pictures of received chat messages (on by default).
  void SetAutoAskPictures(bool on) { m_autoAsk = on; }
  void SetHandler(const std::wstring& command, Handler handler) { m_handlers[command] = std::move(handler); }
  // Printed as it happens ("customersim: ..."), for the demo.
  void SetVerbose(bool on) { m_verbose = on; }

  // Handles events until cond holds; false on time-out.
  bool Pump(const std::function<bool()>& cond, std::chrono::milliseconds timeout);
  bool WaitForCommand(const std::wstring& command, size_t count = 1,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20));
  bool WaitForPicture(const std::wstring& name, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  bool WaitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Waits until what was sent has reached the agent (or the stream closed), so that the program
  // may end.
  void Finish(std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // Peer-protocol datagrams (the waiting queue): one message sent as it stands, and the texts
  // that arrived, in order, each with its sender.
  bool SendDatagram(const std::string& peer, const ZTKeyValueMessage& message);
  std::vector<std::pair<std::string, std::wstring>> datagrams() const;

  // 32-byte reset packets the agent sent us (refused or released streams).
  int resetsReceived() const { return m_resets.load(); }
  // Opens streams on `count` indexes from `first` on without waiting for them (a flood).
  void OpenMany(uint16_t first, int count);
  // Sends `count` packets of garbage to stream indexes from `first` on (64 of them, in turn),
  // as stream packets without any stream behind them.
  void SendGarbagePackets(uint16_t first, int count);

  // Hand-over: while allowed, the chat stream a second agent opens is taken beside the first one.
  // Messages are answered on the stream they came on; SendMessageOn sends on either.
  void AllowSwitchStream(bool on) { m_allowSwitch = on; }
  CZTJingleSocket* switchStream() const { return m_switchStream; }
  bool SendMessageOn(CZTJingleSocket* stream, const ZTKeyValueMessage& message);
  // The hand-over was agreed: the second agent's stream becomes the chat stream.
  void MoveToSwitchStream();

  CZTJingleSocket* stream() const { return m_stream; }
  // The remote-view streams the agent opened beside the chat stream, oldest first.
  const std::vector<CZTJingleSocket*>& remoteViews() const { return m_remoteViews; }
  const std::string& agent() const { return m_agent; }
  StreamTunnelPeer& tunnel() { return *m_peer; }
  bool closed() const;

 private:
  void OnStreamEvent(CZTJingleSocket* stream, uintptr_t event);
  void ReadFrames(CZTJingleSocket* stream);
  void TakeStream(CZTJingleSocket* stream);
  void Handle(const ZTKeyValueMessage& message);
  void Print(const std::wstring& text) const;
  void InstallDefaultHandlers();

  std::unique_ptr<StreamTunnelPeer> m_peer;
  // Filled on the tunnel's receive thread.
  mutable std::mutex m_datagramLock;
  std::vector<std::pair<std::string, std::wstring>> m_datagrams;
  CZTJingleSocket* m_stream = nullptr;
  std::string m_agent;
  CZTJingleSocket* m_switchStream = nullptr;
  CZTJingleSocket* m_formerStream = nullptr;
  bool m_allowSwitch = false;
  // The stream of the message being handled: answers go back on it.
  CZTJingleSocket* m_replyStream = nullptr;
  bool m_introduce = false;
  // Chat streams this program opened, those the agent opened (in order) and those taken as the
  // chat stream: a stream of the agent's that came before the script's "accept" waits for it.
  std::set<CZTJingleSocket*> m_ownStreams;
  std::vector<CZTJingleSocket*> m_agentStreams;
  std::set<CZTJingleSocket*> m_takenStreams;
  bool m_autoAsk = true;
  bool m_verbose = false;
  bool m_bad = false;
  std::atomic<int> m_resets{0};
  std::map<std::wstring, Handler> m_handlers;
  std::map<std::wstring, std::string> m_pictures;
  std::map<std::wstring, std::string> m_receivedPictures;
  std::vector<ZTKeyValueMessage> m_received;
  std::vector<std::wstring> m_extensionReply;
  bool m_extensionReplySet = false;
  std::wstring m_programVersion = kProgramVersion;
  std::vector<std::pair<std::wstring, std::wstring>> m_proxyChildren;
  std::map<std::wstring, std::string> m_extensionFiles;
  std::vector<CZTJingleSocket*> m_remoteViews;
};

}  // namespace customersim
