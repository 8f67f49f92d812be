/*
 * Derives the token from a server's random value and the stored key, and builds the query text
 * that carries it. An empty random value gives an empty token.
 */
#include "webapi/CZTWebTokenRule.h"

#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"

std::string CZTWebTokenRule::RandomPath() const { return "/vmt2016/ztapi/getrand.php"; }

CZTMd5TokenRule::CZTMd5TokenRule(const std::wstring& key) : key_(WideToAnsi(key)) {}

std::string CZTMd5TokenRule::DeriveToken(const std::string& randomValue) const {
  if (randomValue.empty()) return {};
  return Md5Hex(randomValue + key_);
}

std::string CZTMd5TokenRule::TokenParameters(const std::wstring& userName, const std::string& token,
                                             const std::string& target) const {
  // The leading "?" or "&" makes this match a whole parameter name, so "&OldUserName=" does not
  // count as naming the user.
  const bool named = target.find("?UserName=") != std::string::npos || target.find("&UserName=") != std::string::npos;
  std::string out = named ? "" : "UserName=" + UrlEncode(WideToAnsi(userName)) + "&";
  return out + "PassPhrase=" + UrlEncode(token);
}
