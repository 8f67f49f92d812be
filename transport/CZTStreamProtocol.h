// The reliable stream protocol between the agent and a peer: one ordered, reliable byte stream
// carried in segments (ZTStreamSegment.h) over a path that may lose, reorder and duplicate them.
// The wire description is at the top of CZTStreamProtocol.cpp.
//
// The protocol core has no threads, sockets or clock of its own: segments are fed in with
// HandleSegment, segments to send and events come out through Output, and every call is given
// the time in microseconds of a steady clock. HandleClock must be called once NextClockUs has
// come. The owner
// serialises all calls (the core is not thread-safe), and Output is called from inside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "transport/ByteRing.h"
#include "transport/ZTStreamSegment.h"

class CZTStreamProtocol {
 public:
  enum class State { Idle, Listening, SynSent, SynReceived, Established, Closing, Closed };
  enum class CloseReason {
    None,
    Normal,    // both sides sent all their data and it was acknowledged
    Reset,     // the peer reset the stream
    TimedOut,  // a segment went unacknowledged after the last allowed resend
    Aborted,   // closed here before the end (Abort, or Close before a connection came)
    Refused,   // waiting for a connection, the first segment was not a connection request
  };

  class Output {
   public:
    virtual ~Output() = default;
    virtual void OnSegment(const uint8_t* data, size_t length) = 0;
    virtual void OnOpened() = 0;
    virtual void OnReadable() = 0;       // new bytes in order in the receive buffer
    virtual void OnPeerFinished() = 0;   // the peer sent everything it will send
    virtual void OnClosed(CloseReason reason) = 0;
  };

  struct Options {
    // How often one segment is sent again before the stream gives up.
    uint32_t maxResends = 123;
    size_t receiveBufferBytes = 1024 * 1024;
    size_t sendBufferBytes = 64 * 1024 * 1024;
    // Largest segment data; a smaller value announced by the peer wins.
    uint16_t mss = 1400;
    // Offers selective acknowledgement and announces how long acknowledgements are held back;
    // off, the stream speaks as a program that knows only the MSS option.
    bool selectiveAcks = true;
    // Seeds the conversation number and initial sequence number; 0 takes a random seed.
    uint64_t seed = 0;
  };

  // What was received and dropped, for the log and the tests.
  struct Counters {
    uint64_t segmentsIn = 0;
    uint64_t segmentsOut = 0;
    uint64_t dataBytesIn = 0;   // new bytes taken in order
    uint64_t dataBytesOut = 0;  // bytes sent, resends included
    uint64_t resends = 0;
    uint64_t fastResends = 0;
    uint64_t retransmitTimeouts = 0;
    uint64_t tailProbes = 0;      // a probe that asks for the acknowledgement of a quiet tail
    uint64_t outageProbes = 0;    // between backed-off time-outs, not counted against the bound
    // Resumed at once: told that the path is back, or word from a peer that was silent over
    // several time-outs.
    uint64_t pathReturns = 0;
    uint64_t timeouts = 0;  // gave up
    uint64_t duplicateSegments = 0;  // data that was there already
    uint64_t malformed = 0;
    uint64_t wrongConversation = 0;
    uint64_t outOfWindow = 0;
    uint64_t badAcknowledgement = 0;   // acknowledges what was never sent
    uint64_t ignoredDuplicateAcks = 0;  // beyond what the segments in flight can explain
    uint64_t outOfOrderDropped = 0;     // out-of-order pieces over the limit
    uint64_t unexpected = 0;            // valid segments that do not fit the state
    uint64_t resetsSent = 0;
    uint64_t resetsReceived = 0;
  };

  CZTStreamProtocol(Output& output, const Options& options);
  CZTStreamProtocol(const CZTStreamProtocol&) = delete;
  CZTStreamProtocol& operator=(const CZTStreamProtocol&) = delete;

  // Opens as the side that connects, or waits for the peer's connection request.
  void Connect(uint64_t nowUs);
  void Listen();
  // Ends the stream after the queued bytes: they are still sent, then the end of the stream.
  void Close(uint64_t nowUs);
  // Ends the stream at once; with sendReset the peer is told with the reset packet.
  void Abort(uint64_t nowUs, bool sendReset);
  // The resend bound, for a stream whose time-out is known only when it opens.
  void SetMaxResends(uint32_t maxResends);

  void HandleSegment(const uint8_t* data, size_t length, uint64_t nowUs);
  void HandleClock(uint64_t nowUs);
  // The path to the peer may be back (the tunnel logged in again after it was offline): the
  // oldest unacknowledged segment goes out at once, or the current acknowledgement when nothing
  // is unacknowledged (the peer takes any word as the path being back), and the back-off starts
  // again from the measured time-out.
  void OnPathBack(uint64_t nowUs);
  // When HandleClock is next needed (absolute us); UINT64_MAX when no timer runs.
  uint64_t NextClockUs() const;

  // Queues all bytes for sending, or none when they do not fit or the stream is ending.
  bool Send(const uint8_t* data, size_t length);
  // Sends what the windows allow, and a window update when reading opened the window.
  void Flush(uint64_t nowUs);
  size_t SendSpace() const;
  bool CanSend() const;
  size_t QueuedBytes() const { return m_sendBuffer.size(); }

  // Copies up to `length` buffered bytes; without peek they leave the buffer. Returns the count.
  // After it, Flush should run when WantsFlush says so (the window opened).
  size_t Receive(uint8_t* out, size_t length, bool peek);
  size_t ReceivedBytes() const { return m_receiveBuffer.size(); }
  // Bytes held beyond a hole, waiting for it to be filled.
  size_t OutOfOrderBytes() const { return m_outOfOrder.bytes; }
  bool WantsFlush() const { return m_windowUpdateDue; }

  State state() const { return m_state; }
  CloseReason closeReason() const { return m_closeReason; }
  const Counters& counters() const { return m_counters; }
  uint32_t conversation() const { return m_conversation; }
  uint32_t rtoUs() const { return m_rtoUs; }
  double smoothedRttUs() const { return m_srttUs; }
  // Both sides announced selective acknowledgement.
  bool sackEnabled() const { return m_sackEnabled; }
  uint64_t congestionWindow() const { return m_cwnd; }
  uint64_t BytesInFlight() const { return FlightBytes(); }
  uint16_t mss() const { return m_mss; }

 private:
  struct OutOfOrder {
    std::map<uint64_t, std::vector<uint8_t>> pieces;  // by stream position, never overlapping
    size_t bytes = 0;
    bool hasFin = false;
    uint64_t finPosition = 0;
  };

  bool HasPeer() const;
  void SetClosed(CloseReason reason);
  void SendReset();
  void SendControl(uint8_t flags, uint64_t sequence, bool withMss, uint64_t nowUs);
  void SendData(uint64_t sequence, size_t length, bool fin, uint64_t nowUs);
  void FillHeader(ZTStreamSegment* s, uint8_t flags, uint64_t sequence, uint64_t nowUs);
  void Emit(const ZTStreamSegment& s, size_t dataLength, uint64_t sequence);
  void SendAck(uint64_t nowUs);
  void TrySend(uint64_t nowUs);
  void Retransmit(uint64_t nowUs);
  void ArmRetransmitTimer(uint64_t nowUs);
  void OnRetransmitTimeout(uint64_t nowUs);
  // The sample in microseconds, or 0 when the echo gave none.
  uint32_t TakeRttSample(uint32_t echo, uint64_t nowUs);
  uint32_t BackedOffRto() const;

  // Selective acknowledgement: the receiver's blocks, the sender's record of them, and the
  // recovery that uses it.
  void FillSackBlocks(ZTStreamSegment* s) const;
  void RecordSackBlocks(const ZTStreamSegment& s, uint64_t* newlySacked);
  uint64_t SackedWithin(uint64_t begin, uint64_t end) const;
  uint64_t HighestSacked() const { return m_sacked.empty() ? m_sndUna : m_sacked.rbegin()->second; }
  void UpdateLostEdge();
  uint64_t Pipe() const;
  bool NextLostPiece(uint64_t* start, size_t* length, bool* fin) const;
  void HandleSackAcknowledgement(const ZTStreamSegment& s, uint64_t ack, uint64_t nowUs);
  void EnterRecovery();
  // Holes below the lost edge: sent, not held by the peer, given up as lost.
  uint64_t LostBytes() const;
  bool LossLooksLikeCongestion() const;
  void CutForCongestion();
  void TrySendSack(uint64_t nowUs);
  // restart: data went out or the acknowledgement moved on, so the tail probe counts anew.
  void ArmProbeTimers(uint64_t nowUs, bool restart);
  void OnTailProbe(uint64_t nowUs);
  void OnReorderTimeout(uint64_t nowUs);
  void OnOutageProbe(uint64_t nowUs);
  // The oldest unacknowledged segment at once and the back-off dropped: the path is back.
  void ResumeAtOnce(uint64_t nowUs);
  void GrowCongestionWindow(uint64_t acked);
  void TakeDeliverySample(uint64_t delivered, uint64_t nowUs);
  uint64_t PathWindowCap() const;
  uint32_t PeerAckDelayUs() const { return m_peerAckDelayUs; }

  void HandleListening(const ZTStreamSegment& s, uint64_t nowUs);
  void HandleSynSent(const ZTStreamSegment& s, uint64_t nowUs);
  void HandleClosed(const ZTStreamSegment& s, uint64_t nowUs);
  // false when the segment must be dropped as a whole
  bool HandleAcknowledgement(const ZTStreamSegment& s, uint64_t nowUs);
  // afterQuiet: the peer was silent for a while before this segment.
  void HandleData(const ZTStreamSegment& s, uint64_t nowUs, bool afterQuiet);
  // The end of the highest out-of-order piece held (there must be one).
  uint64_t HighestHeld() const {
    const auto& last = *m_outOfOrder.pieces.rbegin();
    return last.first + last.second.size();
  }
  void StoreOutOfOrder(uint64_t start, const uint8_t* data, size_t length);
  void DeliverOutOfOrder();
  void CheckFinished();
  void AdoptPeerSyn(const ZTStreamSegment& s);

  uint64_t SendDataEnd() const { return 1 + m_sendAcked + m_sendBuffer.size(); }
  uint64_t FlightBytes() const { return m_sndNxt - m_sndUna; }
  uint64_t UnwrapSend(uint32_t wire) const;
  uint64_t UnwrapReceive(uint32_t wire, bool* valid) const;
  size_t ReceiveSpace() const { return m_receiveBuffer.space(); }
  uint16_t AnnouncedWindow() const;

  Output& m_output;
  Options m_options;
  Counters m_counters;
  State m_state = State::Idle;
  CloseReason m_closeReason = CloseReason::None;
  bool m_active = false;
  uint32_t m_conversation = 0;
  uint64_t m_seed = 0;

  // Send side. Positions count the SYN as 0, data from 1, then the FIN.
  uint32_t m_iss = 0;
  uint64_t m_sndUna = 0;  // oldest position not acknowledged
  uint64_t m_sndNxt = 0;  // next position to send
  uint64_t m_sndMax = 0;  // highest position sent + 1
  uint64_t m_sendAcked = 0;  // data bytes acknowledged and dropped from the buffer
  ByteRing m_sendBuffer;
  bool m_finQueued = false;
  uint64_t m_finPosition = 0;
  bool m_finAcked = false;
  uint16_t m_mss;
  uint64_t m_peerWindow = 0;
  uint64_t m_windowUpdateSeq = 0;  // positions of the segment that last set the peer's window
  uint64_t m_windowUpdateAck = 0;
  uint8_t m_windowShift = 0;

  // Congestion control.
  uint64_t m_cwnd = 0;
  uint64_t m_ssthresh = 0;
  uint64_t m_avoidanceBytes = 0;
  uint32_t m_duplicateAcks = 0;
  uint32_t m_limitedTransmit = 0;  // segments allowed beyond the window by early duplicates
  bool m_inRecovery = false;
  bool m_recoveryCut = false;  // this recovery cut the window (congestion or a time-out)
  uint64_t m_recoverPosition = 0;
  // What the path holds: the highest delivery rate seen lately and the lowest round trip.
  double m_maxDeliveryBytesPerUs = 0;
  uint64_t m_delivered = 0;
  uint64_t m_rateSampleStartUs = 0;
  uint64_t m_rateSampleStartDelivered = 0;
  uint32_t m_minRttUs = 0;
  uint64_t m_minRttStampUs = 0;
  uint64_t m_cwndBeforeTimeout = 0;  // restored when the path answers again at its old pace

  // Selective acknowledgement (both sides announced it).
  bool m_sackEnabled = false;
  bool m_peerSack = false;
  uint32_t m_peerAckDelayUs;
  std::map<uint64_t, uint64_t> m_sacked;  // start -> end, above m_sndUna, merged
  uint64_t m_sackedBytes = 0;
  uint64_t m_lostEdge = 0;       // unsacked positions below it count as lost
  uint64_t m_forcedLostEdge = 0;   // set by a time-out or the reorder timer
  uint64_t m_highRetransmit = 0;   // lost positions below it were sent again
  uint64_t m_probeDue = 0;         // tail probe; 0: off
  bool m_probeSent = false;
  uint64_t m_reorderDue = 0;       // holes with data above them count as lost then; 0: off
  uint64_t m_outageProbeDue = 0;   // 0: off
  // When the oldest hole was last sent again (0: not yet); a resend that newer data overtook
  // by more than a round trip was lost too, and the hole goes out once more.
  uint64_t m_oldestHoleResentUs = 0;
  std::map<uint64_t, uint64_t> m_resentAt;  // holes sent again: start -> when, above m_sndUna
  bool m_resendOldestHole = false;

  // Round trip and retransmission.
  bool m_haveRtt = false;
  double m_srttUs = 0;
  double m_rttVarUs = 0;
  uint32_t m_rtoUs;
  uint32_t m_backoff = 0;
  uint32_t m_resends = 0;  // of the segment at m_sndUna
  uint32_t m_silentTimeouts = 0;  // time-outs in a row without a word from the peer
  uint64_t m_retransmitDue = 0;  // 0: off

  // Receive side.
  uint32_t m_irs = 0;
  uint64_t m_rcvNxt = 0;
  ByteRing m_receiveBuffer;
  OutOfOrder m_outOfOrder;
  bool m_peerFinished = false;
  uint32_t m_tsRecent = 0;
  uint64_t m_lastAckSent = 0;
  uint64_t m_announcedEdge = 0;  // m_rcvNxt + window at the last segment sent
  uint32_t m_segmentsSinceAck = 0;
  uint32_t m_ackEverySegments = 4;  // by the peer's kind, from its SYN
  uint64_t m_delayedAckDue = 0;  // 0: off
  uint64_t m_lastHeardUs = 0;    // the last valid segment from the peer (0: none yet)
  uint64_t m_lastStoredPiece = 0;  // start of the out-of-order data that came last
  bool m_windowUpdateDue = false;
  bool m_closedCleanly = false;

  std::vector<uint8_t> m_scratch;
};
