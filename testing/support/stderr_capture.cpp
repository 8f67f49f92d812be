#include <unistd.h>

#include <cstdio>

#include "testing/support.h"

namespace testing_support {

std::string CaptureStderr(const std::function<void()>& action) {
  // An unnamed file, so that parallel test processes never share the capture.
  std::FILE* capture = std::tmpfile();
  if (!capture) return std::string();
  std::fflush(stderr);
  const int saved = dup(2);
  dup2(fileno(capture), 2);
  action();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  std::rewind(capture);
  char chunk[4096];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, capture)) > 0) text.append(chunk, got);
  std::fclose(capture);
  return text;
}

}  // namespace testing_support
