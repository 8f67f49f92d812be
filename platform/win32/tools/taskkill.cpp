// "taskkill /F [/T] /PID <id>": ends a process by force, with /T its whole tree of descendants
// too (read from /proc, children before the parent so none is re-parented away unseen).
#include <dirent.h>
#include <signal.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "windows.h"

namespace {

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// parent pid -> child pids of every process now.
std::multimap<pid_t, pid_t> ProcessTree() {
  std::multimap<pid_t, pid_t> tree;
  DIR* proc = opendir("/proc");
  if (!proc) return tree;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    // Only names that are digits to the last character are processes; entries such as "self" or
    // "meminfo" are skipped.
    if (end == entry->d_name || *end) continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself hold spaces or ')', so parsing starts
    // after the last one: "42 (a) b) S 7" gives state S and parent 7.
    size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &parent) == 2) {
      tree.emplace(static_cast<pid_t>(parent), static_cast<pid_t>(pid));
    }
  }
  closedir(proc);
  return tree;
}

// The process named on the command line is depth 0; one at depth 64 is still killed, but its
// children are no longer looked up.
void KillTree(pid_t pid, const std::multimap<pid_t, pid_t>& tree, int depth) {
  if (depth < 64) {
    auto range = tree.equal_range(pid);
    for (auto it = range.first; it != range.second; ++it) KillTree(it->second, tree, depth + 1);
  }
  kill(pid, SIGKILL);
}

}  // namespace

int main() {
  int count = 0;
  LPWSTR* items = CommandLineToArgvW(GetCommandLineW(), &count);
  bool force = false, tree = false;
  long pid = 0;
  for (int i = 1; items && i < count; ++i) {
    const std::wstring item = Lower(items[i]);
    if (item == L"/f") force = true;
    else if (item == L"/t") tree = true;
    else if (item == L"/pid" && i + 1 < count) pid = std::wcstol(items[++i], nullptr, 10);
  }
  if (items) LocalFree(items);
  // A missing or non-numeric id leaves pid at 0. Zero and negative values must stop here, because
  // kill() would take them as process groups or as every process.
  if (!force || pid <= 0) {
    std::fprintf(stderr, "taskkill: only \"/F [/T] /PID <id>\" is understood\n");
    return 1;
  }
  // Signal 0 delivers nothing and only tests whether the process can be signalled.
  if (kill(static_cast<pid_t>(pid), 0) != 0) {
    std::fprintf(stderr, "taskkill: no process %ld\n", pid);
    return 128;
  }
  if (tree) {
    // The tree is read once, before the first kill, while the parent links are still intact.
    KillTree(static_cast<pid_t>(pid), ProcessTree(), 0);
  } else {
    kill(static_cast<pid_t>(pid), SIGKILL);
  }
  return 0;
}
