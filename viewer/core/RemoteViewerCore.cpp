/*
 * Runs one remote-desktop viewing session on its own thread: execute() connects, sends the
 * version, reads the screen description, then either serves live server messages or replays a
 * recorded file. Pixel rectangles are decoded into m_secondaryFrameBuffer and copied under
 * m_fbLock into m_frameBuffer, and the notifier is then told what changed. Calls from other
 * threads either write a message themselves, once the working phase has begun, or leave a flag or
 * request that the protocol thread picks up. An object can be started once, by start() or
 * startOverChannel(), and its destructor waits for the threads that were started.
 */
#include "viewer/core/RemoteViewerCore.h"

#include <cstring>
#include <vector>

#include "viewer/core/AnsiStringStorage.h"
#include "viewer/core/AuthException.h"
#include "viewer/core/AutoLock.h"
#include "viewer/core/CompressionLevel.h"
#include "viewer/core/CopyRectDecoder.h"
#include "viewer/core/DesktopSizeDecoder.h"
#include "viewer/core/Exception.h"
#include "viewer/core/HexTileDecoder.h"
#include "viewer/core/JpegQualityLevel.h"
#include "viewer/core/LastRectDecoder.h"
#include "viewer/core/PointerPosDecoder.h"
#include "viewer/core/RfbCutTextEventClientMessage.h"
#include "viewer/core/RfbFramebufferUpdateRequestClientMessage.h"
#include "viewer/core/RfbKeyEventClientMessage.h"
#include "viewer/core/RfbPointerEventClientMessage.h"
#include "viewer/core/RfbSetEncodingsClientMessage.h"
#include "viewer/core/RfbSetPixelFormatClientMessage.h"
#include "viewer/core/RichCursorDecoder.h"
#include "viewer/core/RreDecoder.h"
#include "viewer/core/TightDecoder.h"
#include "viewer/core/ZrleDecoder.h"

namespace {

constexpr char kClientVersion[] = "RFB 003.008\n";
// Length on the wire. The array above has a thirteenth byte, the closing zero, which is not sent.
constexpr size_t kVersionSize = 12;
// A message type that begins with this byte is four bytes long instead of one; readMessageType()
// joins them.
constexpr uint8_t kExtensionPrefix = 0xFC;

constexpr uint32_t kFramebufferUpdate = 0;
constexpr uint32_t kSetColourMapEntries = 1;
constexpr uint32_t kBell = 2;
constexpr uint32_t kServerCutText = 3;

// A clipboard text longer than the limit is read past in pieces of this size.
constexpr size_t kSkipPiece = 64 * 1024;

// Separates the encodings that carry pixels for a decoder from the rest. receiveRectangle() takes
// a negative code outside this list as a pseudo encoding and ends the session on a non-negative
// one.
bool IsRealEncoding(int32_t type) {
  switch (type) {
    case Decoder::kRaw:
    case Decoder::kCopyRect:
    case Decoder::kRre:
    case Decoder::kHextile:
    case Decoder::kTight:
    case Decoder::kZrle: return true;
    default: return false;
  }
}

StringStorage FormatText(const PixelFormat& f) {
  StringStorage text;
  text.format(
      L"[bits-per-pixel: %d, depth: %d, big-endian-flag: %d, true-color-flag: is set, red-max: %d, green-max: %d, "
      L"blue-max: %d, red-shift: %d, green-shift: %d, blue-shift: %d]",
      f.bitsPerPixel, f.colorDepth, f.bigEndian ? 1 : 0, f.redMax, f.greenMax, f.blueMax, f.redShift, f.greenShift,
      f.blueShift);
  return text;
}

// The client's version text: "RFB ", three digits, a point, three digits and a newline, major 3
// with a minor above 2. Minors 3 to 6 become 3, above 7 become 8.
bool ParseVersion(const char* text, int* major, int* minor) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // There is no length check, so the caller must pass at least 12 bytes. In "RFB 003.008\n" the
  // point is at index 7 and the newline at 11; the digits at 4 to 6 give major 3 and those at 8 to
  // 10 give minor 8.
  if (std::memcmp(text, "RFB ", 4) != 0 || text[7] != '.' || text[11] != '\n') return false;
  for (int i : {4, 5, 6, 8, 9, 10}) {
    if (!digit(text[i])) return false;
  }
  *major = (text[4] - '0') * 100 + (text[5] - '0') * 10 + (text[6] - '0');
  *minor = (text[8] - '0') * 100 + (text[9] - '0') * 10 + (text[10] - '0');
  if (*major != 3 || *minor < 3) return false;
  if (*minor <= 6) *minor = 3;
  if (*minor > 7) *minor = 8;
  return true;
}

}  // namespace

RemoteViewerCore::RemoteViewerCore(LogWriter* logWriter)
    : m_logWriter(logWriter), m_tcpConnection(logWriter), m_decoderStore(logWriter) {
  // The pixel encodings are registered with a number of zero or more and the pseudo encodings with
  // -1, as they also are in the setters further down. The pointers are handed to the store and not
  // kept here.
  m_decoderStore.registerDecoder(new Decoder(logWriter), 0);
  m_decoderStore.registerDecoder(new CopyRectDecoder(logWriter), 10);
  m_decoderStore.registerDecoder(new RreDecoder(logWriter), 1);
  m_decoderStore.registerDecoder(new HexTileDecoder(logWriter), 4);
  m_decoderStore.registerDecoder(new TightDecoder(logWriter), 9);
  m_decoderStore.registerDecoder(new ZrleDecoder(logWriter), 9);
  m_decoderStore.registerDecoder(new DesktopSizeDecoder(logWriter), -1);
  m_decoderStore.registerDecoder(new LastRectDecoder(logWriter), -1);
  m_decoderStore.registerDecoder(new PointerPosDecoder(logWriter), -1);
  m_decoderStore.registerDecoder(new RichCursorDecoder(logWriter), -1);
  // The notifier works on this object's frame buffer and lock by pointer, so it must be gone
  // before they are destroyed.
  m_fbUpdateNotifier = std::make_unique<FbUpdateNotifier>(&m_frameBuffer, &m_fbLock, logWriter);
}

// stop() only asks the threads to end. The waits make sure that neither still uses the members
// when they are destroyed.
RemoteViewerCore::~RemoteViewerCore() {
  stop();
  bool notifierStarted, started;
  {
    // The flags are copied out so that m_startLock is not held during the waits. A thread that was
    // never resumed must not be waited for.
    AutoLock guard(&m_startLock);
    notifierStarted = m_notifierStarted;
    started = m_wasStarted;
  }
  if (notifierStarted) m_fbUpdateNotifier->wait();
  if (started) wait();
  m_fbUpdateNotifier.reset();
}

void RemoteViewerCore::bindHost(const StringStorage* host, uint16_t port) { m_tcpConnection.bindHost(host, port); }

// All that the protocol thread reads is set before resume(), and the notifier is already running
// with its adapter by then. A second start throws and leaves the running session as it was.
void RemoteViewerCore::start(CoreEventsAdapter* adapter, bool shared) {
  m_logWriter->logDetail(L"Starting remote viewer core...");
  {
    AutoLock guard(&m_startLock);
    if (m_wasStarted) throw Exception(L"Remote viewer core is already started");
    m_wasStarted = true;
    m_adapter = adapter;
    m_isShared = shared;
    m_fbUpdateNotifier->setAdapter(adapter);
    m_notifierStarted = m_fbUpdateNotifier->resume();
  }
  resume();
  m_logWriter->logDetail(L"Remote viewer core is started");
}

void RemoteViewerCore::startOverChannel(const StringStorage* path, CoreEventsAdapter* adapter, SocketIPv4* socket,
                                        bool shared, CZTRecordRfbInputGateCallback* recordCallback,
                                        CZTPlayRfbInputGateCallback* playCallback) {
  AutoLock guard(&m_startLock);
  if (m_wasStarted) throw Exception(L"Remote viewer core is already started");
  m_recordCallback = recordCallback;
  m_playCallback = playCallback;
  // This path chooses the mode: execute() replays the file when it is not empty and runs a live
  // session when the path is null or empty.
  m_playbackPath = path ? *path : StringStorage();
  m_tcpConnection.bindSocket(socket);
  m_wasStarted = true;
  m_adapter = adapter;
  m_isShared = shared;
  m_fbUpdateNotifier->setAdapter(adapter);
  m_notifierStarted = m_fbUpdateNotifier->resume();
  resume();
}

// Closing the socket stream comes first, so that a protocol thread blocked in a read on it can get
// out and see the termination. The method does not wait; the destructor does.
void RemoteViewerCore::stop() {
  if (SocketStream* own = m_tcpConnection.getOwnSocketStream()) {
    try {
      // A failing close must not keep the two terminate() calls below from running, nor leave the
      // destructor as an exception.
      own->close();
    } catch (...) {
    }
  }
  m_fbUpdateNotifier->terminate();
  terminate();
}

void RemoteViewerCore::onTerminate() {}

// ---------------------------------------------------------------------------------------------
// Protocol thread

void RemoteViewerCore::execute() {
  try {
    // Both run functions return only when termination is requested, so the code after them reports
    // a finished session. Every other end comes as an exception and goes to one of the handlers,
    // which keep it from leaving the thread.
    if (m_playbackPath.isEmpty()) {
      runLive();
    } else {
      runPlayback();
    }
    StringStorage message(L"Remote viewer's core thread terminated");
    if (m_adapter) m_adapter->sessionFinished(&message);
  } catch (const AuthException& e) {
    m_logWriter->logMessage(L"RemoteVewerCore. Auth exception: %s", e.getMessage());
    // The stream is closed before the adapter hears of the failure. Unlike the two handlers below,
    // this one does not tell m_extensions that the connection ended.
    endStream();
    if (m_adapter) m_adapter->authenticationFailed(&e);
  } catch (const Exception& e) {
    m_logWriter->logMessage(L"RemoteViewerCore. Exception: %s", e.getMessage());
    endStream();
    m_extensions.connectionEnded(e.getMessage());
    if (m_adapter) m_adapter->sessionFailed(&e);
  } catch (...) {
    const wchar_t* text = L"RemoteViewerCore. Unknown exception";
    m_logWriter->logMessage(L"%s", text);
    endStream();
    m_extensions.connectionEnded(text);
    Exception e(text);
    if (m_adapter) m_adapter->sessionFailed(&e);
  }
}

void RemoteViewerCore::endStream() {
  // Once the protocol thread has given up, nothing can read the stream in step again: it is
  // closed, so that the other side sees the session end instead of waiting on it.
  try {
    // This runs while another failure is being handled, so an error from the close is dropped and
    // the first reason is the one reported.
    m_tcpConnection.closeSocket();
  } catch (...) {
  }
}

// Opens the connection and publishes the gates. The casts are unchecked, so connect() must have
// built the input gate that matches the flag. m_recordGate stays null in playback, which is how
// the recording methods and setFrameBufferProperties() know that there is nothing to record.
void RemoteViewerCore::connectGates(bool playback) {
  m_logWriter->logInfo(L"Protocol stage is \"Connection establishing\".");
  m_tcpConnection.connect(playback);
  m_logWriter->logDetail(L"Connection is established");
  m_input = m_tcpConnection.getInput();
  m_output = m_tcpConnection.getOutput();
  if (playback) {
    m_playGate = static_cast<CZTPlayRfbInputGate*>(m_input);
  } else {
    m_recordGate = static_cast<CZTRecordRfbInputGate*>(m_input);
  }
}

void RemoteViewerCore::runLive() {
  connectGates(false);
  // However the session ends, nothing copies from the decoding buffer once it has.
  struct ReleaseKeptReads {
    RfbInputGate* gate;
    // Runs on a normal return and also when any later step of runLive() throws. It needs m_input,
    // so it is set up after connectGates().
    ~ReleaseKeptReads() { gate->releaseKeptReads(); }
  } release{m_input};
  if (m_adapter) m_adapter->channelEstablished();
  CZTRecordRfbInputGate* gate = m_recordGate.load();
  gate->setCallback(m_recordCallback);
  if (m_recordingTicks) gate->setTickSource(m_recordingTicks);
  // The flag covers the reads of handshake() and initialize() and is cleared before the capability
  // lists. runPlayback() runs the same two steps and reads no capabilities.
  gate->setCaptureFlag(true);
  {
    AutoLock guard(&m_recordingLock);
    // Takes over a recording asked for before the gate existed. The gate was published before this
    // lock is taken, so a path that startRecording() stored under the same lock is seen here, and
    // a later call goes straight to the gate.
    if (m_hasPendingRecording) gate->requestStart(&m_pendingRecordingPath);
    m_hasPendingRecording = false;
  }

  m_logWriter->logInfo(L"Protocol stage is \"Handshake\".");
  handshake();
  m_logWriter->logInfo(L"Protocol stage is \"Initialization\".");
  initialize();
  gate->setCaptureFlag(false);
  readCapabilities();

  m_extensions.setInterfaces(m_input, m_output.load());
  m_logWriter->logInfo(L"Protocol stage is \"Is connected\".");
  if (m_adapter) m_adapter->sessionConnected();
  enterWorkingPhase();

  while (!isTerminating()) {
    // The thread may wait a long time for the next type byte. The flag is up only during that
    // wait; once the type is read, the gate counts as being inside a message.
    gate->setMessageBoundary(true);
    uint32_t type = readMessageType();
    gate->setMessageBoundary(false);
    dispatchLiveMessage(type);
  }
}

// The flag must be set first, because sendEncodings() returns without sending while isWorking() is
// false. Encoding choices made before this point changed only the decoder store and go out with
// this first list. The first update request is a full one, as there is no picture yet to build on.
void RemoteViewerCore::enterWorkingPhase() {
  {
    AutoLock guard(&m_workingLock);
    m_isWorking = true;
  }
  m_logWriter->logInfo(L"Protocol stage is \"Encoding select\".");
  sendEncodings();
  m_logWriter->logInfo(L"Protocol stage is \"Working phase\".");
  sendFbUpdateRequest(false);
}

// Each branch has to read its message to the last byte. The stream has no marker to find the next
// message by, so one byte too many or too few would turn data into message types.
void RemoteViewerCore::dispatchLiveMessage(uint32_t type) {
  CZTRecordRfbInputGate* gate = m_recordGate.load();
  switch (type) {
    case kFramebufferUpdate: {
      m_logWriter->logInfo(L"Received message: FB_UPDATE");
      // A stop ends the recording after the next whole update: one asked for before this update
      // began ends it after this one; one asked for while it is read (or just after its block went
      // to the writer) waits for the following update, which the file then holds too.
      const bool stopAfterThisUpdate = gate->isStopRequested();
      // readMessageType() consumed this byte before the tee was on, so it is put into the block by
      // hand. Playback reads a type byte at the head of each block.
      const uint8_t typeByte = 0;
      gate->appendToBlock(&typeByte, 1);
      gate->setTeeFlag(true);
      receiveFbUpdate();
      gate->setTeeFlag(false);
      gate->flushBlock();
      // Uses the value sampled before the update was read, not the current one. The request is
      // cleared even if no recording is running, so it cannot stop a later one.
      if (stopAfterThisUpdate) {
        if (gate->isRecording()) gate->close();
        gate->clearStopRequest();
      }
      return;
    }
    case kSetColourMapEntries:
      m_logWriter->logInfo(L"Received message: SET_COLOR_MAP_ENTRIES");
      skipColourMapEntries();
      return;
    case kBell:
      m_logWriter->logInfo(L"Received message: BELL");
      m_logWriter->logMessage(L"Bell!");
      if (m_adapter) m_adapter->bellReceived();
      return;
    case kServerCutText:
      m_logWriter->logInfo(L"Received message: SERVER_CUT_TEXT");
      receiveCutText();
      return;
    default:
      break;
  }
  if (m_extensions.isSupported(type)) {
    m_logWriter->logInfo(L"Received message: some with file transfer (%u)", static_cast<unsigned>(type));
    // The handler gets the input itself and must consume the whole body of the message.
    m_extensions.dispatchMessage(m_input, type);
    return;
  }
  // Its length is unknown: what follows cannot be read in step, so the session ends here.
  StringStorage text;
  text.format(L"Server to client message: %u is not supported", static_cast<unsigned>(type));
  m_logWriter->logError(L"%s", text.getString());
  throw Exception(text.getString());
}

// Replays a recording through the same decoding path as a live session. A block is read when its
// recorded time is due, and the loop also serves seek, pause and stop requests. Reaching the end
// of the file does not end the session: the loop idles, so that a seek can still go back.
void RemoteViewerCore::runPlayback() {
  connectGates(true);
  m_playGate->setCallback(m_playCallback);
  // A file that cannot be played fails the session with the reason, not with a bare read error.
  if (!m_playGate->openRecording(&m_playbackPath)) throw Exception(m_playGate->getOpenError().getString());
  if (m_adapter) m_adapter->channelEstablished();

  m_logWriter->logInfo(L"Protocol stage is \"Handshake\".");
  handshake();
  m_logWriter->logInfo(L"Protocol stage is \"Initialization\".");
  initialize();
  m_extensions.setInterfaces(m_input, m_output.load());
  if (m_adapter) m_adapter->sessionConnected();
  enterWorkingPhase();

  {
    AutoLock guard(&m_playbackLock);
    // Position 0 makes the first pass of the loop seek to the beginning. Requests made before this
    // point are discarded.
    m_positionRequest = 0;
    m_isPaused = false;
    m_resumeRequest = false;
  }
  // The tick count at which recorded time 0 falls. A block is due at origin plus its own time.
  uint64_t origin = 0;
  // The tick count at which the present pause was first noticed, or 0 when there is none.
  uint64_t pauseStart = 0;
  while (!isTerminating()) {
    if (m_isPaused.load()) {
      if (pauseStart == 0) pauseStart = GetTickCount64();
      // While paused, a position request is not taken; it stays stored until playback resumes.
      // m_resumeRequest is left set on the way out, since the code below needs it to correct the
      // origin.
      if (!m_resumeRequest.load()) {
        Sleep(kPlaybackStepMs);
        continue;
      }
      m_isPaused = false;
    }
    int32_t request;
    {
      AutoLock guard(&m_playbackLock);
      // Taking the request and resetting it to -1, meaning none, under one lock makes it act once.
      // Of several requests made between two passes, the last one counts.
      request = m_positionRequest;
      m_positionRequest = -1;
    }
    const uint64_t now = GetTickCount64();
    if (request == -2) {
      // The pause takes effect at the top of the next pass. The origin set here makes the current
      // block due at once, so if there is one, it is still shown in this pass.
      m_isPaused = true;
      m_playGate->seek(-1);
      origin = now - m_playGate->getCurrentBlockTime();
    } else if (request >= 0) {
      m_playGate->seek(request);
      // Seeking to 5000 at tick 100000 gives an origin of 95000, so a block recorded at 5200 is
      // due at tick 100200.
      origin = now - static_cast<uint64_t>(request);
    } else if (m_resumeRequest.load()) {
      m_resumeRequest = false;
      // The origin moves on by the length of the pause. Paused at tick 10000 and resumed at 13000,
      // a block that was due at 11000 is now due at 14000, and the pause does not make playback
      // rush to catch up.
      origin += now - pauseStart;
    }
    pauseStart = 0;
    if (origin == 0) origin = now;

    // now was taken before any seek in this pass, so a block that is due exactly at the position
    // sought passes this test without a sleep.
    if (now < m_playGate->getCurrentBlockTime() + origin || !m_playGate->hasMoreBlocks()) {
      Sleep(kPlaybackStepMs);
      continue;
    }
    if (readMessageType() == kFramebufferUpdate) {
      m_logWriter->logInfo(L"Received message: FB_UPDATE");
      receiveFbUpdate();
    }
  }
}

// Sends the fixed client version and reads nothing in return. The stored major and minor therefore
// come from kClientVersion and are not negotiated here.
void RemoteViewerCore::handshake() {
  int major = 0, minor = 0;
  if (!ParseVersion(kClientVersion, &major, &minor)) {
    StringStorage text;
    AnsiStringStorage ansi(kClientVersion);
    StringStorage wide;
    ansi.toStringStorage(&wide);
    text.format(L"Unsupported protocol: %s", wide.getString());
    m_logWriter->logError(L"%s", text.getString());
    throw Exception(text.getString());
  }
  m_major = major;
  m_minor = minor;
  StringStorage protocol = getProtocolString();
  m_logWriter->logInfo(L"Setting protocol version: %s", protocol.getString());
  RfbOutputGate* output = m_output.load();
  {
    // The output gate is itself the lock. Holding it over the write and the flush keeps another
    // holder's message from landing between them.
    AutoLock guard(output);
    output->writeFully(kClientVersion, kVersionSize);
    output->flush();
  }
  m_logWriter->logMessage(L"Protocol version is %s", protocol.getString());
}

// Sends the shared flag, then reads the server's answer in its fixed order: width, height, a
// 16-byte pixel format, the name length and the name. In playback the same reads are served from
// the recording.
void RemoteViewerCore::initialize() {
  m_logWriter->logInfo(m_isShared ? L"Setting share flag in on..." : L"Setting share flag is off...");
  RfbOutputGate* output = m_output.load();
  {
    AutoLock guard(output);
    output->writeUInt8(m_isShared ? 1 : 0);
    output->flush();
  }
  m_logWriter->logDetail(L"Shared flag is set");

  Dimension dimension;
  dimension.width = m_input->readUInt16();
  dimension.height = m_input->readUInt16();
  PixelFormat format;
  format.bitsPerPixel = m_input->readUInt8();
  format.colorDepth = m_input->readUInt8();
  format.bigEndian = m_input->readUInt8() != 0;
  const bool trueColour = m_input->readUInt8() != 0;
  format.redMax = m_input->readUInt16();
  format.greenMax = m_input->readUInt16();
  format.blueMax = m_input->readUInt16();
  format.redShift = m_input->readUInt8();
  format.greenShift = m_input->readUInt8();
  format.blueShift = m_input->readUInt8();
  uint8_t padding[3];
  // These bytes fill the pixel format up to 16. They must be consumed, or the name length below
  // would be read three bytes too early.
  m_input->readFully(padding, 3);
  if (!trueColour) m_logWriter->logError(L"Not supported palette. Flag \"True colour\" is not set.");
  {
    // setFrameBufferProperties() expects its caller to hold this lock.
    AutoLock guard(&m_fbLock);
    setFrameBufferProperties(dimension, format);
  }

  const uint32_t nameLength = m_input->readUInt32();
  StringStorage name;
  // The length comes from the server, so it is checked before it sizes an allocation.
  if (nameLength > kMaxDesktopNameBytes) {
    StringStorage text;
    text.format(L"Error in protocol: desktop name of %u bytes", nameLength);
    throw Exception(text.getString());
  }
  if (nameLength > 0) {
    // The extra byte stays zero and ends the text, as the name arrives without a terminator.
    std::vector<char> bytes(nameLength + 1, '\0');
    m_input->readFully(bytes.data(), nameLength);
    AnsiStringStorage(bytes.data()).toStringStorage(&name);
  }
  {
    AutoLock guard(&m_nameLock);
    m_remoteDesktopName = name;
  }
  m_logWriter->logMessage(L"Server remote name: %s", name.getString());
}

// Reads four 16-bit numbers, the last of which is not used, and then the three lists in the order
// of their counts. Only the server and client message entries are passed on to m_extensions.
void RemoteViewerCore::readCapabilities() {
  const uint32_t serverCount = m_input->readUInt16();
  const uint32_t clientCount = m_input->readUInt16();
  const uint32_t encodingCount = m_input->readUInt16();
  m_input->readUInt16();
  m_logWriter->logInfo(L"Server capabilities: %u server messages, %u client messages, %u encodings", serverCount,
                       clientCount, encodingCount);
  // All three counts are checked before the first entry is read, so an oversized list is refused
  // before any capability is enabled.
  for (uint32_t count : {serverCount, clientCount, encodingCount}) {
    if (count > kMaxCapabilities) {
      StringStorage text;
      text.format(L"Error in protocol: capability list of %u entries", count);
      m_logWriter->logError(L"%s", text.getString());
      throw Exception(text.getString());
    }
  }
  auto readOne = [&](RfbCapabilityInfo* capability) {
    capability->code = m_input->readUInt32();
    m_input->readFully(capability->vendorSignature, sizeof(capability->vendorSignature));
    m_input->readFully(capability->nameSignature, sizeof(capability->nameSignature));
  };
  RfbCapabilityInfo capability;
  for (uint32_t i = 0; i < serverCount; ++i) {
    readOne(&capability);
    m_extensions.enableServerCapability(&capability);
  }
  for (uint32_t i = 0; i < clientCount; ++i) {
    readOne(&capability);
    m_extensions.enableClientCapability(&capability);
  }
  // These entries are not used, but they have to be read so that the next byte is a message type.
  for (uint32_t i = 0; i < encodingCount; ++i) readOne(&capability);
}

// A first byte of 2 is returned as 2, while the bytes FC 00 01 02 give 0xFC000102. Ordinary types
// and extension codes therefore cannot collide.
uint32_t RemoteViewerCore::readMessageType() {
  uint8_t first = m_input->readUInt8();
  if (first != kExtensionPrefix) return first;
  uint8_t rest[3];
  m_input->readFully(rest, 3);
  return (uint32_t(first) << 24) | (uint32_t(rest[0]) << 16) | (uint32_t(rest[1]) << 8) | rest[2];
}

// Reads one update after its type byte: a padding byte, the rectangle count and the rectangles.
// When all are in, it permits the next request and sends it, which keeps the updates coming.
void RemoteViewerCore::receiveFbUpdate() {
  m_input->readUInt8();
  const uint16_t count = m_input->readUInt16();
  m_logWriter->logInfo(L"number of rectangles: %d", count);
  // In a batch the changed areas are collected and announced once at the end. With 8-bit pixels,
  // or in the first update after a format change, each rectangle is announced as soon as it is
  // decoded.
  const bool batch = !m_isEightBit.load() && !m_isFormatChanged.load();
  Region changed;
  for (int i = 0; i < count; ++i) {
    m_logWriter->logInfo(L"Receiving rectangle #%d...", i);
    // A last-rectangle marker ends the update early, whatever the count says. The areas collected
    // so far are still announced below.
    if (!receiveRectangle(batch, &changed)) break;
    m_logWriter->logDetail(L"Rectangle #%d is received", i);
  }
  if (batch) m_fbUpdateNotifier->addRegion(&changed);

  m_isFormatChanged = false;
  {
    AutoLock guard(&m_requestLock);
    // Must come before sendFbUpdateRequest(), which sends nothing while this flag is false. It is
    // also set when updates are frozen, so that setFreezeUpdates(false) can send the request left
    // out here.
    m_isRequestAllowed = true;
  }
  bool frozen;
  {
    AutoLock guard(&m_freezeLock);
    frozen = m_isFreeze;
  }
  if (!frozen) {
    m_logWriter->logInfo(L"Sending of frame buffer update request...");
    sendFbUpdateRequest(true);
  }
}

// Reads one rectangle header and handles its body. It returns false only for the last-rectangle
// marker; a rectangle it cannot handle ends the session with an exception.
bool RemoteViewerCore::receiveRectangle(bool batch, Region* changed) {
  const uint16_t x = m_input->readUInt16();
  const uint16_t y = m_input->readUInt16();
  const uint16_t width = m_input->readUInt16();
  const uint16_t height = m_input->readUInt16();
  const int32_t type = m_input->readInt32();
  const Rect rect = Rect::fromSize(x, y, width, height);
  m_logWriter->logDetail(L"Rectangle: (%d, %d), (%d, %d). Type is %d", rect.left, rect.top, rect.right, rect.bottom,
                         type);
  // Tested before the checks below, which do not know this code and would end the session on it.
  if (type == Decoder::kLastRect) return false;

  m_logWriter->logDetail(L"Decoder selecting...");
  if (!IsRealEncoding(type) && type >= 0) {
    // Encodings this engine does not decode (CoRRE, Zlib, anything newer) are no pseudo encodings.
    StringStorage text;
    text.format(L"unknown Encoding: %d", type);
    m_logWriter->logError(L"%s", text.getString());
    throw Exception(text.getString());
  }
  // For pseudo encodings the header fields need not describe a screen area, so they skip the
  // bounds check that follows.
  if (!IsRealEncoding(type)) {
    m_logWriter->logDetail(L"It's pseudo encoding");
    receivePseudoEncoding(type, rect, batch);
    return true;
  }
  {
    AutoLock guard(&m_fbLock);
    // Checked before anything is decoded, because the decoder writes where the rectangle says. On
    // a screen 1920 wide, x 1900 with width 40 reaches 1940 and is refused.
    if (!m_frameBuffer.contains(rect)) throw Exception(L"Error in protocol: incorrect size of rectangle");
  }
  Decoder* decoder = m_decoderStore.findDecoder(type);
  if (!decoder) {
    StringStorage text;
    text.format(L"unknown Encoding: %d", type);
    m_logWriter->logError(L"%s", text.getString());
    throw Exception(text.getString());
  }
  m_logWriter->logDetail(L"Decoder is selected");
  m_logWriter->logDetail(L"Decoding...");
  // The last rectangle read straight into the decoding buffer may still be copied from it.
  m_input->releaseKeptReads();
  {
    AutoLock guard(&m_fbLock);
    if (type == Decoder::kCopyRect) {
      // Copy-rect takes its pixels from the buffer it draws into, so that buffer must hold the
      // whole current picture. The other encodings bring their own pixels and need only a buffer
      // of the same size and format, which saves a full copy for each rectangle.
      if (!m_secondaryFrameBuffer.clone(&m_frameBuffer)) throw Exception(L"Cannot copy the frame buffer");
    } else if (!m_secondaryFrameBuffer.isEqualTo(&m_frameBuffer)) {
      if (!m_secondaryFrameBuffer.assignProperties(&m_frameBuffer)) throw Exception(L"Cannot copy the frame buffer");
    }
  }
  // Runs without m_fbLock, since it may wait for data from the network. Until the copy below,
  // users of m_frameBuffer see the old pixels and not a half-decoded rectangle.
  decoder->decode(m_input, &m_secondaryFrameBuffer, &rect);
  {
    AutoLock guard(&m_fbLock);
    m_frameBuffer.copyRectFrom(&rect, &m_secondaryFrameBuffer, rect.left, rect.top);
  }
  // The pixels are already in m_frameBuffer here, so whoever acts on the notice finds the new
  // picture.
  if (batch) {
    changed->addRect(rect);
  } else {
    m_fbUpdateNotifier->addRect(&rect);
  }
  m_logWriter->logDetail(L"Decoded");
  return true;
}

// The rectangle fields change their meaning with the code. For a cursor, x and y are the hot spot
// and the size is that of the image; for a pointer position only x and y count; for a new desktop
// size only width and height do.
void RemoteViewerCore::receivePseudoEncoding(int32_t type, const Rect& rect, bool batch) {
  switch (type) {
    case Decoder::kRichCursor: {
      m_logWriter->logInfo(L"New rich cursor");
      uint16_t bytesPerPixel;
      {
        AutoLock guard(&m_fbLock);
        // The cursor image comes in the format of the screen pixels, so this size decides how many
        // bytes are read. The lock is released before the read, which may wait.
        bytesPerPixel = m_frameBuffer.getBytesPerPixel();
      }
      std::vector<uint8_t> pixels, mask;
      RichCursorDecoder::readCursor(m_input, rect.getWidth(), rect.getHeight(), bytesPerPixel, &pixels, &mask);
      m_logWriter->logDetail(L"Setting new rich cursor...");
      const Point hotSpot(rect.left, rect.top);
      m_fbUpdateNotifier->setNewCursor(&hotSpot, static_cast<uint16_t>(rect.getWidth()),
                                       static_cast<uint16_t>(rect.getHeight()), pixels.data(), mask.data(), !batch);
      m_logWriter->logDetail(L"New rich cursor set");
      return;
    }
    case Decoder::kPointerPos: {
      m_logWriter->logDetail(L"Updating pointer position");
      const Point position(rect.left, rect.top);
      m_fbUpdateNotifier->updatePointerPos(&position, !batch);
      m_logWriter->logDetail(L"Pointer position is updated");
      return;
    }
    case Decoder::kDesktopSize: {
      m_logWriter->logInfo(L"Changed size of desktop");
      AutoLock guard(&m_fbLock);
      // Only the size changes; the present pixel format is passed back in. The picture is cleared,
      // and the next request asks for all of it.
      setFrameBufferProperties(rect.getDimension(), m_frameBuffer.getPixelFormat());
      return;
    }
    default: {
      StringStorage text;
      text.format(L"Pseudo encoding %d is not supported", type);
      m_logWriter->logError(L"%s", text.getString());
      // The length of an unknown body cannot be told, so reading on would lose step with the
      // stream.
      throw Exception(text.getString());
    }
  }
}

void RemoteViewerCore::receiveCutText() {
  uint8_t padding[3];
  m_input->readFully(padding, 3);
  const uint32_t length = m_input->readUInt32();
  if (length > kMaxCutTextBytes) {
    // Read past it so that the session goes on; a text this long is not put on the clipboard.
    m_logWriter->logError(L"Cut text of %u bytes is longer than %u and is dropped", length, kMaxCutTextBytes);
    // One fixed buffer is reused instead of allocating a length that the server chose. For
    // example, 150000 bytes would be read as 65536, 65536 and 18928.
    std::vector<uint8_t> piece(kSkipPiece);
    for (uint32_t left = length; left > 0;) {
      size_t n = left < kSkipPiece ? left : kSkipPiece;
      m_input->readFully(piece.data(), n);
      left -= static_cast<uint32_t>(n);
    }
    return;
  }
  // The extra zero byte ends the text. A length of 0 reads nothing more and reports an empty text.
  std::vector<char> bytes(size_t(length) + 1, '\0');
  if (length > 0) m_input->readFully(bytes.data(), length);
  StringStorage text;
  AnsiStringStorage(bytes.data()).toStringStorage(&text);
  m_logWriter->logDebug(L"Cut text:Len=%d-%d,Data=[%s]", static_cast<int>(text.getLength()), length,
                        text.getString());
  if (m_adapter) m_adapter->cutTextReceived(&text);
}

// The entries are not used, but their bytes must leave the stream. Each takes six bytes, three
// 16-bit colour values; a count of 0 reads nothing more.
void RemoteViewerCore::skipColourMapEntries() {
  m_input->readUInt8();
  const uint16_t first = m_input->readUInt16();
  const uint16_t count = m_input->readUInt16();
  // The sum is made in 32 bits so that it cannot wrap: 65000 plus 600 is 65600 and is refused,
  // where 16 bits would give 64.
  if (uint32_t(first) + count > 65536) {
    StringStorage text;
    text.format(L"Error in protocol: colour map entries %u to %u are past the map of 65536", unsigned(first),
                unsigned(first) + count - 1);
    throw Exception(text.getString());
  }
  std::vector<uint8_t> entries(size_t(count) * 6);
  if (!entries.empty()) m_input->readFully(entries.data(), entries.size());
}

// Gives the frame buffer a new size and format, or throws if they are not acceptable. The caller
// must hold m_fbLock, as all three callers do. m_refreshLock is taken inside it, so no code may
// take the two in the opposite order.
void RemoteViewerCore::setFrameBufferProperties(const Dimension& dimension, const PixelFormat& format) {
  StringStorage formatText = FormatText(format);
  m_logWriter->logInfo(L"Setting frame buffer properties...");
  m_logWriter->logInfo(L"Frame buffer dimension: (%d, %d)", dimension.width, dimension.height);
  m_logWriter->logInfo(L"Frame buffer pixel format: %s", formatText.getString());
  bool accepted = format.isValid();
  if (accepted) {
    try {
      // This check reports by exception. It is turned into a flag so that each kind of refusal
      // ends in the one message below, which names the size and the format.
      DesktopSizeDecoder::checkDesktopSize(dimension, format);
    } catch (const Exception&) {
      accepted = false;
    }
  }
  if (!accepted || !m_frameBuffer.setProperties(&dimension, &format)) {
    StringStorage text;
    text.format(L"Failed to set property frame buffer. Dimension: (%d, %d), Pixel format: %s", dimension.width,
                dimension.height, formatText.getString());
    throw Exception(text.getString());
  }
  m_frameBuffer.setColor(0, 0, 0);
  m_logWriter->logInfo(L"Frame buffer will refreshed");
  {
    AutoLock guard(&m_refreshLock);
    // The old picture is gone, so an incremental update would leave everything that did not change
    // black. The flag turns the next request into a full one.
    m_isRefreshing = true;
  }
  m_fbUpdateNotifier->notifyNewSize();
  // A recording's first block describes the screen the recorded updates are in.
  if (CZTRecordRfbInputGate* gate = m_recordGate.load()) gate->setScreenProperties(dimension, format);
  m_logWriter->logDetail(L"Frame buffer properties set");
}

// Sends the next update request unless one is already outstanding. receiveFbUpdate() gives the
// permission back when an update has been read. Both the protocol thread and, on unfreezing, the
// window's thread come here.
void RemoteViewerCore::sendFbUpdateRequest(bool incremental) {
  {
    AutoLock guard(&m_requestLock);
    // Test and reset share one lock, so of two threads arriving together only one sends.
    if (!m_isRequestAllowed) return;
    m_isRequestAllowed = false;
  }
  // Has to come before the refresh flag is read, because a format change sets that flag through
  // setFrameBufferProperties(). It also puts the format message ahead of the request that it
  // applies to.
  const bool formatSent = updatePixelFormat();
  bool refresh;
  {
    AutoLock guard(&m_refreshLock);
    refresh = m_isRefreshing;
    m_isRefreshing = false;
  }
  // An incremental request becomes a full one after refreshFrameBuffer(), a new size or a new
  // format, since the pixels held locally can no longer be built on.
  const bool isIncremental = incremental && !refresh && !formatSent;
  m_logWriter->logInfo(isIncremental ? L"Sending frame buffer incremental update request..."
                                     : L"Sending frame buffer full update request...");
  Rect whole;
  {
    AutoLock guard(&m_fbLock);
    whole = m_frameBuffer.getRect();
  }
  RfbFramebufferUpdateRequestClientMessage(isIncremental, whole).send(m_output.load());
  m_logWriter->logDetail(L"Frame buffer update request is sent");
}

// Applies the format left by setPixelFormat() and returns true only if a message was sent to the
// server. A format equal to the present one is dropped without a message.
bool RemoteViewerCore::updatePixelFormat() {
  m_logWriter->logInfo(L"Updating pixel format...");
  PixelFormat format;
  {
    AutoLock guard(&m_pixelFormatLock);
    if (!m_isNewPixelFormat) return false;
    format = m_pendingPixelFormat;
    m_isNewPixelFormat = false;
  }
  {
    AutoLock guard(&m_fbLock);
    if (format.isEqualTo(m_frameBuffer.getPixelFormat())) return false;
    // The local buffer is converted to the new format before the server is told, so rectangles
    // sent in reply find it ready. Without a buffer there is nothing to convert.
    if (m_frameBuffer.getBuffer()) setFrameBufferProperties(m_frameBuffer.getDimension(), format);
  }
  RfbSetPixelFormatClientMessage(&format).send(m_output.load());
  // Makes receiveFbUpdate() announce the rectangles of the next update one by one; it resets the
  // flag after that update.
  m_isFormatChanged = true;
  m_isEightBit = format.bitsPerPixel == 8;
  return true;
}

// False until enterWorkingPhase(). By then connectGates() has set m_output, so the senders that
// ask here first can use it without a null check.
bool RemoteViewerCore::isWorking() {
  AutoLock guard(&m_workingLock);
  return m_isWorking;
}

// ---------------------------------------------------------------------------------------------
// Window's thread

void RemoteViewerCore::sendKeyEvent(bool down, uint32_t keySym) {
  // A key pressed before the working phase is dropped, not queued.
  if (!isWorking()) return;
  m_logWriter->logInfo(L"Sending key event: %d, %d...", down ? 1 : 0, static_cast<int>(keySym));
  RfbKeyEventClientMessage(down, keySym).send(m_output.load());
  m_logWriter->logDetail(L"Key event: %d, %d is sent", down ? 1 : 0, static_cast<int>(keySym));
}

void RemoteViewerCore::sendPointerEvent(uint8_t buttonMask, uint16_t x, uint16_t y) {
  if (!isWorking()) return;
  m_logWriter->logInfo(L"Sending pointer event %d, (%d, %d)...", buttonMask, x, y);
  RfbPointerEventClientMessage(buttonMask, x, y).send(m_output.load());
  const Point position(x, y);
  // The notifier learns of the user's own move by a different call from the one used for positions
  // that the server sends.
  m_fbUpdateNotifier->setPointerPosQuietly(&position);
  m_logWriter->logDetail(L"Pointer event: %d, (%d, %d) is sent", buttonMask, x, y);
}

void RemoteViewerCore::sendCutTextEvent(const StringStorage* text) {
  if (!isWorking()) return;
  m_logWriter->logInfo(L"Sending clipboard:Len=%d,Data=[%s]\n", static_cast<int>(text->getLength()),
                       text->getString());
  RfbCutTextEventClientMessage(text).send(m_output.load());
  m_logWriter->logDebug(L"Clipboard cut text: \"%s\" is sent", text->getString());
}

// Only stores the format. It reaches the server with the next sendFbUpdateRequest(), so while
// updates are frozen it waits; of several calls before that, the last one counts.
void RemoteViewerCore::setPixelFormat(const PixelFormat* format) {
  m_logWriter->logInfo(L"Pixel format will changed");
  AutoLock guard(&m_pixelFormatLock);
  m_pendingPixelFormat = *format;
  m_isNewPixelFormat = true;
}

// Sends nothing itself; it only makes the next request a full one.
void RemoteViewerCore::refreshFrameBuffer() {
  m_logWriter->logInfo(L"Frame buffer will refreshed");
  AutoLock guard(&m_refreshLock);
  m_isRefreshing = true;
}

void RemoteViewerCore::setFreezeUpdates(bool freeze) {
  {
    AutoLock guard(&m_freezeLock);
    // Setting the same value again does nothing, so a repeated unfreeze sends no extra request.
    // Freezing only holds back the next request: an update already on its way is still received
    // and drawn.
    if (m_isFreeze == freeze) return;
    m_isFreeze = freeze;
  }
  // Before the working phase the protocol thread sends the first request itself.
  if (!freeze && isWorking()) {
    m_logWriter->logInfo(L"Sending of frame buffer update request...");
    sendFbUpdateRequest(true);
  }
}

// Before the working phase only the store changes, and the choice goes out with the first encoding
// list.
void RemoteViewerCore::allowCopyRect(bool allow) {
  m_logWriter->logDetail(allow ? L"Decoder store: enable Copy Rect" : L"Decoder store: disable Copy Rect");
  m_decoderStore.allowCopyRect(allow);
  sendEncodings();
}

void RemoteViewerCore::setPreferredEncoding(int32_t code) {
  m_logWriter->logDetail(L"Decoder store: preferred encoding is \"%d\".", code);
  m_decoderStore.setPreferredEncoding(code);
  sendEncodings();
}

// Keeps at most one of the ten level codes registered, so the server is not offered two levels at
// once. Level 6 removes 0 to 5 and 7 to 9 and registers 6. A level outside 0 to 9, such as -1,
// removes all ten.
void RemoteViewerCore::replaceLevelPseudoEncoding(int level, bool compression) {
  bool changed = false;
  for (int other = 0; other <= 9; ++other) {
    if (other == level) continue;
    int32_t code = compression ? CompressionLevel::codeOf(other) : JpegQualityLevel::codeOf(other);
    if (m_decoderStore.unregisterDecoder(code)) changed = true;
  }
  if (level >= 0 && level <= 9) {
    Decoder* decoder = compression ? static_cast<Decoder*>(new CompressionLevel(m_logWriter, level))
                                   : static_cast<Decoder*>(new JpegQualityLevel(m_logWriter, level));
    if (m_decoderStore.registerDecoder(decoder, -1)) changed = true;
  }
  // A new list is sent only if the store reported a change.
  if (changed) sendEncodings();
}

void RemoteViewerCore::setCompressionLevel(int level) { replaceLevelPseudoEncoding(level, true); }

void RemoteViewerCore::setJpegQuality(int level) { replaceLevelPseudoEncoding(level, false); }

void RemoteViewerCore::setIgnoreShapeUpdates(bool ignore) { m_fbUpdateNotifier->setIgnoreShapeUpdates(ignore); }

void RemoteViewerCore::enableCursorShapeUpdates(bool enable) {
  bool changed;
  if (enable) {
    changed = m_decoderStore.registerDecoder(new RichCursorDecoder(m_logWriter), -1);
    // The call stands to the left of || so that it runs even if the first registration already
    // reported a change. The other way round it would be skipped.
    changed = m_decoderStore.registerDecoder(new PointerPosDecoder(m_logWriter), -1) || changed;
  } else {
    changed = m_decoderStore.unregisterDecoder(Decoder::kRichCursor);
    changed = m_decoderStore.unregisterDecoder(Decoder::kPointerPos) || changed;
  }
  if (changed) sendEncodings();
}

// Sends the complete list each time, because in RFB a new list replaces the one before it.
void RemoteViewerCore::sendEncodings() {
  if (!isWorking()) return;
  std::vector<int32_t> list = m_decoderStore.encodingList();
  RfbSetEncodingsClientMessage(&list).send(m_output.load());
}

// Three digits each with leading zeros: 3 and 8 give "RFB 003.008" and a newline.
StringStorage RemoteViewerCore::getProtocolString() const {
  StringStorage text;
  text.format(L"RFB %03d.%03d\n", m_major, m_minor);
  return text;
}

// Returns a copy made under the lock, as the protocol thread may be storing the name at that
// moment. It stays empty until initialize() has read one.
StringStorage RemoteViewerCore::getRemoteDesktopName() {
  AutoLock guard(&m_nameLock);
  return m_remoteDesktopName;
}

void RemoteViewerCore::startRecording(const StringStorage* path) {
  CZTRecordRfbInputGate* gate;
  {
    AutoLock guard(&m_recordingLock);
    // Read under the same lock that runLive() takes to collect a pending path. If the gate is
    // still missing here, runLive() has yet to look and will find the path.
    gate = m_recordGate.load();
    if (!gate) {
      m_pendingRecordingPath = *path;
      m_hasPendingRecording = true;
    }
  }
  if (gate) gate->requestStart(path);
  // A recording needs one whole picture to start from, since incremental updates carry only what
  // changed.
  requestWholeScreenNow();
}

void RemoteViewerCore::pauseRecording() {
  if (CZTRecordRfbInputGate* gate = m_recordGate.load()) gate->requestPause();
}

void RemoteViewerCore::resumeRecording() {
  CZTRecordRfbInputGate* gate = m_recordGate.load();
  if (!gate) return;
  gate->requestResume();
  // What changed during the pause may be missing from the file, so a whole picture is asked for
  // again.
  requestWholeScreenNow();
}

void RemoteViewerCore::requestWholeScreenNow() {
  // Before the working phase the first request asks for the whole screen anyway.
  RfbOutputGate* output = m_output.load();
  // This path only sets the refresh flag and leaves the sending to the protocol thread.
  if (!isWorking() || !output) {
    refreshFrameBuffer();
    return;
  }
  // Besides the request the protocol thread keeps outstanding: the server answers both.
  Rect whole;
  {
    AutoLock guard(&m_fbLock);
    // Only the rectangle is copied under the lock, so a slow send does not hold up the use of the
    // frame buffer.
    whole = m_frameBuffer.getRect();
  }
  m_logWriter->logInfo(L"Sending frame buffer full update request for the recording...");
  try {
    RfbFramebufferUpdateRequestClientMessage(false, whole).send(output);
  } catch (const Exception& e) {
    // The session is ending: its protocol thread reports that.
    m_logWriter->logError(L"The full update request for the recording was not sent: %s", e.getMessage());
  }
}

// Only asks for the stop. dispatchLiveMessage() closes the file after a whole update, so that it
// does not end in the middle of one.
void RemoteViewerCore::stopRecording() {
  CZTRecordRfbInputGate* gate = m_recordGate.load();
  if (!gate) return;
  gate->requestStop();
  gate->setMessageBoundary(false);
}

CZTRecordRfbInputGate::Waits RemoteViewerCore::recordingWaits() const {
  const CZTRecordRfbInputGate* gate = m_recordGate.load();
  // Without a gate, as before connecting or in playback, the result is a default-made value.
  return gate ? gate->getWaits() : CZTRecordRfbInputGate::Waits();
}

// Goes back to the beginning and clears a pause, along with any resume not yet served.
void RemoteViewerCore::startPlayback() {
  AutoLock guard(&m_playbackLock);
  m_positionRequest = 0;
  m_isPaused = false;
  m_resumeRequest = false;
}

void RemoteViewerCore::pausePlayback() {
  m_isPaused = true;
  // Withdraws a resume that the playback loop has not served yet, so the later call wins.
  m_resumeRequest = false;
}

void RemoteViewerCore::resumePlayback() {
  // Ignored when nothing is paused. A request left over from that moment would make the loop shift
  // its origin for a pause that never was.
  if (m_isPaused.load()) m_resumeRequest = true;
}

void RemoteViewerCore::stopPlayback() {
  AutoLock guard(&m_playbackLock);
  // The value -2 marks a stop for the playback loop, which then calls seek(-1) and pauses.
  m_positionRequest = -2;
}

// Pass 0 or more. In the playback loop -1 means no request and -2 means stop, so a negative
// position would not be taken as a time.
void RemoteViewerCore::seekPlayback(int32_t ms) {
  AutoLock guard(&m_playbackLock);
  m_positionRequest = ms;
}
