// The object-storage client subset the courier uses: put an object from a local file and get an
// object into a local file, each one signed HTTP request (see OssSigner.h) over libcurl.
//
// Local paths are UTF-8 Windows paths, opened through the Win32 layer. A download is written to
// the path with ".tmp" appended and renamed onto the path only when the answer is 2xx and every
// byte it announced has arrived; otherwise the temporary file is removed and the path is left
// as it was, so an error page is never mistaken for the object.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace oss {

struct Options {
  // "host[:port]", optionally with "http://" or "https://" in front (https when none is given).
  // Bucket names go in front of a host name; an address or "localhost" takes them in the path.
  std::string endpoint;
  std::string keyId;
  std::string keySecret;
  long connectTimeoutMs = 10000;
  // A transfer that moves no byte for this long ends with "RequestTimeout".
  long stallTimeoutSeconds = 30;
};

// Codes below zero are failures before or beside an HTTP answer.
constexpr long kTransportFailure = -1;
constexpr long kLocalFileFailure = -2;
constexpr long kBadArgument = -3;

struct Status {
  long httpCode = 0;
  std::string errorCode;     // the service's error code, or this client's for its own failures
  std::string errorMessage;  // a readable description
  std::string requestId;
  bool Succeeded() const { return httpCode > 0 && httpCode / 100 == 2; }
};

// Called on the transferring thread with the bytes moved so far and the total, whenever they
// change (the total is 0 until a download's length is known).
using Progress = std::function<void(int64_t done, int64_t total)>;

// Once per process before the first transfer; 0 on success, libcurl's code otherwise.
int Initialize();

std::string ObjectUrl(const Options& options, const std::string& bucket, const std::string& key);

Status PutObjectFromFile(const Options& options, const std::string& bucket, const std::string& key,
                         const std::string& localPath, const Progress& progress);
Status GetObjectToFile(const Options& options, const std::string& bucket, const std::string& key,
                       const std::string& localPath, const Progress& progress);

// The <Error><Code>..</Code><Message>..</Message><RequestId>..</RequestId></Error> body of a
// failed request; false when the body is not such a document.
bool ParseErrorBody(const std::string& body, Status& status);

}  // namespace oss
