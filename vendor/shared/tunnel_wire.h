// The datagram format spoken between the tunnel service (tunnelsvc) and the tunnel library
// (natlink). Both sides encode and parse with the functions below, so this block is the one
// description of the wire.
//
// Every datagram is one packet on the service's UDP port. Integers are little-endian. An account
// id is exactly 9 bytes of [0-9A-Za-z] ("f00000001" for agents, nine digits for customers); an
// absent proxy id is 9 zero bytes.
//
//   offset size  field
//   0      1     'N'
//   1      1     'L'
//   2      1     version (1)
//   3      1     type
//   4      ...   body, by type:
//
//   type             dir   body                                          total length
//   1 Login          c->s  nonce u64, account[9]                         21
//   2 LoginOk        s->c  nonce u64, token u64                          20
//   3 LoginRefused   s->c  nonce u64, reason u8 (1 bad account id)       13
//   4 Logout         c->s  token u64                                     12
//   5 Ping           c->s  token u64                                     12
//   6 Pong           s->c  token u64                                     12
//   7 NotLoggedIn    s->c  token u64 (the token the service did not know) 12
//   8 Kicked         s->c  token u64 (the session a newer login replaced) 12
//   9 Send           c->s  token u64, kind u8, peer[9], proxy[9], payload 31 + n
//   10 Deliver       s->c  kind u8, sender[9], proxy[9], payload          23 + n
//   11 NoRoute       s->c  token u64, kind u8, peer[9], proxy[9]          31
//
// kind: 1 stream packet, 2 datagram, 3 stream packet through a proxy, 4 datagram through a
// proxy. Kinds 1 and 2 carry no proxy id, kinds 3 and 4 must carry one. Send names the final
// peer; the service delivers to that peer with the sender's id and the proxy id unchanged, so a
// reply goes back the same way. The payload is at most kMaxPayloadBytes; a longer datagram is
// refused by both sides.
//
// A client logs in with a nonce of its own and repeats Login until LoginOk (or LoginRefused)
// with that nonce arrives; the token of LoginOk then authenticates every later packet of that
// session, together with the client's address. A later Login of the same account from another
// address replaces the session and sends Kicked to the old address. A client pings while it is
// logged in; the service drops sessions it has not heard from for its session time-out, and a
// client that hears nothing from the service for its offline time-out counts itself offline.
//
// A stream packet (kinds 1 and 3) to a peer that is not logged in is dropped, and the service
// answers the sender with NoRoute naming the route as the Send named it, so that the sender's
// streams to that peer can end at once instead of resending into the void.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/base/byte_order.h"

namespace tunnel_wire {

constexpr uint8_t kMagic0 = 'N';
constexpr uint8_t kMagic1 = 'L';
constexpr uint8_t kVersion = 1;
constexpr size_t kHeaderBytes = 4;
constexpr size_t kIdLength = 9;
constexpr size_t kMaxPayloadBytes = 8192;
constexpr size_t kSendFixedBytes = kHeaderBytes + 8 + 1 + 2 * kIdLength;   // 31
constexpr size_t kDeliverFixedBytes = kHeaderBytes + 1 + 2 * kIdLength;    // 23
constexpr size_t kMaxDatagramBytes = kSendFixedBytes + kMaxPayloadBytes;

enum class Type : uint8_t {
  Login = 1,
  LoginOk = 2,
  LoginRefused = 3,
  Logout = 4,
  Ping = 5,
  Pong = 6,
  NotLoggedIn = 7,
  Kicked = 8,
  Send = 9,
  Deliver = 10,
  NoRoute = 11,
};

enum class Kind : uint8_t { Tcp = 1, Udp = 2, TcpByProxy = 3, UdpByProxy = 4 };

constexpr uint8_t kRefuseBadAccount = 1;

inline bool IsProxyKind(Kind k) { return k == Kind::TcpByProxy || k == Kind::UdpByProxy; }

inline bool IsValidId(std::string_view id) {
  if (id.size() != kIdLength) return false;
  for (char c : id) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!ok) return false;
  }
  return true;
}

// One parsed packet. The payload points into the parsed datagram.
struct Packet {
  Type type = Type::Ping;
  uint64_t nonce = 0;
  uint64_t token = 0;
  uint8_t reason = 0;
  Kind kind = Kind::Udp;
  std::string account;  // Login
  std::string peer;     // Send: the destination; Deliver: the sender
  std::string proxy;    // empty when direct
  const uint8_t* payload = nullptr;
  size_t payloadLength = 0;
};

enum class ParseError {
  None,
  TooShort,
  TooLong,
  BadMagic,
  BadVersion,
  UnknownType,
  BadLength,
  BadAccount,  // a Login whose account id is malformed; nonce is filled so it can be refused
  BadPeer,
  BadKind,
  ProxyMismatch,
};

inline const char* Describe(ParseError e) {
  switch (e) {
    case ParseError::None: return "ok";
    case ParseError::TooShort: return "shorter than a header";
    case ParseError::TooLong: return "longer than the largest datagram";
    case ParseError::BadMagic: return "not a tunnel packet";
    case ParseError::BadVersion: return "unknown version";
    case ParseError::UnknownType: return "unknown packet type";
    case ParseError::BadLength: return "wrong length for its type";
    case ParseError::BadAccount: return "malformed account id";
    case ParseError::BadPeer: return "malformed peer or proxy id";
    case ParseError::BadKind: return "unknown socket kind";
    case ParseError::ProxyMismatch: return "proxy id does not fit the socket kind";
  }
  return "?";
}

namespace detail {
inline bool IsAbsentId(const uint8_t* p) {
  for (size_t i = 0; i < kIdLength; ++i)
    if (p[i] != 0) return false;
  return true;
}
inline void WriteId(uint8_t* p, std::string_view id) {
  std::memset(p, 0, kIdLength);
  std::memcpy(p, id.data(), id.size() < kIdLength ? id.size() : kIdLength);
}
// Kind, peer and proxy as Send and Deliver carry them, at p.
inline ParseError ReadRoute(const uint8_t* p, Packet& out) {
  uint8_t kind = p[0];
  if (kind < 1 || kind > 4) return ParseError::BadKind;
  out.kind = static_cast<Kind>(kind);
  out.peer.assign(reinterpret_cast<const char*>(p + 1), kIdLength);
  if (!IsValidId(out.peer)) return ParseError::BadPeer;
  const uint8_t* proxy = p + 1 + kIdLength;
  if (IsAbsentId(proxy)) {
    out.proxy.clear();
  } else {
    out.proxy.assign(reinterpret_cast<const char*>(proxy), kIdLength);
    if (!IsValidId(out.proxy)) return ParseError::BadPeer;
  }
  if (IsProxyKind(out.kind) != !out.proxy.empty()) return ParseError::ProxyMismatch;
  return ParseError::None;
}
}  // namespace detail

// Checks every length and field of one datagram before anything is read from it.
inline ParseError Parse(const uint8_t* data, size_t length, Packet& out) {
  if (length < kHeaderBytes) return ParseError::TooShort;
  if (length > kMaxDatagramBytes) return ParseError::TooLong;
  if (data[0] != kMagic0 || data[1] != kMagic1) return ParseError::BadMagic;
  if (data[2] != kVersion) return ParseError::BadVersion;
  const uint8_t* body = data + kHeaderBytes;
  const size_t bodyLength = length - kHeaderBytes;
  out.payload = nullptr;
  out.payloadLength = 0;
  switch (data[3]) {
    case static_cast<uint8_t>(Type::Login):
      if (bodyLength != 8 + kIdLength) return ParseError::BadLength;
      out.type = Type::Login;
      out.nonce = byte_order::LoadLe64(body);
      out.account.assign(reinterpret_cast<const char*>(body + 8), kIdLength);
      return IsValidId(out.account) ? ParseError::None : ParseError::BadAccount;
    case static_cast<uint8_t>(Type::LoginOk):
      if (bodyLength != 16) return ParseError::BadLength;
      out.type = Type::LoginOk;
      out.nonce = byte_order::LoadLe64(body);
      out.token = byte_order::LoadLe64(body + 8);
      return ParseError::None;
    case static_cast<uint8_t>(Type::LoginRefused):
      if (bodyLength != 9) return ParseError::BadLength;
      out.type = Type::LoginRefused;
      out.nonce = byte_order::LoadLe64(body);
      out.reason = body[8];
      return ParseError::None;
    case static_cast<uint8_t>(Type::Logout):
    case static_cast<uint8_t>(Type::Ping):
    case static_cast<uint8_t>(Type::Pong):
    case static_cast<uint8_t>(Type::NotLoggedIn):
    case static_cast<uint8_t>(Type::Kicked):
      if (bodyLength != 8) return ParseError::BadLength;
      out.type = static_cast<Type>(data[3]);
      out.token = byte_order::LoadLe64(body);
      return ParseError::None;
    case static_cast<uint8_t>(Type::Send): {
      if (length < kSendFixedBytes) return ParseError::BadLength;
      out.type = Type::Send;
      out.token = byte_order::LoadLe64(body);
      ParseError e = detail::ReadRoute(body + 8, out);
      if (e != ParseError::None) return e;
      out.payload = data + kSendFixedBytes;
      out.payloadLength = length - kSendFixedBytes;
      return ParseError::None;
    }
    case static_cast<uint8_t>(Type::NoRoute): {
      if (length != kSendFixedBytes) return ParseError::BadLength;
      out.type = Type::NoRoute;
      out.token = byte_order::LoadLe64(body);
      return detail::ReadRoute(body + 8, out);
    }
    case static_cast<uint8_t>(Type::Deliver): {
      if (length < kDeliverFixedBytes) return ParseError::BadLength;
      out.type = Type::Deliver;
      ParseError e = detail::ReadRoute(body, out);
      if (e != ParseError::None) return e;
      out.payload = data + kDeliverFixedBytes;
      out.payloadLength = length - kDeliverFixedBytes;
      return ParseError::None;
    }
    default:
      return ParseError::UnknownType;
  }
}

// Encoders. Ids must be valid (callers check); payloads longer than kMaxPayloadBytes are the
// caller's error and are refused before encoding.
inline std::string EncodeHeader(Type type) {
  std::string out(kHeaderBytes, '\0');
  out[0] = static_cast<char>(kMagic0);
  out[1] = static_cast<char>(kMagic1);
  out[2] = static_cast<char>(kVersion);
  out[3] = static_cast<char>(type);
  return out;
}

inline std::string EncodeU64(uint64_t v) {
  std::string out(8, '\0');
  byte_order::StoreLe64(reinterpret_cast<uint8_t*>(out.data()), v);
  return out;
}

inline std::string EncodeLogin(uint64_t nonce, std::string_view account) {
  std::string out = EncodeHeader(Type::Login) + EncodeU64(nonce);
  out.append(kIdLength, '\0');
  detail::WriteId(reinterpret_cast<uint8_t*>(out.data()) + kHeaderBytes + 8, account);
  return out;
}

inline std::string EncodeLoginOk(uint64_t nonce, uint64_t token) {
  return EncodeHeader(Type::LoginOk) + EncodeU64(nonce) + EncodeU64(token);
}

inline std::string EncodeLoginRefused(uint64_t nonce, uint8_t reason) {
  return EncodeHeader(Type::LoginRefused) + EncodeU64(nonce) + std::string(1, static_cast<char>(reason));
}

// Logout, Ping, Pong, NotLoggedIn and Kicked.
inline std::string EncodeTokenPacket(Type type, uint64_t token) {
  return EncodeHeader(type) + EncodeU64(token);
}

inline std::string EncodeRoute(Kind kind, std::string_view peer, std::string_view proxy) {
  std::string out(1 + 2 * kIdLength, '\0');
  out[0] = static_cast<char>(kind);
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  detail::WriteId(p + 1, peer);
  if (!proxy.empty()) detail::WriteId(p + 1 + kIdLength, proxy);
  return out;
}

inline std::string EncodeSend(uint64_t token, Kind kind, std::string_view peer, std::string_view proxy,
                              const void* payload, size_t length) {
  std::string out = EncodeHeader(Type::Send) + EncodeU64(token) + EncodeRoute(kind, peer, proxy);
  if (length) out.append(static_cast<const char*>(payload), length);
  return out;
}

inline std::string EncodeNoRoute(uint64_t token, Kind kind, std::string_view peer, std::string_view proxy) {
  return EncodeHeader(Type::NoRoute) + EncodeU64(token) + EncodeRoute(kind, peer, proxy);
}

inline std::string EncodeDeliver(Kind kind, std::string_view sender, std::string_view proxy,
                                 const void* payload, size_t length) {
  std::string out = EncodeHeader(Type::Deliver) + EncodeRoute(kind, sender, proxy);
  if (length) out.append(static_cast<const char*>(payload), length);
  return out;
}

}  // namespace tunnel_wire
