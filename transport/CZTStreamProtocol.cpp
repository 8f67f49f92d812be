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
// carries FIN; other segments are acknowledged every fourth one (fewer acknowledgements leave
// the tunnel more room for data), or after 40 ms at the latest.
// Old data is acknowledged again, so a lost acknowledgement is repaired by the sender's resend.
//
// Window. The receive window is the free space of the receive buffer (1 MiB by default). It is
// sent in the 16-bit window field in units of 2^shift bytes, the shift in the control byte of
// every segment, so the receiver never announces more than it can hold and its right edge never
// moves back. Reading re-announces the window once it has grown by two segments or half the
// buffer. The sender keeps in flight no more than the smaller of the peer's window and its
// congestion window, and waits for a full segment's room while something is in flight. With a
// closed window and nothing in flight it probes with one byte on the retransmission timer; a
// peer that answers a probe is alive, so probes never make the stream give up.
//
// Round trip. Each segment carries the sender's millisecond clock, and the peer echoes the
// clock of the oldest segment it has not yet acknowledged. An acknowledgement of new data gives
// a round-trip sample (resent segments carry a new clock, so their samples are right too);
// smoothed round trip and variance give the retransmission time-out: srtt + 4 * rttvar (at
// least 10 ms) + the 40 ms the receiver may hold an acknowledgement back; at least 50 ms, and
// 500 ms before the first sample.
//
// Retransmission. The timer runs while anything is unacknowledged. When it expires the oldest
// segment is sent again, the time-out doubles (up to 1 s, or the measured time-out when that is
// longer), everything after it is sent again as the congestion window grows (the receiver drops
// what it had), and the congestion window falls to one segment. When one segment has been sent
// again the allowed number of times (time-out / 500 + 3 for a stream time-out) and its timer
// expires once more, the stream gives up: it sends the reset packet and closes.
//
// Congestion. Slow start from four segments (the window grows by the bytes acknowledged, at
// most four segments per acknowledgement), congestion avoidance (one segment per window's worth
// of acknowledged bytes) above the threshold. Three duplicate acknowledgements (fewer when only
// that few segments are in flight and nothing new waits) resend the oldest segment at once and
// enter recovery: the threshold becomes 70% of what is in flight and the window that plus the
// duplicates, each further duplicate lets one more segment out, a partial acknowledgement
// resends the next hole, and the acknowledgement of everything sent before recovery ends it.
// Before the third duplicate each duplicate lets one new segment out. Duplicates beyond what
// the segments in flight can explain are ignored and counted, so a flood of them cannot open
// the window. A time-out sets the threshold the same way and the window to one segment.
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

constexpr uint32_t kInitialRtoMs = 500;
constexpr uint32_t kMinRtoMs = 50;
constexpr uint32_t kMaxRtoMs = 60000;
constexpr uint32_t kMaxBackedOffRtoMs = 1000;
constexpr uint32_t kDelayedAckMs = 40;
constexpr uint32_t kAckEverySegments = 4;
constexpr uint32_t kInitialWindowSegments = 4;
constexpr uint32_t kDuplicateAckThreshold = 3;
// After a loss the window keeps 70% of what was in flight: random loss on a tunnel path is not
// always congestion, and halving would leave a lossy path far below its capacity.
constexpr uint64_t kDecreasePercent = 70;
constexpr uint64_t kMaxCongestionWindowBytes = 64ull * 1024 * 1024;
constexpr uint16_t kMinMss = 64;
constexpr size_t kMaxOutOfOrderPieces = 2048;
// A round-trip sample above this is a corrupt echo, not a measurement.
constexpr uint32_t kMaxRttSampleMs = 120000;

uint64_t SplitMix(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint32_t ClockStamp(uint64_t nowMs) {
  uint32_t t = static_cast<uint32_t>(nowMs);
  return t == 0 ? 1 : t;
}

}  // namespace

CZTStreamProtocol::CZTStreamProtocol(Output& output, const Options& options)
    : m_output(output),
      m_options(options),
      m_sendBuffer(options.sendBufferBytes),
      m_mss(std::max(options.mss, kMinMss)),
      m_rtoMs(kInitialRtoMs),
      m_receiveBuffer(options.receiveBufferBytes) {
  while (m_windowShift < kStreamMaxWindowShift && (options.receiveBufferBytes >> m_windowShift) > 0xFFFF)
    ++m_windowShift;
  m_seed = options.seed != 0 ? options.seed : (static_cast<uint64_t>(std::random_device()()) << 32) ^
                                                  std::random_device()();
  m_cwnd = static_cast<uint64_t>(kInitialWindowSegments) * m_mss;
  m_ssthresh = kMaxCongestionWindowBytes;
}

// ---- opening and closing ----

void CZTStreamProtocol::Connect(uint64_t nowMs) {
  if (m_state != State::Idle) return;
  m_active = true;
  do {
    m_conversation = static_cast<uint32_t>(SplitMix(&m_seed));
  } while (m_conversation == 0 || m_conversation == kStreamResetConversation);
  m_iss = static_cast<uint32_t>(SplitMix(&m_seed));
  m_state = State::SynSent;
  SendControl(kStreamFlagSyn, 0, true, nowMs);
  m_sndNxt = m_sndMax = 1;
  ArmRetransmitTimer(nowMs);
}

void CZTStreamProtocol::Listen() {
  if (m_state != State::Idle) return;
  m_iss = static_cast<uint32_t>(SplitMix(&m_seed));
  m_state = State::Listening;
}

void CZTStreamProtocol::Close(uint64_t nowMs) {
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
      TrySend(nowMs);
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
  m_windowUpdateDue = false;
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

void CZTStreamProtocol::Flush(uint64_t nowMs) {
  TrySend(nowMs);
  if (m_windowUpdateDue && HasPeer() && m_state != State::Closed) SendAck(nowMs);
}

bool CZTStreamProtocol::HasPeer() const {
  return m_state == State::SynReceived || m_state == State::Established || m_state == State::Closing ||
         (m_state == State::Closed && m_rcvNxt != 0);
}

uint16_t CZTStreamProtocol::AnnouncedWindow() const {
  return static_cast<uint16_t>(std::min<size_t>(ReceiveSpace() >> m_windowShift, 0xFFFF));
}

void CZTStreamProtocol::FillHeader(ZTStreamSegment* s, uint8_t flags, uint64_t sequence, uint64_t nowMs) {
  s->conversation = m_conversation;
  s->sequence = m_iss + static_cast<uint32_t>(sequence);
  if (HasPeer()) {
    flags |= kStreamFlagAck;
    s->acknowledgement = m_irs + static_cast<uint32_t>(m_rcvNxt);
  }
  s->flags = flags;
  s->windowShift = m_windowShift;
  s->window = AnnouncedWindow();
  s->timestamp = ClockStamp(nowMs);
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

void CZTStreamProtocol::SendControl(uint8_t flags, uint64_t sequence, bool withMss, uint64_t nowMs) {
  ZTStreamSegment s;
  FillHeader(&s, flags, sequence, nowMs);
  if (withMss) s.mss = m_mss;
  Emit(s, 0, sequence);
}

void CZTStreamProtocol::SendData(uint64_t sequence, size_t length, bool fin, uint64_t nowMs) {
  ZTStreamSegment s;
  FillHeader(&s, fin ? kStreamFlagFin : 0, sequence, nowMs);
  Emit(s, length, sequence);
}

void CZTStreamProtocol::SendAck(uint64_t nowMs) { SendControl(0, m_sndNxt, false, nowMs); }

void CZTStreamProtocol::SendReset() {
  ++m_counters.resetsSent;
  ++m_counters.segmentsOut;
  m_output.OnSegment(kStreamResetPacket, kStreamResetPacketBytes);
}

void CZTStreamProtocol::TrySend(uint64_t nowMs) {
  if (m_state != State::Established && m_state != State::Closing) return;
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
    SendData(m_sndNxt, length, fin, nowMs);
    m_sndNxt += length + (fin ? 1 : 0);
    m_sndMax = std::max(m_sndMax, m_sndNxt);
    if (m_retransmitDue == 0) ArmRetransmitTimer(nowMs);
  }
  // Data waits behind a closed window with nothing in flight: the timer probes.
  if (m_retransmitDue == 0 && m_sndNxt < SendDataEnd() && FlightBytes() == 0) ArmRetransmitTimer(nowMs);
}

void CZTStreamProtocol::Retransmit(uint64_t nowMs) {
  if (m_sndUna == 0) {
    SendControl(kStreamFlagSyn, 0, true, nowMs);  // SYN, or SYN|ACK on the waiting side
    return;
  }
  const uint64_t dataEnd = SendDataEnd();
  const size_t length = m_sndUna < dataEnd ? static_cast<size_t>(std::min<uint64_t>(dataEnd - m_sndUna, m_mss)) : 0;
  const bool fin = m_finQueued && m_sndUna + length == m_finPosition;
  if (length == 0 && !fin) return;
  SendData(m_sndUna, length, fin, nowMs);
}

uint32_t CZTStreamProtocol::BackedOffRto() const {
  const uint32_t cap = std::max(m_rtoMs, kMaxBackedOffRtoMs);
  uint32_t rto = m_rtoMs;
  for (uint32_t i = 0; i < m_backoff && rto < cap; ++i) rto *= 2;
  return std::min(rto, cap);
}

void CZTStreamProtocol::ArmRetransmitTimer(uint64_t nowMs) { m_retransmitDue = nowMs + BackedOffRto(); }

void CZTStreamProtocol::OnRetransmitTimeout(uint64_t nowMs) {
  m_retransmitDue = 0;
  if (m_resends >= m_options.maxResends) {
    ++m_counters.timeouts;
    SendReset();
    SetClosed(CloseReason::TimedOut);
    return;
  }
  ++m_resends;
  ++m_backoff;
  ++m_counters.resends;
  ++m_counters.retransmitTimeouts;
  switch (m_state) {
    case State::SynSent:
    case State::SynReceived:
      Retransmit(nowMs);
      ArmRetransmitTimer(nowMs);
      return;
    case State::Established:
    case State::Closing:
      break;
    default:
      return;
  }
  const uint64_t flight = FlightBytes();
  m_sndNxt = m_sndUna;
  if (m_peerWindow == 0) {
    // Window probe: one byte beyond the closed window; the answer tells whether it reopened.
    if (m_sndNxt < SendDataEnd()) {
      const bool fin = m_finQueued && m_sndNxt + 1 == m_finPosition;
      SendData(m_sndNxt, 1, fin, nowMs);
      m_sndNxt += fin ? 2 : 1;
    } else {
      Retransmit(nowMs);  // only the FIN is outstanding
      if (m_finQueued) m_sndNxt = m_finPosition + 1;
    }
    m_sndMax = std::max(m_sndMax, m_sndNxt);
    ArmRetransmitTimer(nowMs);
    return;
  }
  m_ssthresh = std::max<uint64_t>(flight * kDecreasePercent / 100, 2ull * m_mss);
  m_cwnd = m_mss;
  m_avoidanceBytes = 0;
  m_inRecovery = false;
  m_duplicateAcks = 0;
  m_limitedTransmit = 0;
  m_recoverPosition = m_sndMax;
  TrySend(nowMs);
  if (m_retransmitDue == 0) ArmRetransmitTimer(nowMs);
}

void CZTStreamProtocol::TakeRttSample(uint32_t echo, uint64_t nowMs) {
  if (echo == 0) return;
  const uint32_t sample = ClockStamp(nowMs) - echo;
  if (sample > kMaxRttSampleMs) return;
  if (!m_haveRtt) {
    m_srttMs = sample;
    m_rttVarMs = sample / 2.0;
    m_haveRtt = true;
  } else {
    m_rttVarMs = 0.75 * m_rttVarMs + 0.25 * std::fabs(m_srttMs - sample);
    m_srttMs = 0.875 * m_srttMs + 0.125 * sample;
  }
  // The receiver may hold its acknowledgement back by kDelayedAckMs: the time-out covers that too.
  const double rto = m_srttMs + std::max(10.0, 4 * m_rttVarMs) + kDelayedAckMs;
  m_rtoMs = static_cast<uint32_t>(std::clamp(rto, static_cast<double>(kMinRtoMs), static_cast<double>(kMaxRtoMs)));
}

// ---- the clock ----

uint64_t CZTStreamProtocol::NextClockMs() const {
  uint64_t next = UINT64_MAX;
  if (m_retransmitDue != 0) next = std::min(next, m_retransmitDue);
  if (m_delayedAckDue != 0) next = std::min(next, m_delayedAckDue);
  return next;
}

void CZTStreamProtocol::HandleClock(uint64_t nowMs) {
  if (m_state == State::Closed || m_state == State::Idle) return;
  if (m_delayedAckDue != 0 && nowMs >= m_delayedAckDue) SendAck(nowMs);
  if (m_retransmitDue != 0 && nowMs >= m_retransmitDue) OnRetransmitTimeout(nowMs);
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
  m_cwnd = static_cast<uint64_t>(kInitialWindowSegments) * m_mss;
  m_peerWindow = s.WindowBytes();
  m_windowUpdateSeq = 0;
  m_windowUpdateAck = 0;
}

void CZTStreamProtocol::HandleSegment(const uint8_t* data, size_t length, uint64_t nowMs) {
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
    HandleClosed(s, nowMs);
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
    HandleListening(s, nowMs);
    return;
  }
  if (s.conversation != m_conversation) {
    ++m_counters.wrongConversation;
    return;
  }
  if (m_state == State::SynSent) {
    HandleSynSent(s, nowMs);
    return;
  }
  bool valid = false;
  const uint64_t position = UnwrapReceive(s.sequence, &valid);
  if (s.Has(kStreamFlagSyn)) {
    // A repeated SYN|ACK means our ACK was lost; a repeated SYN, that our SYN|ACK was.
    const bool repeat = valid && position == 0;
    if (repeat && s.Has(kStreamFlagAck) && m_active) {
      ++m_counters.duplicateSegments;
      SendAck(nowMs);
    } else if (repeat && !s.Has(kStreamFlagAck) && !m_active) {
      ++m_counters.duplicateSegments;
      if (m_state == State::SynReceived) Retransmit(nowMs);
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
  if (!HandleAcknowledgement(s, nowMs)) return;
  HandleData(s, nowMs);
  if (m_state == State::Closed) return;
  // No half-open streams: a peer that has finished is answered with our own end.
  if (m_peerFinished && m_state == State::Established) Close(nowMs);
  CheckFinished();
  TrySend(nowMs);
}

void CZTStreamProtocol::HandleListening(const ZTStreamSegment& s, uint64_t nowMs) {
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
  SendControl(kStreamFlagSyn, 0, true, nowMs);
  m_sndNxt = m_sndMax = 1;
  ArmRetransmitTimer(nowMs);
}

void CZTStreamProtocol::HandleSynSent(const ZTStreamSegment& s, uint64_t nowMs) {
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
  m_retransmitDue = 0;
  TakeRttSample(s.timestampEcho, nowMs);
  m_state = m_finQueued ? State::Closing : State::Established;
  m_output.OnOpened();
  if (m_state == State::Closed) return;
  TrySend(nowMs);
  if (m_lastAckSent != m_rcvNxt) SendAck(nowMs);
}

void CZTStreamProtocol::HandleClosed(const ZTStreamSegment& s, uint64_t nowMs) {
  if (s.Has(kStreamFlagRst)) return;  // a reset is never answered
  if (m_closedCleanly && s.conversation == m_conversation && s.Has(kStreamFlagFin)) {
    ++m_counters.duplicateSegments;
    SendAck(nowMs);
    return;
  }
  ++m_counters.unexpected;
  SendReset();
}

bool CZTStreamProtocol::HandleAcknowledgement(const ZTStreamSegment& s, uint64_t nowMs) {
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
  if (ack > m_sndUna) {
    const uint64_t acked = ack - m_sndUna;
    TakeRttSample(s.timestampEcho, nowMs);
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
        Retransmit(nowMs);
        ++m_counters.resends;
        m_cwnd = (m_cwnd > acked ? m_cwnd - acked : 0) + m_mss;
      }
    } else {
      m_duplicateAcks = 0;
      if (m_cwnd < m_ssthresh) {
        m_cwnd += std::min<uint64_t>(acked, static_cast<uint64_t>(kAckEverySegments) * m_mss);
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
      ArmRetransmitTimer(nowMs);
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
    Retransmit(nowMs);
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

void CZTStreamProtocol::HandleData(const ZTStreamSegment& s, uint64_t nowMs) {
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
    SendAck(nowMs);
    return;
  }
  if (m_peerFinished) {
    ++m_counters.unexpected;  // data after the peer's end
    return;
  }
  const uint64_t rightEdge = m_rcvNxt + ReceiveSpace();
  if (start > rightEdge || (start == rightEdge && length > 0)) {
    ++m_counters.outOfWindow;
    if (start == m_rcvNxt) SendAck(nowMs);  // answer to a window probe
    return;
  }
  if (end > rightEdge) {
    length -= static_cast<size_t>(end - rightEdge);
    end = rightEdge;
    fin = false;
  }
  if (start > m_rcvNxt) {
    StoreOutOfOrder(start, s.data, length);
    if (fin) {
      m_outOfOrder.hasFin = true;
      m_outOfOrder.finPosition = end;
    }
    SendAck(nowMs);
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
  if (hadHoles || m_peerFinished || ++m_segmentsSinceAck >= kAckEverySegments) {
    SendAck(nowMs);
  } else if (m_delayedAckDue == 0) {
    m_delayedAckDue = nowMs + kDelayedAckMs;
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
    const uint64_t threshold = std::min<uint64_t>(m_receiveBuffer.limit() / 2, 2ull * m_mss);
    if (edge > m_announcedEdge && edge - m_announcedEdge >= threshold) m_windowUpdateDue = true;
  }
  return n;
}
