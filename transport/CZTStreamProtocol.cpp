// The reliable stream protocol.
//
// Segments (layout in ZTStreamSegment.h) travel as single packets over the tunnel; the path may
// lose, reorder and duplicate them. Each side numbers what it sends in a 32-bit sequence space
// that starts at a random initial number: the SYN takes that number, the data bytes the numbers
// after it, and the FIN the number after the last byte. Inside, positions are kept as 64-bit
// counts from the initial number, so wrap-around is handled only where numbers are read or
// written.
//
// Opening. The connecting side picks a random conversation number (not 0, not 0x0FFFFFFF) and
// sends SYN with its initial number, its window and the MSS option. The waiting side adopts the
// conversation number and answers SYN|ACK with its own initial number; the connecting side
// answers ACK and the stream is open; the waiting side counts it open with the first segment
// that acknowledges its SYN. A lost SYN or SYN|ACK is sent again on the retransmission timer; a
// repeated SYN|ACK (the ACK was lost) is acknowledged again. Every segment but the first SYN
// carries ACK. A waiting side whose first segment is not a SYN refuses the stream with the reset
// packet. After the opening, segments of another conversation are dropped and counted: they are
// left over from an earlier stream on the same index, and a reset for them would close this one.
//
// Data and acknowledgement. A segment carries at most MSS bytes (the smaller of both sides'
// values; the default keeps a segment and the tunnel's headers within one Ethernet frame). The
// acknowledgement is cumulative: the next number expected. The receiver keeps segments that
// arrive early (at most its window's worth, in at most a fixed number of pieces) and
// acknowledges at once every segment that is out of order, fills a hole, repeats old data or
// carries FIN, or comes after 20 ms without a word from the peer (most likely a resend, which the
// sender waits for in back-off); other segments are acknowledged every fourth one (fewer
// acknowledgements leave the tunnel more room for data), or after 2 ms at the latest. With
// selective acknowledgement (below) an out-of-order segment that only carries on after the
// highest data held is counted like an in-order one: the blocks of the next acknowledgement
// report it, and the holes' changes are acknowledged at once all the same.
// Old data is acknowledged again, so a lost acknowledgement is repaired by the sender's resend.
//
// Selective acknowledgement. SYN and SYN|ACK carry the features option: this side takes
// selective acknowledgements and holds an acknowledgement back at most 2 ms. When both sides
// sent it, every acknowledgement without data that is sent while pieces wait beyond a hole also
// carries up to four blocks of them: first the block that grew last, then the lowest ones. A
// program that knows only the MSS option skips both options and is served as before (duplicate
// acknowledgements, below), and is allowed the 40 ms it may hold an acknowledgement back.
//
// Window. The receive window is the free space of the receive buffer (1 MiB by default). It is
// sent in the 16-bit window field in units of 2^shift bytes, the shift in the control byte of
// every segment, so the receiver never announces more than it can hold and its right edge never
// moves back. Reading re-announces the window once it has grown by an eighth of the buffer (at
// least two segments, at most half the buffer). The sender keeps in flight no more than the
// smaller of the peer's window and its
// congestion window, and waits for a full segment's room while something is in flight. With a
// closed window and nothing in flight it probes with one byte on the retransmission timer; a
// peer that answers a probe is alive, so probes never make the stream give up.
//
// Round trip. Each segment carries the sender's microsecond clock, and the peer echoes the
// clock of the oldest segment it has not yet acknowledged. An acknowledgement of new data gives
// a round-trip sample (resent segments carry a new clock, so their samples are right too);
// smoothed round trip and variance give the retransmission time-out: srtt + 4 * rttvar (at
// least 1 ms) + what the peer may hold an acknowledgement back; at least 5 ms, and 500 ms
// before the first sample. The lowest sample of the last 10 s is the path's own round trip.
//
// Retransmission. The timer runs while anything is unacknowledged. When it expires the oldest
// segment is sent again, the time-out doubles (up to 1 s, or the measured time-out when that is
// longer), and the congestion window falls to one segment; with selective acknowledgement
// everything sent and not held by the peer counts as lost and only that is sent again, without
// it everything after the oldest is sent again as the window grows. While the doubled time-out
// is longer than 100 ms, the oldest segment also goes out every 100 ms in between (not counted
// against the bound), so that a path that comes back is seen within a tenth of a second; the
// first acknowledgement that then comes back at the path's old pace restores the window the
// stream had before the time-out, as far as the path is known to hold it. The tunnel may say
// sooner that the path is back (it logged in again after it was offline): then the oldest
// segment goes out at once, or the current acknowledgement when nothing waits for one, and the
// back-off starts again from the measured time-out. A stream that hears from its peer after two
// time-outs or more without a word does the same, so the side that learns last of the path's
// return is told by the other's first segment, an acknowledgement like any other. When one
// segment has been sent again the allowed number of times (time-out / 500 + 3 for a stream
// time-out) and its timer expires once more, the stream gives up: it sends the reset packet and
// closes.
//
// Loss recovery with selective acknowledgement. The sender keeps the blocks the peer reported.
// A hole with three segments' worth of held data above it is lost; so is every hole below held
// data that is still open a quarter round trip after that data was reported (it was not just
// overtaken). Lost holes are sent again in order as far as the congestion window allows
// counting only what is really in flight (sent, not held by the peer, not lost). A resend of the
// oldest hole that newer data overtook by more than a round trip was lost too and goes out once
// more. When nothing has come back for two round trips, a tail probe (new data when there is
// some, else the last segment not held) asks for a report before the time-out would.
//
// Congestion. Slow start from four segments (the window grows by the bytes delivered, at most
// four segments per acknowledgement), congestion avoidance (one segment per window's worth of
// acknowledged bytes) above the threshold. A loss found by the blocks enters recovery, which the
// acknowledgement of everything sent before it ends. Only a loss that looks like congestion
// cuts the window: holes over an eighth of what is in flight, or a round trip of more than 1.5
// times what the path window lets stand in queues; the threshold and the window then become 70%
// of what was in flight and stay there until recovery ends. Any other loss is the path's own
// (random loss is not congestion): the holes are sent again within the window as it is, and the
// window goes on growing, held to what the path delivers by the cap below. Without selective
// acknowledgement, three duplicate
// acknowledgements (fewer when only
// that few segments are in flight and nothing new waits) resend the oldest segment at once and
// enter recovery: the threshold becomes 70% of what is in flight and the window that plus the
// duplicates, each further duplicate lets one more segment out, a partial acknowledgement
// resends the next hole, and the acknowledgement of everything sent before recovery ends it.
// Before the third duplicate each duplicate lets one new segment out. Duplicates beyond what
// the segments in flight can explain are ignored and counted, so a flood of them cannot open
// the window. A time-out sets the threshold the same way and the window to one segment. With
// selective acknowledgement the window never exceeds what the path delivers (the highest
// recent delivery rate) in two of its quickest round trips and a few milliseconds, so that no
// standing queue builds up in the tunnel.
//
// Closing. Close queues FIN after the data (on a stream still opening, once it is open). A
// side that receives FIN has all of the peer's data;
// it closes its side too (there is no half-open stream). The stream is closed cleanly when its
// own FIN is acknowledged and the peer's FIN received. A closed stream acknowledges a repeated
// FIN of its conversation (its last acknowledgement was lost) and answers every other segment
// that is not a reset with the reset packet. A reset (any segment with RST of this conversation,
// or of the reset packet's conversation) closes the stream at once and is never answered.
#include "transport/CZTStreamProtocol.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr uint32_t kInitialRtoUs = 500000;
// A few milliseconds: on a fast path a lost tail costs that, not hundreds of round trips.
constexpr uint32_t kMinRtoUs = 5000;
constexpr uint32_t kMaxRtoUs = 60000000;
constexpr uint32_t kMaxBackedOffRtoUs = 1000000;
// How long this side holds an acknowledgement back; it is announced to the peer.
constexpr uint32_t kDelayedAckUs = 2000;
// Data after this long without a word from the peer is acknowledged at once.
constexpr uint64_t kAckAtOnceAfterQuietUs = 20000;
// What a peer that does not announce it may hold an acknowledgement back.
constexpr uint32_t kLegacyPeerAckDelayUs = 40000;
constexpr uint32_t kRttGranularityUs = 1000;
// Tail probe: after this many smoothed round trips without an acknowledgement.
constexpr uint32_t kMinProbeUs = 1000;
// Between backed-off time-outs longer than this, the oldest segment is sent again at this pace,
// so that the stream sees a path that came back within a fraction of a second.
constexpr uint32_t kOutageProbeUs = 100000;
// Time-outs in a row without a word from the peer that make its next segment a sign of the
// path's return. One is an ordinary loss: acknowledgements of what was in flight still come, and
// the time-out has just sent the oldest segment again.
constexpr uint32_t kSilentTimeoutsOfAnOutage = 2;
// The round trip that the path window is measured against is looked for anew this often.
constexpr uint64_t kMinRttWindowUs = 10000000;
// The congestion window stays below what the path delivers in two of its quickest round trips
// and three milliseconds more: the tunnel's relay works in batches and its threads wait for the
// processor on a busy machine, so a loaded path takes longer than an idle one; the milliseconds
// cover that (with less the stream falls behind the path on a busy machine), and more would only
// stand in queues and make every round trip of the stream longer.
constexpr uint64_t kPathWindowRtts = 2;
constexpr uint64_t kQueueSlackUs = 3000;
constexpr uint32_t kMinPathWindowSegments = 16;
// Older delivery-rate peaks fade by this part per sample that the sender filled the window.
constexpr double kRateFade = 0.98;
// A peer of the old kind is acknowledged every fourth segment. One that announced its features
// grows its window by the bytes acknowledged and recovers losses from selective acknowledgements
// (holes are answered at once): it is acknowledged every eighth, and the path, which carries the
// acknowledgements back through the same relay, has a tenth more room for data.
constexpr uint32_t kAckEverySegments = 4;
constexpr uint32_t kFeaturedAckEverySegments = 8;
constexpr uint32_t kInitialWindowSegments = 4;
constexpr uint32_t kDuplicateAckThreshold = 3;
// After a loss the window keeps 70% of what was in flight: random loss on a tunnel path is not
// always congestion, and halving would leave a lossy path far below its capacity.
constexpr uint64_t kDecreasePercent = 70;
// With selective acknowledgement a loss counts as congestion, and cuts the window, only when the
// holes found in a round trip are over this part of what is in flight (1/8), or the round trip
// is this many times what the path window lets stand in queues.
constexpr uint64_t kCongestionLossShare = 8;
constexpr double kCongestionRttFactor = 1.5;
constexpr uint64_t kMaxCongestionWindowBytes = 64ull * 1024 * 1024;
constexpr uint16_t kMinMss = 64;
constexpr size_t kMaxOutOfOrderPieces = 2048;
// A round-trip sample above this is a corrupt echo, not a measurement.
constexpr uint32_t kMaxRttSampleUs = 120000000;

uint64_t SplitMix(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The timestamp field carries the low 32 bits of the microsecond clock: it wraps after 71
// minutes, far beyond any round trip, and differences are taken modulo 2^32.
uint32_t ClockStamp(uint64_t nowUs) {
  uint32_t t = static_cast<uint32_t>(nowUs);
  return t == 0 ? 1 : t;
}

}  // namespace

CZTStreamProtocol::CZTStreamProtocol(Output& output, const Options& options)
    : m_output(output),
      m_options(options),
      m_sendBuffer(options.sendBufferBytes),
      m_mss(std::max(options.mss, kMinMss)),
      m_peerAckDelayUs(kLegacyPeerAckDelayUs),
      m_rtoUs(kInitialRtoUs),
      m_receiveBuffer(options.receiveBufferBytes) {
  while (m_windowShift < kStreamMaxWindowShift && (options.receiveBufferBytes >> m_windowShift) > 0xFFFF)
    ++m_windowShift;
  m_seed = options.seed != 0 ? options.seed : (static_cast<uint64_t>(std::random_device()()) << 32) ^
                                                  std::random_device()();
  m_cwnd = static_cast<uint64_t>(kInitialWindowSegments) * m_mss;
  m_ssthresh = kMaxCongestionWindowBytes;
}

// ---- opening and closing ----

void CZTStreamProtocol::Connect(uint64_t nowUs) {
  if (m_state != State::Idle) return;
  m_active = true;
  do {
    m_conversation = static_cast<uint32_t>(SplitMix(&m_seed));
  } while (m_conversation == 0 || m_conversation == kStreamResetConversation);
  m_iss = static_cast<uint32_t>(SplitMix(&m_seed));
  m_state = State::SynSent;
  SendControl(kStreamFlagSyn, 0, true, nowUs);
  m_sndNxt = m_sndMax = 1;
  ArmRetransmitTimer(nowUs);
}

void CZTStreamProtocol::Listen() {
  if (m_state != State::Idle) return;
  m_iss = static_cast<uint32_t>(SplitMix(&m_seed));
  m_state = State::Listening;
}

void CZTStreamProtocol::Close(uint64_t nowUs) {
  switch (m_state) {
    case State::Idle:
    case State::Listening:
      SetClosed(CloseReason::Aborted);
      return;
    case State::SynSent:
    case State::SynReceived:
      // The queued bytes and the end go out once the stream opens.
      m_finQueued = true;
      m_finPosition = SendDataEnd();
      return;
    case State::Established:
      m_finQueued = true;
      m_finPosition = SendDataEnd();
      m_state = State::Closing;
      TrySend(nowUs);
      return;
    case State::Closing:
    case State::Closed:
      return;
  }
}

void CZTStreamProtocol::Abort(uint64_t, bool sendReset) {
  if (m_state == State::Closed) return;
  if (sendReset && m_state != State::Idle && m_state != State::Listening) SendReset();
  SetClosed(CloseReason::Aborted);
}

void CZTStreamProtocol::SetMaxResends(uint32_t maxResends) { m_options.maxResends = maxResends; }

void CZTStreamProtocol::SetClosed(CloseReason reason) {
  if (m_state == State::Closed) return;
  m_state = State::Closed;
  m_closeReason = reason;
  m_retransmitDue = 0;
  m_delayedAckDue = 0;
  m_probeDue = 0;
  m_reorderDue = 0;
  m_outageProbeDue = 0;
  m_windowUpdateDue = false;
  m_sacked.clear();
  m_resentAt.clear();
  m_sendBuffer.Clear();
  m_outOfOrder = OutOfOrder();
  m_output.OnClosed(reason);
}

void CZTStreamProtocol::CheckFinished() {
  if (m_state == State::Closing && m_finAcked && m_peerFinished) {
    m_closedCleanly = true;
    SetClosed(CloseReason::Normal);
  }
}

// ---- sending ----

bool CZTStreamProtocol::CanSend() const {
  return m_state != State::Closing && m_state != State::Closed && !m_finQueued;
}

size_t CZTStreamProtocol::SendSpace() const { return CanSend() ? m_sendBuffer.space() : 0; }

bool CZTStreamProtocol::Send(const uint8_t* data, size_t length) {
  if (!CanSend()) return false;
  return m_sendBuffer.Append(data, length);
}

void CZTStreamProtocol::Flush(uint64_t nowUs) {
  TrySend(nowUs);
  if (m_windowUpdateDue && HasPeer() && m_state != State::Closed) SendAck(nowUs);
}

bool CZTStreamProtocol::HasPeer() const {
  return m_state == State::SynReceived || m_state == State::Established || m_state == State::Closing ||
         (m_state == State::Closed && m_rcvNxt != 0);
}

uint16_t CZTStreamProtocol::AnnouncedWindow() const {
  return static_cast<uint16_t>(std::min<size_t>(ReceiveSpace() >> m_windowShift, 0xFFFF));
}

void CZTStreamProtocol::FillHeader(ZTStreamSegment* s, uint8_t flags, uint64_t sequence, uint64_t nowUs) {
  s->conversation = m_conversation;
  s->sequence = m_iss + static_cast<uint32_t>(sequence);
  if (HasPeer()) {
    flags |= kStreamFlagAck;
    s->acknowledgement = m_irs + static_cast<uint32_t>(m_rcvNxt);
  }
  s->flags = flags;
  s->windowShift = m_windowShift;
  s->window = AnnouncedWindow();
  s->timestamp = ClockStamp(nowUs);
  s->timestampEcho = m_tsRecent;
}

void CZTStreamProtocol::Emit(const ZTStreamSegment& s, size_t dataLength, uint64_t sequence) {
  EncodeStreamSegment(s, &m_scratch);
  if (dataLength != 0) {
    const size_t header = m_scratch.size();
    m_scratch.resize(header + dataLength);
    m_sendBuffer.CopyOut(static_cast<size_t>(sequence - 1 - m_sendAcked), m_scratch.data() + header, dataLength);
    m_counters.dataBytesOut += dataLength;
  }
  if (s.Has(kStreamFlagAck)) {
    m_lastAckSent = m_rcvNxt;
    m_segmentsSinceAck = 0;
    m_delayedAckDue = 0;
    m_windowUpdateDue = false;
    m_announcedEdge = m_rcvNxt + (static_cast<uint64_t>(s.window) << m_windowShift);
  }
  ++m_counters.segmentsOut;
  m_output.OnSegment(m_scratch.data(), m_scratch.size());
}

void CZTStreamProtocol::SendControl(uint8_t flags, uint64_t sequence, bool withMss, uint64_t nowUs) {
  ZTStreamSegment s;
  FillHeader(&s, flags, sequence, nowUs);
  if (withMss) s.mss = m_mss;
  if (withMss && m_options.selectiveAcks) {
    s.hasFeatures = true;
    s.features = kStreamFeatureSack;
    s.ackDelayMs = static_cast<uint8_t>((kDelayedAckUs + 999) / 1000);
  }
  if (!(flags & kStreamFlagSyn)) FillSackBlocks(&s);
  Emit(s, 0, sequence);
}

void CZTStreamProtocol::SendData(uint64_t sequence, size_t length, bool fin, uint64_t nowUs) {
  ZTStreamSegment s;
  FillHeader(&s, fin ? kStreamFlagFin : 0, sequence, nowUs);
  Emit(s, length, sequence);
}

void CZTStreamProtocol::SendAck(uint64_t nowUs) { SendControl(0, m_sndNxt, false, nowUs); }

void CZTStreamProtocol::SendReset() {
  ++m_counters.resetsSent;
  ++m_counters.segmentsOut;
  m_output.OnSegment(kStreamResetPacket, kStreamResetPacketBytes);
}

void CZTStreamProtocol::TrySend(uint64_t nowUs) {
  if (m_state != State::Established && m_state != State::Closing) return;
  if (m_sackEnabled) {
    TrySendSack(nowUs);
    return;
  }
  for (;;) {
    const uint64_t dataEnd = SendDataEnd();
    const bool finPending = m_finQueued && m_sndNxt <= m_finPosition;
    const uint64_t unsent = m_sndNxt < dataEnd ? dataEnd - m_sndNxt : 0;
    if (unsent == 0 && !finPending) break;
    const uint64_t window = std::min(m_cwnd + static_cast<uint64_t>(m_limitedTransmit) * m_mss, m_peerWindow);
    const uint64_t flight = FlightBytes();
    const uint64_t usable = window > flight ? window - flight : 0;
    const size_t length = static_cast<size_t>(std::min<uint64_t>({unsent, m_mss, usable}));
    if (unsent > 0 && length == 0) break;
    // No small segment while a full one could follow once the window opens.
    if (length < unsent && length < m_mss && flight > 0) break;
    const bool fin = finPending && m_sndNxt + length == m_finPosition;
    if (length == 0 && !fin) break;
    SendData(m_sndNxt, length, fin, nowUs);
    m_sndNxt += length + (fin ? 1 : 0);
    m_sndMax = std::max(m_sndMax, m_sndNxt);
    if (m_retransmitDue == 0) ArmRetransmitTimer(nowUs);
  }
  // Data waits behind a closed window with nothing in flight: the timer probes.
  if (m_retransmitDue == 0 && m_sndNxt < SendDataEnd() && FlightBytes() == 0) ArmRetransmitTimer(nowUs);
}

void CZTStreamProtocol::Retransmit(uint64_t nowUs) {
  if (m_sndUna == 0) {
    SendControl(kStreamFlagSyn, 0, true, nowUs);  // SYN, or SYN|ACK on the waiting side
    return;
  }
  const uint64_t dataEnd = SendDataEnd();
  const size_t length = m_sndUna < dataEnd ? static_cast<size_t>(std::min<uint64_t>(dataEnd - m_sndUna, m_mss)) : 0;
  const bool fin = m_finQueued && m_sndUna + length == m_finPosition;
  if (length == 0 && !fin) return;
  SendData(m_sndUna, length, fin, nowUs);
}

uint32_t CZTStreamProtocol::BackedOffRto() const {
  const uint32_t cap = std::max(m_rtoUs, kMaxBackedOffRtoUs);
  uint32_t rto = m_rtoUs;
  for (uint32_t i = 0; i < m_backoff && rto < cap; ++i) rto *= 2;
  return std::min(rto, cap);
}

void CZTStreamProtocol::ArmRetransmitTimer(uint64_t nowUs) { m_retransmitDue = nowUs + BackedOffRto(); }

void CZTStreamProtocol::OnRetransmitTimeout(uint64_t nowUs) {
  m_retransmitDue = 0;
  if (m_resends >= m_options.maxResends) {
    ++m_counters.timeouts;
    SendReset();
    SetClosed(CloseReason::TimedOut);
    return;
  }
  ++m_resends;
  ++m_backoff;
  ++m_silentTimeouts;
  ++m_counters.resends;
  ++m_counters.retransmitTimeouts;
  m_probeDue = 0;
  m_reorderDue = 0;
  switch (m_state) {
    case State::SynSent:
    case State::SynReceived:
      Retransmit(nowUs);
      ArmRetransmitTimer(nowUs);
      return;
    case State::Established:
    case State::Closing:
      break;
    default:
      return;
  }
  const uint64_t flight = FlightBytes();
  if (m_cwndBeforeTimeout == 0) m_cwndBeforeTimeout = m_cwnd;
  if (m_sackEnabled && m_peerWindow != 0) {
    // Everything sent so far and not held by the peer is lost; only that is sent again.
    m_ssthresh = std::max<uint64_t>(flight * kDecreasePercent / 100, 2ull * m_mss);
    m_cwnd = m_mss;
    m_avoidanceBytes = 0;
    m_forcedLostEdge = m_sndMax;
    m_highRetransmit = m_sndUna;
    m_inRecovery = true;
    m_recoveryCut = true;
    m_recoverPosition = m_sndMax;
    UpdateLostEdge();
    TrySendSack(nowUs);
    if (m_sndUna < m_sndMax || m_sndNxt < SendDataEnd()) ArmRetransmitTimer(nowUs);
    if (BackedOffRto() > kOutageProbeUs) m_outageProbeDue = nowUs + kOutageProbeUs;
    return;
  }
  m_sndNxt = m_sndUna;
  if (m_peerWindow == 0) {
    // Window probe: one byte beyond the closed window; the answer tells whether it reopened.
    if (m_sndNxt < SendDataEnd()) {
      const bool fin = m_finQueued && m_sndNxt + 1 == m_finPosition;
      SendData(m_sndNxt, 1, fin, nowUs);
      m_sndNxt += fin ? 2 : 1;
    } else {
      Retransmit(nowUs);  // only the FIN is outstanding
      if (m_finQueued) m_sndNxt = m_finPosition + 1;
    }
    m_sndMax = std::max(m_sndMax, m_sndNxt);
    ArmRetransmitTimer(nowUs);
    return;
  }
  m_ssthresh = std::max<uint64_t>(flight * kDecreasePercent / 100, 2ull * m_mss);
  m_cwnd = m_mss;
  m_avoidanceBytes = 0;
  m_inRecovery = false;
  m_duplicateAcks = 0;
  m_limitedTransmit = 0;
  m_recoverPosition = m_sndMax;
  TrySend(nowUs);
  if (m_retransmitDue == 0) ArmRetransmitTimer(nowUs);
  if (BackedOffRto() > kOutageProbeUs) m_outageProbeDue = nowUs + kOutageProbeUs;
}

uint32_t CZTStreamProtocol::TakeRttSample(uint32_t echo, uint64_t nowUs) {
  if (echo == 0) return 0;
  const uint32_t sample = ClockStamp(nowUs) - echo;
  if (sample > kMaxRttSampleUs) return 0;
  if (!m_haveRtt) {
    m_srttUs = sample;
    m_rttVarUs = sample / 2.0;
    m_haveRtt = true;
  } else {
    m_rttVarUs = 0.75 * m_rttVarUs + 0.25 * std::fabs(m_srttUs - sample);
    m_srttUs = 0.875 * m_srttUs + 0.125 * sample;
  }
  if (m_minRttUs == 0 || sample <= m_minRttUs || nowUs - m_minRttStampUs > kMinRttWindowUs) {
    m_minRttUs = std::max<uint32_t>(sample, 1);
    m_minRttStampUs = nowUs;
  }
  // The peer may hold its acknowledgement back: the time-out covers that too.
  const double rto = m_srttUs + std::max<double>(kRttGranularityUs, 4 * m_rttVarUs) + PeerAckDelayUs();
  m_rtoUs = static_cast<uint32_t>(std::clamp(rto, static_cast<double>(kMinRtoUs), static_cast<double>(kMaxRtoUs)));
  return std::max<uint32_t>(sample, 1);
}

// ---- the clock ----

uint64_t CZTStreamProtocol::NextClockUs() const {
  uint64_t next = UINT64_MAX;
  for (uint64_t due : {m_retransmitDue, m_delayedAckDue, m_probeDue, m_reorderDue, m_outageProbeDue}) {
    if (due != 0) next = std::min(next, due);
  }
  return next;
}

void CZTStreamProtocol::HandleClock(uint64_t nowUs) {
  if (m_state == State::Closed || m_state == State::Idle) return;
  if (m_delayedAckDue != 0 && nowUs >= m_delayedAckDue) SendAck(nowUs);
  if (m_retransmitDue != 0 && nowUs >= m_retransmitDue) {
    OnRetransmitTimeout(nowUs);
    return;
  }
  if (m_reorderDue != 0 && nowUs >= m_reorderDue) OnReorderTimeout(nowUs);
  if (m_probeDue != 0 && nowUs >= m_probeDue) OnTailProbe(nowUs);
  if (m_outageProbeDue != 0 && nowUs >= m_outageProbeDue) OnOutageProbe(nowUs);
}

// ---- receiving ----

uint64_t CZTStreamProtocol::UnwrapSend(uint32_t wire) const {
  const uint32_t relative = wire - m_iss;
  const int32_t diff = static_cast<int32_t>(relative - static_cast<uint32_t>(m_sndUna));
  const int64_t position = static_cast<int64_t>(m_sndUna) + diff;
  return position < 0 ? 0 : static_cast<uint64_t>(position);
}

uint64_t CZTStreamProtocol::UnwrapReceive(uint32_t wire, bool* valid) const {
  const uint32_t relative = wire - m_irs;
  const int32_t diff = static_cast<int32_t>(relative - static_cast<uint32_t>(m_rcvNxt));
  const int64_t position = static_cast<int64_t>(m_rcvNxt) + diff;
  *valid = position >= 0;
  return position < 0 ? 0 : static_cast<uint64_t>(position);
}

void CZTStreamProtocol::AdoptPeerSyn(const ZTStreamSegment& s) {
  m_irs = s.sequence;
  m_rcvNxt = 1;
  m_tsRecent = s.timestamp;
  if (s.mss != 0) m_mss = std::clamp<uint16_t>(s.mss, kMinMss, m_mss);
  m_peerSack = s.hasFeatures && (s.features & kStreamFeatureSack);
  m_sackEnabled = m_peerSack && m_options.selectiveAcks;
  m_peerAckDelayUs = s.hasFeatures ? static_cast<uint32_t>(s.ackDelayMs) * 1000 : kLegacyPeerAckDelayUs;
  m_ackEverySegments = s.hasFeatures ? kFeaturedAckEverySegments : kAckEverySegments;
  m_cwnd = static_cast<uint64_t>(kInitialWindowSegments) * m_mss;
  m_peerWindow = s.WindowBytes();
  m_windowUpdateSeq = 0;
  m_windowUpdateAck = 0;
}

void CZTStreamProtocol::HandleSegment(const uint8_t* data, size_t length, uint64_t nowUs) {
  ++m_counters.segmentsIn;
  ZTStreamSegment s;
  if (ParseStreamSegment(data, length, &s) != ZTSegmentError::None) {
    ++m_counters.malformed;
    return;
  }
  if (m_state == State::Idle) {
    ++m_counters.unexpected;
    return;
  }
  if (m_state == State::Closed) {
    HandleClosed(s, nowUs);
    return;
  }
  if (s.Has(kStreamFlagRst)) {
    if (m_state == State::Listening || s.conversation == m_conversation ||
        s.conversation == kStreamResetConversation) {
      ++m_counters.resetsReceived;
      SetClosed(CloseReason::Reset);
    } else {
      ++m_counters.wrongConversation;
    }
    return;
  }
  if (m_state == State::Listening) {
    HandleListening(s, nowUs);
    return;
  }
  if (s.conversation != m_conversation) {
    ++m_counters.wrongConversation;
    return;
  }
  if (m_state == State::SynSent) {
    HandleSynSent(s, nowUs);
    return;
  }
  bool valid = false;
  const uint64_t position = UnwrapReceive(s.sequence, &valid);
  if (s.Has(kStreamFlagSyn)) {
    // A repeated SYN|ACK means our ACK was lost; a repeated SYN, that our SYN|ACK was.
    const bool repeat = valid && position == 0;
    if (repeat && s.Has(kStreamFlagAck) && m_active) {
      ++m_counters.duplicateSegments;
      SendAck(nowUs);
    } else if (repeat && !s.Has(kStreamFlagAck) && !m_active) {
      ++m_counters.duplicateSegments;
      if (m_state == State::SynReceived) Retransmit(nowUs);
    } else {
      ++m_counters.unexpected;
    }
    return;
  }
  if (!s.Has(kStreamFlagAck)) {
    ++m_counters.unexpected;
    return;
  }
  if (m_state == State::SynReceived) {
    const uint64_t ack = UnwrapSend(s.acknowledgement);
    if (ack < 1 || ack > m_sndMax) {
      ++m_counters.badAcknowledgement;
      return;
    }
    m_state = m_finQueued ? State::Closing : State::Established;
    m_output.OnOpened();
  }
  const bool afterSilence = m_silentTimeouts >= kSilentTimeoutsOfAnOutage;
  if (!HandleAcknowledgement(s, nowUs)) return;
  m_silentTimeouts = 0;
  const bool afterQuiet = m_lastHeardUs != 0 && nowUs - m_lastHeardUs > kAckAtOnceAfterQuietUs;
  m_lastHeardUs = nowUs;
  HandleData(s, nowUs, afterQuiet);
  if (m_state == State::Closed) return;
  // No half-open streams: a peer that has finished is answered with our own end.
  if (m_peerFinished && m_state == State::Established) Close(nowUs);
  CheckFinished();
  // The peer is heard again after an outage, and what it acknowledged did not end the back-off:
  // the next resend would wait for the backed-off timer or the next outage probe.
  if (afterSilence && m_backoff != 0 && (m_state == State::Established || m_state == State::Closing)) {
    ++m_counters.pathReturns;
    ResumeAtOnce(nowUs);
  }
  TrySend(nowUs);
}

void CZTStreamProtocol::HandleListening(const ZTStreamSegment& s, uint64_t nowUs) {
  if (!s.Has(kStreamFlagSyn) || s.Has(kStreamFlagAck)) {
    ++m_counters.unexpected;
    SendReset();
    SetClosed(CloseReason::Refused);
    return;
  }
  if (s.conversation == 0 || s.conversation == kStreamResetConversation) {
    ++m_counters.malformed;
    return;
  }
  m_conversation = s.conversation;
  AdoptPeerSyn(s);
  m_state = State::SynReceived;
  SendControl(kStreamFlagSyn, 0, true, nowUs);
  m_sndNxt = m_sndMax = 1;
  ArmRetransmitTimer(nowUs);
}

void CZTStreamProtocol::HandleSynSent(const ZTStreamSegment& s, uint64_t nowUs) {
  if (!s.Has(kStreamFlagSyn) || !s.Has(kStreamFlagAck)) {
    ++m_counters.unexpected;
    return;
  }
  if (s.acknowledgement - m_iss != 1) {
    ++m_counters.badAcknowledgement;
    return;
  }
  AdoptPeerSyn(s);
  m_sndUna = 1;
  m_resends = 0;
  m_backoff = 0;
  m_silentTimeouts = 0;
  m_retransmitDue = 0;
  TakeRttSample(s.timestampEcho, nowUs);
  m_state = m_finQueued ? State::Closing : State::Established;
  m_output.OnOpened();
  if (m_state == State::Closed) return;
  TrySend(nowUs);
  if (m_lastAckSent != m_rcvNxt) SendAck(nowUs);
}

void CZTStreamProtocol::HandleClosed(const ZTStreamSegment& s, uint64_t nowUs) {
  if (s.Has(kStreamFlagRst)) return;  // a reset is never answered
  if (m_closedCleanly && s.conversation == m_conversation && s.Has(kStreamFlagFin)) {
    ++m_counters.duplicateSegments;
    SendAck(nowUs);
    return;
  }
  ++m_counters.unexpected;
  SendReset();
}

bool CZTStreamProtocol::HandleAcknowledgement(const ZTStreamSegment& s, uint64_t nowUs) {
  const uint64_t ack = UnwrapSend(s.acknowledgement);
  if (ack > m_sndMax) {
    ++m_counters.badAcknowledgement;
    return false;
  }
  bool valid = false;
  const uint64_t position = UnwrapReceive(s.sequence, &valid);
  if (valid && (position > m_windowUpdateSeq || (position == m_windowUpdateSeq && ack >= m_windowUpdateAck))) {
    m_peerWindow = s.WindowBytes();
    m_windowUpdateSeq = position;
    m_windowUpdateAck = ack;
  }
  if (m_sackEnabled) {
    HandleSackAcknowledgement(s, ack, nowUs);
    return true;
  }
  if (ack > m_sndUna) {
    const uint64_t acked = ack - m_sndUna;
    const uint32_t sample = TakeRttSample(s.timestampEcho, nowUs);
    m_outageProbeDue = 0;
    if (m_cwndBeforeTimeout != 0 && sample != 0 && sample <= 2 * m_minRttUs + kRttGranularityUs) {
      // The path answers at its old pace again: what timed out was an outage, not a queue.
      m_cwnd = std::max(m_cwnd, std::min(m_cwndBeforeTimeout, PathWindowCap()));
      m_ssthresh = std::max(m_ssthresh, m_cwnd);
      m_cwndBeforeTimeout = 0;
    }
    const uint64_t dataAckedTo = std::min(ack, SendDataEnd());
    if (dataAckedTo > 1 + m_sendAcked) {
      const uint64_t n = dataAckedTo - 1 - m_sendAcked;
      m_sendBuffer.Consume(static_cast<size_t>(n));
      m_sendAcked += n;
    }
    if (m_finQueued && ack > m_finPosition) m_finAcked = true;
    m_sndUna = ack;
    if (m_sndNxt < ack) m_sndNxt = ack;
    m_resends = 0;
    m_backoff = 0;
    m_limitedTransmit = 0;
    if (m_inRecovery) {
      if (ack >= m_recoverPosition) {
        m_inRecovery = false;
        m_cwnd = m_ssthresh;
        m_duplicateAcks = 0;
      } else {
        // Partial acknowledgement: the next hole is lost too.
        Retransmit(nowUs);
        ++m_counters.resends;
        m_cwnd = (m_cwnd > acked ? m_cwnd - acked : 0) + m_mss;
      }
    } else {
      m_duplicateAcks = 0;
      if (m_cwnd < m_ssthresh) {
        m_cwnd += std::min<uint64_t>(acked, static_cast<uint64_t>(kFeaturedAckEverySegments) * m_mss);
      } else {
        m_avoidanceBytes += acked;
        if (m_avoidanceBytes >= m_cwnd) {
          m_avoidanceBytes -= m_cwnd;
          m_cwnd += m_mss;
        }
      }
      m_cwnd = std::min(m_cwnd, kMaxCongestionWindowBytes);
    }
    if (m_sndUna < m_sndMax) {
      ArmRetransmitTimer(nowUs);
    } else {
      m_retransmitDue = 0;
    }
    return true;
  }
  const bool duplicate = ack == m_sndUna && m_sndUna < m_sndMax && s.dataLength == 0 &&
                         !s.Has(kStreamFlagFin) && !s.Has(kStreamFlagSyn);
  if (!duplicate) return true;
  if (m_peerWindow == 0) m_resends = 0;  // answer to a window probe: the peer is alive
  ++m_duplicateAcks;
  // With few segments in flight and nothing new to send, three duplicates may never come.
  const uint64_t flightSegments = (FlightBytes() + m_mss - 1) / m_mss;
  uint32_t threshold = kDuplicateAckThreshold;
  if (flightSegments <= kDuplicateAckThreshold && m_sndNxt >= SendDataEnd())
    threshold = static_cast<uint32_t>(std::max<uint64_t>(1, flightSegments - 1));
  if (!m_inRecovery && m_duplicateAcks == threshold && ack > m_recoverPosition) {
    const uint64_t flight = FlightBytes();
    m_ssthresh = std::max<uint64_t>(flight * kDecreasePercent / 100, 2ull * m_mss);
    m_recoverPosition = m_sndMax;
    Retransmit(nowUs);
    ++m_counters.fastResends;
    ++m_counters.resends;
    m_cwnd = m_ssthresh + static_cast<uint64_t>(threshold) * m_mss;
    m_inRecovery = true;
  } else if (m_inRecovery && m_duplicateAcks > threshold &&
             static_cast<uint64_t>(m_duplicateAcks - threshold) * m_mss <= FlightBytes()) {
    m_cwnd = std::min(m_cwnd + m_mss, kMaxCongestionWindowBytes);
  } else if (!m_inRecovery && m_duplicateAcks < threshold) {
    // Limited transmit: a new segment for each of the first duplicates keeps acknowledgements
    // coming, so that a loss in a small window is still found by duplicates.
    m_limitedTransmit = m_duplicateAcks;
  } else if (m_duplicateAcks > threshold) {
    ++m_counters.ignoredDuplicateAcks;
  }
  return true;
}

void CZTStreamProtocol::HandleData(const ZTStreamSegment& s, uint64_t nowUs, bool afterQuiet) {
  bool valid = false;
  const uint64_t start = UnwrapReceive(s.sequence, &valid);
  if (valid && start <= m_lastAckSent && static_cast<int32_t>(s.timestamp - m_tsRecent) >= 0)
    m_tsRecent = s.timestamp;
  bool fin = s.Has(kStreamFlagFin);
  size_t length = s.dataLength;
  if (length == 0 && !fin) return;
  if (!valid) {
    ++m_counters.outOfWindow;
    return;
  }
  uint64_t end = start + length;
  if (end + (fin ? 1 : 0) <= m_rcvNxt) {
    ++m_counters.duplicateSegments;
    SendAck(nowUs);
    return;
  }
  if (m_peerFinished) {
    ++m_counters.unexpected;  // data after the peer's end
    return;
  }
  const uint64_t rightEdge = m_rcvNxt + ReceiveSpace();
  if (start > rightEdge || (start == rightEdge && length > 0)) {
    ++m_counters.outOfWindow;
    if (start == m_rcvNxt) SendAck(nowUs);  // answer to a window probe
    return;
  }
  if (end > rightEdge) {
    length -= static_cast<size_t>(end - rightEdge);
    end = rightEdge;
    fin = false;
  }
  if (start > m_rcvNxt) {
    // A peer that takes selective acknowledgements learns of a hole from the first segment
    // beyond it and of every change of the holes at once; segments that only carry on after the
    // highest data held are acknowledged as in-order ones are, since each acknowledgement
    // reports all the blocks anyway. Answering every one of them doubled the packets through the
    // tunnel for as long as a hole was open, which at 1% loss is most of the time. A peer
    // without them counts duplicate acknowledgements and gets one for every segment.
    const bool carriesOn = m_sackEnabled && !m_outOfOrder.pieces.empty() && start == HighestHeld();
    // The block that grew since the last acknowledgement is reported first only until another
    // one grows: its last extent goes out now, before the new block takes its place.
    if (m_sackEnabled && !carriesOn && m_segmentsSinceAck > 0 && !m_outOfOrder.pieces.empty()) SendAck(nowUs);
    StoreOutOfOrder(start, s.data, length);
    m_lastStoredPiece = start;
    if (fin) {
      m_outOfOrder.hasFin = true;
      m_outOfOrder.finPosition = end;
    }
    if (!carriesOn || fin || ++m_segmentsSinceAck >= m_ackEverySegments) {
      SendAck(nowUs);
    } else if (m_delayedAckDue == 0) {
      m_delayedAckDue = nowUs + kDelayedAckUs;
    }
    return;
  }
  const bool hadHoles = !m_outOfOrder.pieces.empty() || m_outOfOrder.hasFin;
  const size_t skip = static_cast<size_t>(m_rcvNxt - start);
  const size_t fresh = skip < length ? length - skip : 0;
  if (fresh > 0) {
    m_receiveBuffer.Append(s.data + skip, fresh);
    m_rcvNxt += fresh;
    m_counters.dataBytesIn += fresh;
  }
  if (fin && end == m_rcvNxt) {
    m_rcvNxt += 1;
    m_peerFinished = true;
  }
  const uint64_t before = m_rcvNxt;
  DeliverOutOfOrder();
  const bool readable = fresh > 0 || m_rcvNxt != before;
  if (hadHoles || m_peerFinished || afterQuiet || ++m_segmentsSinceAck >= m_ackEverySegments) {
    SendAck(nowUs);
  } else if (m_delayedAckDue == 0) {
    m_delayedAckDue = nowUs + kDelayedAckUs;
  }
  if (readable) m_output.OnReadable();
  if (m_peerFinished) m_output.OnPeerFinished();
}

void CZTStreamProtocol::StoreOutOfOrder(uint64_t start, const uint8_t* data, size_t length) {
  auto& pieces = m_outOfOrder.pieces;
  const uint64_t end = start + length;
  uint64_t at = start;
  bool stored = false;
  while (at < end) {
    auto next = pieces.upper_bound(at);
    if (next != pieces.begin()) {
      auto prev = std::prev(next);
      const uint64_t prevEnd = prev->first + prev->second.size();
      if (prevEnd > at) {
        at = prevEnd;
        continue;
      }
    }
    const uint64_t chunkEnd = (next != pieces.end() && next->first < end) ? next->first : end;
    if (chunkEnd > at) {
      if (pieces.size() >= kMaxOutOfOrderPieces) {
        ++m_counters.outOfOrderDropped;
        return;
      }
      const uint8_t* from = data + (at - start);
      pieces.emplace(at, std::vector<uint8_t>(from, from + (chunkEnd - at)));
      m_outOfOrder.bytes += static_cast<size_t>(chunkEnd - at);
      stored = true;
    }
    at = chunkEnd;
  }
  if (!stored && length > 0) ++m_counters.duplicateSegments;
}

void CZTStreamProtocol::DeliverOutOfOrder() {
  auto& pieces = m_outOfOrder.pieces;
  while (!pieces.empty() && pieces.begin()->first <= m_rcvNxt) {
    auto it = pieces.begin();
    const uint64_t pieceEnd = it->first + it->second.size();
    if (pieceEnd > m_rcvNxt) {
      const size_t skip = static_cast<size_t>(m_rcvNxt - it->first);
      const size_t n = it->second.size() - skip;
      if (!m_receiveBuffer.Append(it->second.data() + skip, n)) break;
      m_rcvNxt += n;
      m_counters.dataBytesIn += n;
    }
    m_outOfOrder.bytes -= it->second.size();
    pieces.erase(it);
  }
  if (m_outOfOrder.hasFin && m_outOfOrder.finPosition == m_rcvNxt) {
    m_rcvNxt += 1;
    m_peerFinished = true;
    m_outOfOrder.hasFin = false;
  }
}

size_t CZTStreamProtocol::Receive(uint8_t* out, size_t length, bool peek) {
  const size_t n = std::min(length, m_receiveBuffer.size());
  if (n == 0) return 0;
  m_receiveBuffer.CopyOut(0, out, n);
  if (peek) return n;
  m_receiveBuffer.Consume(n);
  if (HasPeer() && m_state != State::Closed && !m_peerFinished) {
    const uint64_t edge = m_rcvNxt + (static_cast<uint64_t>(AnnouncedWindow()) << m_windowShift);
    // An eighth of the buffer (at least two segments): a reader that keeps up would otherwise
    // answer every other segment with an update the sender does not need.
    const uint64_t threshold = std::min<uint64_t>(m_receiveBuffer.limit() / 2,
                                                  std::max<uint64_t>(2ull * m_mss, m_receiveBuffer.limit() / 8));
    if (edge > m_announcedEdge && edge - m_announcedEdge >= threshold) m_windowUpdateDue = true;
  }
  return n;
}

// ---- selective acknowledgement ----

void CZTStreamProtocol::FillSackBlocks(ZTStreamSegment* s) const {
  if (!m_sackEnabled || m_outOfOrder.pieces.empty()) return;
  // The pieces merged into runs of held data.
  std::vector<std::pair<uint64_t, uint64_t>> runs;
  for (const auto& [start, bytes] : m_outOfOrder.pieces) {
    const uint64_t end = start + bytes.size();
    if (!runs.empty() && runs.back().second == start) {
      runs.back().second = end;
    } else {
      runs.emplace_back(start, end);
    }
  }
  // First the run that grew last (it tells the sender the newest news), then the lowest ones,
  // which border the holes it has to fill first.
  size_t newest = runs.size();
  for (size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].first <= m_lastStoredPiece && m_lastStoredPiece < runs[i].second) newest = i;
  }
  auto add = [&](const std::pair<uint64_t, uint64_t>& run) {
    ZTSackBlock& block = s->sack[s->sackCount++];
    block.left = m_irs + static_cast<uint32_t>(run.first);
    block.right = m_irs + static_cast<uint32_t>(run.second);
  };
  if (newest < runs.size()) add(runs[newest]);
  for (size_t i = 0; i < runs.size() && s->sackCount < kStreamMaxSackBlocks; ++i) {
    if (i != newest) add(runs[i]);
  }
}

void CZTStreamProtocol::RecordSackBlocks(const ZTStreamSegment& s, uint64_t* newlySacked) {
  const uint64_t before = m_sackedBytes;
  for (size_t i = 0; i < s.sackCount; ++i) {
    uint64_t left = std::max(UnwrapSend(s.sack[i].left), m_sndUna);
    uint64_t right = UnwrapSend(s.sack[i].right);
    if (right > m_sndMax || right <= left) continue;  // nothing this side sent, or nothing at all
    auto it = m_sacked.upper_bound(left);
    if (it != m_sacked.begin() && std::prev(it)->second >= left) --it;
    while (it != m_sacked.end() && it->first <= right) {
      left = std::min(left, it->first);
      right = std::max(right, it->second);
      m_sackedBytes -= it->second - it->first;
      it = m_sacked.erase(it);
    }
    m_sacked.emplace(left, right);
    m_sackedBytes += right - left;
  }
  *newlySacked = m_sackedBytes > before ? m_sackedBytes - before : 0;
}

uint64_t CZTStreamProtocol::SackedWithin(uint64_t begin, uint64_t end) const {
  uint64_t bytes = 0;
  auto it = m_sacked.upper_bound(begin);
  if (it != m_sacked.begin()) --it;
  for (; it != m_sacked.end() && it->first < end; ++it) {
    const uint64_t from = std::max(begin, it->first), to = std::min(end, it->second);
    if (to > from) bytes += to - from;
  }
  return bytes;
}

void CZTStreamProtocol::UpdateLostEdge() {
  // A hole with three segments' worth of held data above it is lost, not late.
  uint64_t edge = std::min(m_forcedLostEdge, m_sndMax);
  uint64_t above = 0;
  for (auto it = m_sacked.rbegin(); it != m_sacked.rend(); ++it) {
    above += it->second - it->first;
    if (above >= static_cast<uint64_t>(kDuplicateAckThreshold) * m_mss) {
      edge = std::max(edge, it->first);
      break;
    }
  }
  m_lostEdge = std::max(edge, m_sndUna);
}

uint64_t CZTStreamProtocol::Pipe() const {
  // In flight: sent, not acknowledged, not held by the peer, and not given up as lost (unless
  // it was sent again).
  const uint64_t from = std::max(m_sndUna, m_highRetransmit);
  uint64_t lostUnsent = 0;
  if (m_lostEdge > from) lostUnsent = (m_lostEdge - from) - SackedWithin(from, m_lostEdge);
  const uint64_t out = FlightBytes();
  const uint64_t gone = m_sackedBytes + lostUnsent;
  return out > gone ? out - gone : 0;
}

bool CZTStreamProtocol::NextLostPiece(uint64_t* start, size_t* length, bool* fin) const {
  uint64_t at = m_resendOldestHole ? m_sndUna : std::max(m_sndUna, m_highRetransmit);
  const uint64_t dataEnd = SendDataEnd();
  while (at < m_lostEdge) {
    auto next = m_sacked.upper_bound(at);
    if (next != m_sacked.begin() && std::prev(next)->second > at) {
      at = std::prev(next)->second;
      continue;
    }
    const uint64_t holeEnd = next != m_sacked.end() ? std::min(next->first, m_lostEdge) : m_lostEdge;
    if (m_finQueued && at == m_finPosition) {
      *start = at;
      *length = 0;
      *fin = true;
      return true;
    }
    if (at >= dataEnd) return false;
    const uint64_t end = std::min({holeEnd, dataEnd, at + m_mss});
    *start = at;
    *length = static_cast<size_t>(end - at);
    *fin = m_finQueued && end == m_finPosition && m_finPosition < holeEnd;
    return true;
  }
  return false;
}

uint64_t CZTStreamProtocol::LostBytes() const {
  if (m_lostEdge <= m_sndUna) return 0;
  return (m_lostEdge - m_sndUna) - SackedWithin(m_sndUna, m_lostEdge);
}

bool CZTStreamProtocol::LossLooksLikeCongestion() const {
  // Holes over an eighth of what is in flight: a queue overflowed and dropped a run of segments.
  if (LostBytes() * kCongestionLossShare > FlightBytes()) return true;
  // A round trip well beyond what the path window lets stand in queues: the path got slower.
  if (!m_haveRtt || m_minRttUs == 0) return true;
  const double allowed = static_cast<double>(m_minRttUs * kPathWindowRtts + kQueueSlackUs);
  return m_srttUs > kCongestionRttFactor * allowed;
}

void CZTStreamProtocol::EnterRecovery() {
  m_inRecovery = true;
  m_recoveryCut = false;
  m_recoverPosition = m_sndMax;
  m_highRetransmit = std::max(m_highRetransmit, m_sndUna);
  // A few segments lost here and there while the round trip shows no more queue than the path
  // window allows are the path's own losses, not congestion: the holes are sent again within the
  // window as it is, and the window goes on growing, held to what the path delivers by its cap.
  // Cut at each such loss, a window of hundreds of segments would never come back at 1% loss.
  if (LossLooksLikeCongestion()) CutForCongestion();
}

void CZTStreamProtocol::CutForCongestion() {
  const uint64_t base = std::min(m_cwnd, FlightBytes());
  m_ssthresh = std::max<uint64_t>(base * kDecreasePercent / 100, 2ull * m_mss);
  m_cwnd = m_ssthresh;
  m_avoidanceBytes = 0;
  m_recoveryCut = true;
}

void CZTStreamProtocol::GrowCongestionWindow(uint64_t acked) {
  if (m_cwnd < m_ssthresh) {
    m_cwnd += std::min<uint64_t>(acked, static_cast<uint64_t>(kFeaturedAckEverySegments) * m_mss);
  } else {
    m_avoidanceBytes += acked;
    if (m_avoidanceBytes >= m_cwnd) {
      m_avoidanceBytes -= m_cwnd;
      m_cwnd += m_mss;
    }
  }
  m_cwnd = std::min({m_cwnd, kMaxCongestionWindowBytes, std::max<uint64_t>(PathWindowCap(), m_mss)});
}

void CZTStreamProtocol::TakeDeliverySample(uint64_t delivered, uint64_t nowUs) {
  m_delivered += delivered;
  if (m_rateSampleStartUs == 0) {
    m_rateSampleStartUs = nowUs;
    m_rateSampleStartDelivered = m_delivered;
    return;
  }
  const uint64_t interval = nowUs - m_rateSampleStartUs;
  if (interval < std::max<uint64_t>(static_cast<uint64_t>(m_srttUs), kRttGranularityUs)) return;
  const double rate = static_cast<double>(m_delivered - m_rateSampleStartDelivered) / static_cast<double>(interval);
  // A sender that had nothing more to send measured itself, not the path: such a sample may
  // only raise the figure.
  const bool appLimited = m_sndNxt >= SendDataEnd();
  if (rate > m_maxDeliveryBytesPerUs) {
    m_maxDeliveryBytesPerUs = rate;
  } else if (!appLimited) {
    m_maxDeliveryBytesPerUs = std::max(rate, m_maxDeliveryBytesPerUs * kRateFade);
  }
  m_rateSampleStartUs = nowUs;
  m_rateSampleStartDelivered = m_delivered;
}

uint64_t CZTStreamProtocol::PathWindowCap() const {
  if (m_maxDeliveryBytesPerUs <= 0 || m_minRttUs == 0) return kMaxCongestionWindowBytes;
  const double held = m_maxDeliveryBytesPerUs * static_cast<double>(m_minRttUs * kPathWindowRtts + kQueueSlackUs);
  return std::max<uint64_t>(static_cast<uint64_t>(held), static_cast<uint64_t>(kMinPathWindowSegments) * m_mss);
}

void CZTStreamProtocol::HandleSackAcknowledgement(const ZTStreamSegment& s, uint64_t ack, uint64_t nowUs) {
  uint64_t delivered = 0;
  const bool advanced = ack > m_sndUna;
  if (advanced) {
    const uint32_t sample = TakeRttSample(s.timestampEcho, nowUs);
    const uint64_t dataAckedTo = std::min(ack, SendDataEnd());
    if (dataAckedTo > 1 + m_sendAcked) {
      const uint64_t n = dataAckedTo - 1 - m_sendAcked;
      m_sendBuffer.Consume(static_cast<size_t>(n));
      m_sendAcked += n;
    }
    if (m_finQueued && ack > m_finPosition) m_finAcked = true;
    delivered += (ack - m_sndUna) - SackedWithin(m_sndUna, ack);
    m_sndUna = ack;
    if (m_sndNxt < ack) m_sndNxt = ack;
    while (!m_sacked.empty() && m_sacked.begin()->first < m_sndUna) {
      const auto [start, end] = *m_sacked.begin();
      m_sacked.erase(m_sacked.begin());
      m_sackedBytes -= end - start;
      if (end > m_sndUna) {
        m_sacked.emplace(m_sndUna, end);
        m_sackedBytes += end - m_sndUna;
      }
    }
    m_highRetransmit = std::max(m_highRetransmit, m_sndUna);
    // The hole that is now the oldest may have been sent again already, while another was the
    // oldest: its resend is watched from when it went out, so that a lost one goes out again
    // before the time-out, which would send everything not held once more.
    m_resentAt.erase(m_resentAt.begin(), m_resentAt.lower_bound(m_sndUna));
    m_oldestHoleResentUs = !m_resentAt.empty() && m_resentAt.begin()->first == m_sndUna ? m_resentAt.begin()->second : 0;
    m_resendOldestHole = false;
    m_resends = 0;
    m_backoff = 0;
    m_outageProbeDue = 0;
    if (m_cwndBeforeTimeout != 0 && sample != 0 && sample <= 2 * m_minRttUs + kRttGranularityUs) {
      // The path answers at its old pace again: what timed out was an outage, not a queue.
      m_cwnd = std::max(m_cwnd, std::min(m_cwndBeforeTimeout, PathWindowCap()));
      m_ssthresh = std::max(m_ssthresh, m_cwnd);
      m_cwndBeforeTimeout = 0;
    }
  } else if (m_peerWindow == 0 && s.dataLength == 0) {
    m_resends = 0;  // answer to a window probe: the peer is alive
  }
  uint64_t newlySacked = 0;
  RecordSackBlocks(s, &newlySacked);
  delivered += newlySacked;
  if (delivered > 0) {
    m_probeSent = false;
    TakeDeliverySample(delivered, nowUs);
  }
  if (!advanced && newlySacked > 0 && m_oldestHoleResentUs != 0 &&
      nowUs - m_oldestHoleResentUs > static_cast<uint64_t>(m_srttUs * 1.25) + kRttGranularityUs) {
    m_resendOldestHole = true;
    m_oldestHoleResentUs = 0;
  }
  UpdateLostEdge();
  if (m_inRecovery && m_sndUna >= m_recoverPosition) {
    m_inRecovery = false;
    if (m_recoveryCut) m_cwnd = std::max(m_cwnd, m_ssthresh);
  }
  if (!m_inRecovery && m_lostEdge > m_sndUna && m_sndUna >= m_recoverPosition) {
    EnterRecovery();
  } else if (m_inRecovery && !m_recoveryCut && LossLooksLikeCongestion()) {
    // More holes came to light in this round trip than random loss makes.
    CutForCongestion();
  }
  if ((!m_inRecovery || !m_recoveryCut) && delivered > 0) GrowCongestionWindow(delivered);
  m_cwnd = std::min(m_cwnd, std::max(PathWindowCap(), static_cast<uint64_t>(m_mss)));
  if (m_sndUna >= m_sndMax) {
    m_retransmitDue = 0;
    m_probeDue = 0;
    m_reorderDue = 0;
    m_forcedLostEdge = 0;
  } else if (advanced) {
    ArmRetransmitTimer(nowUs);
  }
  if (m_sacked.empty()) m_reorderDue = 0;
}

void CZTStreamProtocol::TrySendSack(uint64_t nowUs) {
  const uint64_t sentBefore = m_counters.segmentsOut;
  for (;;) {
    const uint64_t pipe = Pipe();
    if (pipe >= m_cwnd) break;
    uint64_t start = 0;
    size_t length = 0;
    bool fin = false;
    if (NextLostPiece(&start, &length, &fin)) {
      SendData(start, length, fin, nowUs);
      if (start == m_sndUna) m_oldestHoleResentUs = nowUs;
      if (m_resentAt.size() < kMaxOutOfOrderPieces) m_resentAt[start] = nowUs;
      if (m_resendOldestHole) {
        m_resendOldestHole = false;
      } else {
        m_highRetransmit = start + length + (fin ? 1 : 0);
      }
      ++m_counters.resends;
      if (m_forcedLostEdge <= m_sndUna) ++m_counters.fastResends;
      if (m_retransmitDue == 0) ArmRetransmitTimer(nowUs);
      continue;
    }
    const uint64_t dataEnd = SendDataEnd();
    const bool finPending = m_finQueued && m_sndNxt <= m_finPosition;
    const uint64_t unsent = m_sndNxt < dataEnd ? dataEnd - m_sndNxt : 0;
    if (unsent == 0 && !finPending) break;
    const uint64_t windowEdge = m_sndUna + m_peerWindow;
    const uint64_t usableWindow = windowEdge > m_sndNxt ? windowEdge - m_sndNxt : 0;
    const size_t length2 = static_cast<size_t>(std::min<uint64_t>({unsent, m_mss, usableWindow, m_cwnd - pipe}));
    if (unsent > 0 && length2 == 0) break;
    if (length2 < unsent && length2 < m_mss && FlightBytes() > 0) break;
    const bool fin2 = finPending && m_sndNxt + length2 == m_finPosition;
    if (length2 == 0 && !fin2) break;
    SendData(m_sndNxt, length2, fin2, nowUs);
    m_sndNxt += length2 + (fin2 ? 1 : 0);
    m_sndMax = std::max(m_sndMax, m_sndNxt);
    if (m_retransmitDue == 0) ArmRetransmitTimer(nowUs);
  }
  if (m_retransmitDue == 0 && m_sndNxt < SendDataEnd() && FlightBytes() == 0) ArmRetransmitTimer(nowUs);
  ArmProbeTimers(nowUs, m_counters.segmentsOut != sentBefore);
}

void CZTStreamProtocol::ArmProbeTimers(uint64_t nowUs, bool restart) {
  if (m_sndUna >= m_sndMax || !m_haveRtt) {
    m_probeDue = 0;
    m_reorderDue = 0;
    return;
  }
  // A quiet tail is asked about after two round trips (and what the peer may hold back when
  // only one segment is out, which it may not answer at once), before the time-out.
  if (!m_probeSent && (restart || m_probeDue == 0)) {
    const uint64_t probe = std::max<uint64_t>(static_cast<uint64_t>(2 * m_srttUs), kMinProbeUs) +
                           (FlightBytes() <= m_mss ? PeerAckDelayUs() : 0);
    m_probeDue = nowUs + probe;
  }
  // Never after the time-out: the probe comes first and moves the time-out on.
  if (m_probeDue != 0 && m_retransmitDue != 0 && m_probeDue >= m_retransmitDue)
    m_probeDue = m_retransmitDue > nowUs + 1 ? m_retransmitDue - 1 : 0;
  // Held data above holes that do not yet count as lost: they do after a quarter round trip
  // more, when they were only overtaken.
  if (!m_sacked.empty() && m_lostEdge < m_sacked.rbegin()->first) {
    if (m_reorderDue == 0)
      m_reorderDue = nowUs + std::max<uint64_t>(static_cast<uint64_t>(m_srttUs / 4), kRttGranularityUs);
  } else {
    m_reorderDue = 0;
  }
}

void CZTStreamProtocol::OnTailProbe(uint64_t nowUs) {
  m_probeDue = 0;
  if (m_sndUna >= m_sndMax || (m_state != State::Established && m_state != State::Closing)) return;
  m_probeSent = true;
  ++m_counters.tailProbes;
  ArmRetransmitTimer(nowUs);
  const uint64_t dataEnd = SendDataEnd();
  if (m_sndNxt < dataEnd && m_sndNxt + 1 <= m_sndUna + m_peerWindow) {
    // New data asks as well as old data does, and moves the stream on.
    const size_t length = static_cast<size_t>(std::min<uint64_t>({dataEnd - m_sndNxt, m_mss,
                                                                   m_sndUna + m_peerWindow - m_sndNxt}));
    const bool fin = m_finQueued && m_sndNxt + length == m_finPosition;
    SendData(m_sndNxt, length, fin, nowUs);
    m_sndNxt += length + (fin ? 1 : 0);
    m_sndMax = std::max(m_sndMax, m_sndNxt);
    return;
  }
  // The last segment not held by the peer.
  uint64_t end = m_sndMax;
  if (!m_sacked.empty() && m_sacked.rbegin()->second >= end) end = m_sacked.rbegin()->first;
  const bool fin = m_finQueued && end == m_finPosition + 1;
  const uint64_t dataStop = std::min(end, dataEnd);
  const uint64_t start = dataStop > m_sndUna + m_mss ? dataStop - m_mss : m_sndUna;
  if (dataStop <= start && !fin) return;
  ++m_counters.resends;
  SendData(start, static_cast<size_t>(dataStop > start ? dataStop - start : 0), fin, nowUs);
}

void CZTStreamProtocol::OnReorderTimeout(uint64_t nowUs) {
  m_reorderDue = 0;
  if (m_sacked.empty()) return;
  m_forcedLostEdge = std::max(m_forcedLostEdge, m_sacked.rbegin()->first);
  UpdateLostEdge();
  if (!m_inRecovery && m_lostEdge > m_sndUna && m_sndUna >= m_recoverPosition) EnterRecovery();
  TrySendSack(nowUs);
}

void CZTStreamProtocol::OnPathBack(uint64_t nowUs) {
  if (m_state == State::Idle || m_state == State::Listening || m_state == State::Closed) return;
  ++m_counters.pathReturns;
  if (m_sndUna < m_sndMax) {
    // The silence goes on counting: when the peer logs in again later than this end, its first
    // word still makes this end resend at once.
    ResumeAtOnce(nowUs);
    return;
  }
  m_backoff = 0;
  if (HasPeer()) SendAck(nowUs);
}

void CZTStreamProtocol::ResumeAtOnce(uint64_t nowUs) {
  m_backoff = 0;
  m_outageProbeDue = 0;
  if (m_sndUna >= m_sndMax) return;
  const bool open = m_state == State::Established || m_state == State::Closing;
  if (open && m_peerWindow == 0) {
    // Behind a closed window the probe is the timer's; the acknowledgement asks for the window.
    SendAck(nowUs);
  } else {
    Retransmit(nowUs);  // the SYN while opening; it carries the acknowledgement otherwise
    ++m_counters.resends;
    if (open && m_sackEnabled) m_oldestHoleResentUs = nowUs;
  }
  ArmRetransmitTimer(nowUs);
}

void CZTStreamProtocol::OnOutageProbe(uint64_t nowUs) {
  m_outageProbeDue = 0;
  if (m_sndUna >= m_sndMax || (m_state != State::Established && m_state != State::Closing)) return;
  ++m_counters.outageProbes;
  Retransmit(nowUs);
  if (m_retransmitDue != 0 && nowUs + kOutageProbeUs < m_retransmitDue) m_outageProbeDue = nowUs + kOutageProbeUs;
}
