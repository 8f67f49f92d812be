// The data of one connection: the host path as typed with its parts, and the password.
#pragma once
#include "viewer/core/HostPath.h"
#include "viewer/core/StringStorage.h"

class ConnectionData : public HostPath {
 public:
  // RFB's VNC authentication takes at most this many password bytes.
  static constexpr size_t kMaxPasswordBytes = 8;
  static constexpr int kDefaultPort = 5900;

  ConnectionData();
  ~ConnectionData() override;

  // Blanks, tabs and line breaks are dropped before the text is parsed; a text HostPath refuses
  // leaves the path empty.
  void setHost(const wchar_t* host);
  void getHost(StringStorage* host) const;
  void getVncHost(StringStorage* host) const;
  bool isEmpty() const { return m_hostIsEmpty; }

  // False, with the password left as it was, for one longer than kMaxPasswordBytes in the system
  // code page: cutting it would silently authenticate with another password.
  bool setPlainPassword(const wchar_t* password);
  void getPlainPassword(StringStorage* password) const;
  // The password as saved in connection files: DES of its bytes padded with zeros to eight, as
  // sixteen lowercase hexadecimal digits.
  void getCryptedPassword(StringStorage* crypted) const;

  static const wchar_t* passwordTooLongMessage();

 private:
  StringStorage m_typedHost;
  StringStorage m_password;
  bool m_hostIsEmpty = true;
};
