// Header-based request signing of the object-storage service: the string to sign is
//   VERB \n Content-MD5 \n Content-Type \n Date \n CanonicalizedHeaders CanonicalizedResource
// where the canonicalized headers are the "x-oss-" headers, names in lower case, sorted, one
// "name:value\n" each, and the resource is "/bucket/key" (or "/bucket/" for the bucket itself).
// The signature is base64(HMAC-SHA1(secret, string to sign)), sent as
//   Authorization: OSS <access key id>:<signature>
#pragma once

#include <ctime>
#include <map>
#include <string>

namespace oss {

// Header name -> value, as sent. Only the "x-oss-" ones take part in the signature.
using HeaderMap = std::map<std::string, std::string>;

struct SignedParts {
  std::string verb;
  std::string contentMd5;
  std::string contentType;
  std::string date;
  HeaderMap headers;
  std::string resource;
};

std::string CanonicalResource(const std::string& bucket, const std::string& key);
std::string CanonicalHeaders(const HeaderMap& headers);
std::string StringToSign(const SignedParts& parts);
std::string Sign(const std::string& secret, const std::string& stringToSign);
std::string AuthorizationValue(const std::string& keyId, const std::string& signature);
// Splits "OSS id:signature"; false when the value has another form.
bool ParseAuthorization(const std::string& value, std::string& keyId, std::string& signature);

// RFC 7231 date in GMT, e.g. "Sun, 06 Nov 1994 08:49:37 GMT".
std::string HttpDate(std::time_t when);

std::string Base64(const std::string& bytes);
std::string Md5Base64(const std::string& bytes);
// Equal strings in time that does not depend on where they differ.
bool ConstantTimeEquals(const std::string& a, const std::string& b);

}  // namespace oss
