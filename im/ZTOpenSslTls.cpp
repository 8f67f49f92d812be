/*
 * Runs a TLS client over two memory buffers, so OpenSSL never touches the socket: decrypt() puts
 * received bytes into m_in, and FlushOut() takes from m_out what must be sent. After init(),
 * handshake() sends the first message, and each decrypt() then moves the handshake on until it is
 * done; from there on decrypt() yields plain text and encrypt() is allowed. Results go out through
 * m_handler, which may call cleanup() from inside a callback, so m_ssl must be checked again
 * before it is used after one.
 */
#include "im/ZTOpenSslTls.h"

#include <gloox/tlshandler.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

constexpr size_t kChunkBytes = 16384;

std::string NameText(X509_NAME* name) {
  if (!name) return std::string();
  char text[512];
  X509_NAME_oneline(name, text, sizeof text);
  return text;
}

// Translates OpenSSL's single verdict into the library's flags, which can be combined: an unknown
// signer is also invalid. A code not listed falls to CertInvalid, so only X509_V_OK can give
// CertOk.
int StatusOf(long verifyResult) {
  switch (verifyResult) {
    case X509_V_OK:
      return gloox::CertOk;
    case X509_V_ERR_HOSTNAME_MISMATCH:
      return gloox::CertWrongPeer;
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return gloox::CertExpired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return gloox::CertNotActive;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return gloox::CertInvalid | gloox::CertSignerUnknown;
    case X509_V_ERR_CERT_REVOKED:
      return gloox::CertInvalid | gloox::CertRevoked;
    default:
      return gloox::CertInvalid;
  }
}

}  // namespace

ZTOpenSslTls::ZTOpenSslTls(gloox::TLSHandler* handler, const std::string& server) : gloox::TLSBase(handler, server) {}

ZTOpenSslTls::~ZTOpenSslTls() { cleanup(); }

// Only the authorities are kept; the client key and certificates are ignored. The files are not
// read until handshake(), so setCACerts() still has an effect up to then.
bool ZTOpenSslTls::init(const std::string&, const std::string&, const gloox::StringList& cacerts) {
  m_cacerts = cacerts;
  m_valid = true;
  return true;
}

// Clearing the pointers lets this run any number of times, and makes encrypt() and decrypt()
// refuse until the next handshake().
void ZTOpenSslTls::cleanup() {
  if (m_ssl) SSL_free(m_ssl);  // frees both buffers
  if (m_ctx) SSL_CTX_free(m_ctx);
  m_ssl = nullptr;
  m_ctx = nullptr;
  m_in = nullptr;
  m_out = nullptr;
  m_secure = false;
  m_handshakeDone = false;
}

bool ZTOpenSslTls::handshake() {
  cleanup();
  m_ctx = SSL_CTX_new(TLS_client_method());
  if (!m_ctx) return false;
  SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION);
  bool loaded = false;
  // The load stands left of the || so that every file is tried even after one has succeeded; a
  // single success is enough.
  for (const auto& file : m_cacerts) loaded = SSL_CTX_load_verify_locations(m_ctx, file.c_str(), nullptr) == 1 || loaded;
  if (!loaded) ERR_clear_error();  // no authority: every certificate fails the check below
  // The handshake completes either way; the listener decides on the verdict in m_certInfo.
  SSL_CTX_set_verify(m_ctx, SSL_VERIFY_NONE, nullptr);
  m_ssl = SSL_new(m_ctx);
  m_in = BIO_new(BIO_s_mem());
  m_out = BIO_new(BIO_s_mem());
  if (!m_ssl || !m_in || !m_out) {
    if (m_in && !m_ssl) BIO_free(m_in);
    if (m_out && !m_ssl) BIO_free(m_out);
    cleanup();
    return false;
  }
  SSL_set_bio(m_ssl, m_in, m_out);
  // The first call tells the server which name is wanted, so that it can choose its certificate;
  // the second has the certificate checked against that name, which is where a host name mismatch
  // comes from.
  SSL_set_tlsext_host_name(m_ssl, m_server.c_str());
  SSL_set1_host(m_ssl, m_server.c_str());
  SSL_set_connect_state(m_ssl);
  // Produces the client's first message and sends it. The true returned below means only that the
  // handshake has started; its outcome comes through handleHandshakeResult().
  ContinueHandshake();
  return true;
}

void ZTOpenSslTls::FillCertInfo() {
  m_certInfo = gloox::CertInfo();
  m_certInfo.status = StatusOf(SSL_get_verify_result(m_ssl));
  m_certInfo.chain = m_certInfo.status == gloox::CertOk;
  if (X509* peer = SSL_get1_peer_certificate(m_ssl)) {
    m_certInfo.issuer = NameText(X509_get_issuer_name(peer));
    m_certInfo.server = NameText(X509_get_subject_name(peer));
    X509_free(peer);
  } else {
    // OpenSSL also reports X509_V_OK when the peer sent no certificate, so that case has to be
    // marked here.
    m_certInfo.status |= gloox::CertInvalid;
  }
  m_certInfo.protocol = SSL_get_version(m_ssl);
  m_certInfo.cipher = SSL_get_cipher_name(m_ssl);
  m_certInfo.mac = "AEAD";
  m_certInfo.compression = "NULL";
}

void ZTOpenSslTls::ContinueHandshake() {
  const int result = SSL_do_handshake(m_ssl);
  if (result == 1) {
    m_handshakeDone = true;
    FillCertInfo();
    // The last handshake bytes must leave before the handler is told, since it may start to
    // encrypt at once.
    FlushOut();
    m_secure = true;
    // The listener may refuse the certificate, and the library then cleans up at once.
    gloox::TLSHandler* handler = m_handler;
    handler->handleHandshakeResult(this, true, m_certInfo);
    // The bytes that ended the handshake may have brought application data with them, which would
    // otherwise lie in m_in until more arrived. The test skips this when the handler has cleaned
    // up.
    if (m_ssl && m_handshakeDone) ReadPlain();
    return;
  }
  // Read before any other OpenSSL call can disturb the error state. The flush follows even on
  // failure, so that an alert for the peer still goes out.
  const int error = SSL_get_error(m_ssl, result);
  FlushOut();
  // The normal case between two pieces: the handshake waits for the next decrypt().
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return;
  ERR_clear_error();
  m_certInfo = gloox::CertInfo();
  m_certInfo.status = gloox::CertInvalid;
  m_handler->handleHandshakeResult(this, false, m_certInfo);
}

void ZTOpenSslTls::FlushOut() {
  if (!m_out) return;
  std::string out;
  char buffer[kChunkBytes];
  int n;
  while ((n = BIO_read(m_out, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  if (!out.empty()) m_handler->handleEncryptedData(this, out);
}

// SSL_read() gives at most one record a time, so the loop joins all that are complete into one
// text for the handler. A record that has arrived only in part stays in m_in until decrypt()
// brings the rest.
void ZTOpenSslTls::ReadPlain() {
  std::string plain;
  char buffer[kChunkBytes];
  int n;
  while ((n = SSL_read(m_ssl, buffer, sizeof buffer)) > 0) plain.append(buffer, static_cast<size_t>(n));
  ERR_clear_error();
  FlushOut();  // a read may have to answer the peer (key updates, tickets)
  if (!plain.empty()) m_handler->handleDecryptedData(this, plain);
}

// Refuses before the handshake is done. Empty data writes no record and still returns true.
bool ZTOpenSslTls::encrypt(const std::string& data) {
  if (!m_ssl || !m_handshakeDone) return false;
  size_t done = 0;
  while (done < data.size()) {
    const int n = SSL_write(m_ssl, data.data() + done, static_cast<int>(data.size() - done));
    if (n <= 0) {
      ERR_clear_error();
      return false;
    }
    done += static_cast<size_t>(n);
  }
  FlushOut();
  return true;
}

// Returns the number of encrypted bytes taken, not of plain text produced, which goes to
// handleDecryptedData(); -1 means there is no TLS session.
int ZTOpenSslTls::decrypt(const std::string& data) {
  if (!m_ssl) return -1;
  BIO_write(m_in, data.data(), static_cast<int>(data.size()));
  if (!m_handshakeDone) {
    ContinueHandshake();
    return static_cast<int>(data.size());
  }
  ReadPlain();
  return static_cast<int>(data.size());
}
