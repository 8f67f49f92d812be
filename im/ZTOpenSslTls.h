// TLS for the XMPP client's stream, over OpenSSL with memory buffers: the library hands it the
// bytes of the socket and gets back plain text, and the other way round. The server's certificate
// is checked against the given authorities and the IM domain; the verdict goes to the
// connection listener (onTLSConnect) in the library's CertInfo form.
//
// The library's own TLS object keeps its credentials for the life of the process, several MB per
// login; this one frees everything when the connection is cleaned up.
#pragma once

#include <gloox/tlsbase.h>

#include <string>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;

class ZTOpenSslTls : public gloox::TLSBase {
 public:
  // server: the name the certificate must carry.
  ZTOpenSslTls(gloox::TLSHandler* handler, const std::string& server);
  ~ZTOpenSslTls() override;

  bool init(const std::string& clientKey = gloox::EmptyString, const std::string& clientCerts = gloox::EmptyString,
            const gloox::StringList& cacerts = gloox::StringList()) override;
  bool encrypt(const std::string& data) override;
  int decrypt(const std::string& data) override;
  void cleanup() override;
  bool handshake() override;
  void setCACerts(const gloox::StringList& cacerts) override { m_cacerts = cacerts; }
  void setClientCert(const std::string&, const std::string&) override {}

 private:
  void ContinueHandshake();
  void FillCertInfo();
  // Hands what OpenSSL wrote for the wire to the library.
  void FlushOut();
  // Reads every decrypted byte there is and hands it on; the last thing it does, as the
  // library may clean up from inside its handler.
  void ReadPlain();

  SSL_CTX* m_ctx = nullptr;
  SSL* m_ssl = nullptr;
  BIO* m_in = nullptr;   // owned by m_ssl
  BIO* m_out = nullptr;  // owned by m_ssl
  bool m_handshakeDone = false;
};
