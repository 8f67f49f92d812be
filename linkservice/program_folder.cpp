/*
 * Finds the program's own folder once, keeps it behind a lock for later calls, and builds quoted
 * program paths from it.
 */
#include "linkservice/program_folder.h"

#include <mutex>
#include <vector>

#include "linkservice/service_log.h"
#include "windows.h"

namespace {

constexpr DWORD kModulePathBytes = 1024;

// Built on first use: the launcher's application object logs during static initialisation.
struct Folder {
  std::mutex lock;
  bool known = false;
  std::string path;
};
Folder& TheFolder() {
  // Never deleted, so it can still be used while other static objects are being destroyed.
  static Folder* folder = new Folder;
  return *folder;
}

}  // namespace

const std::string& GetProgramFolder() {
  Folder& f = TheFolder();
  std::lock_guard<std::mutex> guard(f.lock);
  if (f.known) return f.path;
  // Set before the lookup, so a failure is remembered as an empty path and not tried again.
  f.known = true;
  std::vector<char> path(kModulePathBytes, 0);
  const DWORD length = GetModuleFileNameA(nullptr, path.data(), kModulePathBytes);
  // A length equal to the buffer size means the path was cut off.
  if (length == 0 || length >= kModulePathBytes) {
    // No log line: the log lives in this folder.
    return f.path;
  }
  std::string full(path.data(), length);
  const size_t slash = full.rfind('\\');
  if (slash != std::string::npos) f.path = full.substr(0, slash + 1);
  return f.path;
}

std::string QuotedProgram(const std::string& folder, const std::string& program) {
  return "\"" + folder + program + "\"";
}

void OverrideProgramFolder(const std::string& folder) {
  Folder& f = TheFolder();
  std::lock_guard<std::mutex> guard(f.lock);
  f.known = true;
  f.path = folder;
  if (!f.path.empty() && f.path.back() != '\\') f.path += '\\';
}
