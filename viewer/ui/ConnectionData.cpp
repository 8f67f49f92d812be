/*
 * Holds a connection's typed host and password and turns them into the forms other code needs.
 * setHost feeds the cleaned text to the HostPath base, while setPlainPassword bounds the password
 * so that it fits the single DES block getCryptedPassword encrypts.
 */
#include "viewer/ui/ConnectionData.h"

#include <algorithm>
#include <cstring>

#include "viewer/core/AnsiStringStorage.h"
#include "viewer/core/DesCrypt.h"

ConnectionData::ConnectionData() : HostPath(kDefaultPort) {}

ConnectionData::~ConnectionData() {}

const wchar_t* ConnectionData::passwordTooLongMessage() {
  return L"The password is longer than 8 characters; the remote desktop accepts at most 8.";
}

void ConnectionData::setHost(const wchar_t* host) {
  StringStorage text(host);
  text.removeChars(L" \t\r\n", 4);
  // Kept before parsing, so getHost returns this text even when HostPath refuses it.
  m_typedHost = text;
  AnsiStringStorage ansi(&text);
  set(ansi.getString());
  m_hostIsEmpty = false;
}

void ConnectionData::getHost(StringStorage* host) const { *host = m_typedHost; }

void ConnectionData::getVncHost(StringStorage* host) const {
  AnsiStringStorage ansi(HostPath::getVncHost().c_str());
  ansi.toStringStorage(host);
}

bool ConnectionData::setPlainPassword(const wchar_t* password) {
  StringStorage text(password);
  AnsiStringStorage ansi(&text);
  // The length is taken after conversion, because one character can need several bytes in a
  // multibyte code page.
  if (ansi.getLength() > kMaxPasswordBytes) return false;
  m_password = text;
  return true;
}

void ConnectionData::getPlainPassword(StringStorage* password) const { *password = m_password; }

void ConnectionData::getCryptedPassword(StringStorage* crypted) const {
  AnsiStringStorage ansi(&m_password);
  uint8_t plain[DesCrypt::kBlockSize] = {};
  // The zeroed block supplies the padding: "abc" becomes 61 62 63 and five zero bytes.
  memcpy(plain, ansi.getString(), std::min(ansi.getLength(), sizeof(plain)));
  uint8_t key[DesCrypt::kKeySize];
  DesCrypt::getConnectionFileKey(key);
  DesCrypt des;
  des.setKey(key);
  uint8_t encrypted[DesCrypt::kBlockSize];
  des.processBlock(plain, encrypted);
  crypted->setString(L"");
  for (uint8_t byte : encrypted) {
    StringStorage digits;
    digits.format(L"%02x", byte);
    crypted->appendString(digits.getString());
  }
}
