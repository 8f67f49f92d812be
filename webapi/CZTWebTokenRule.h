// How the web client proves itself: the token it derives from a server's random value and the
// parameters that carry it on every request. Replaceable, since the vendor may change it.
#pragma once

#include <string>

class CZTWebTokenRule {
 public:
  virtual ~CZTWebTokenRule() = default;
  // The path that answers the random value ("APIResult;" + value + one character).
  virtual std::string RandomPath() const;
  // The token for a random value; empty when none can be made.
  virtual std::string DeriveToken(const std::string& randomValue) const = 0;
  // The query text (without a leading "&") that carries the identity and the token on the
  // request `target` (path and query).
  virtual std::string TokenParameters(const std::wstring& userName, const std::string& token,
                                      const std::string& target) const = 0;
};

// The page-token rule: token = MD5 hex of the random value followed by the key (in the system
// code page); sent as "UserName=" + user name (unless the request names the user already) +
// "&PassPhrase=" + token.
class CZTMd5TokenRule : public CZTWebTokenRule {
 public:
  explicit CZTMd5TokenRule(const std::wstring& key);
  std::string DeriveToken(const std::string& randomValue) const override;
  std::string TokenParameters(const std::wstring& userName, const std::string& token,
                              const std::string& target) const override;

 private:
  std::string key_;
};
