/*
 * Catches fatal signals, writes a text report and a binary dump, starts a reporter program and
 * lets the process die of the same signal. Install readies the paths, argument strings, alternate
 * stack and unwinder beforehand, because a crashed thread may hold the heap lock. The handler
 * reads this state through g_prepared without a lock, so Install publishes it before setting the
 * handlers and Remove frees it after restoring the old ones. On the first crash OnFatalSignal
 * stores the marker, then runs WriteErrorLog, WriteDump and StartReporter.
 */
#include "foundation/CrashHook.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "foundation/app_state.h"
#include "foundation/string_helpers.h"
#include "platform/win32/standin/native_path.h"
#include "windows.h"

extern char** environ;

namespace {

// A signal's index here is also its slot in Prepared::previous, so Install and Remove must walk
// the table alike.
const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr size_t kAltStackBytes = 256 * 1024;
constexpr size_t kPathBytes = 4096;
constexpr size_t kMaxReporterArguments = 16;
constexpr size_t kStackDumpBytes = 16 * 1024;
constexpr size_t kCodeDumpBytes = 32;
constexpr int kBacktraceFrames = 64;
constexpr uint32_t kDumpVersion = 1;

// These numbers are written to the dump, so changing one changes the file format. Each record is
// its kind, a 32-bit payload length and the payload, which lets a reader step over a kind it does
// not know.
enum DumpRecord : uint32_t { kEnd = 0, kRegisters = 1, kMemory = 2, kMaps = 3, kStateTrail = 4 };

// What the handler uses, set up by Install; never freed while the hook is installed.
struct Prepared {
  char errorLogPath[kPathBytes];
  char dumpPath[kPathBytes];
  char reporterPath[kPathBytes];
  std::vector<std::string> reporterStrings;
  // Room for the reporter's path, 16 arguments and the closing null, 18 pointers in all.
  char* reporterArgv[kMaxReporterArguments + 2];
  struct sigaction previous[kSignalCount];
  stack_t previousStack;
};

Prepared* g_prepared = nullptr;
std::mutex g_installLock;
// Set by the first crash and not reset, not even by Remove. A later entry into the handler, such
// as a different fault raised while the report is written, skips the report and goes straight to
// dying.
std::atomic<bool> g_crashing{false};
std::atomic<volatile uint32_t*> g_markerWord{nullptr};
std::atomic<uint32_t> g_markerValue{0};
// Static, so it exists without an allocation. It lets the handler run on the installing thread
// even when that thread's own stack has overflowed.
alignas(16) unsigned char g_altStack[kAltStackBytes];
// Shared by CopyFileInto and WriteMemoryRecord to keep 4 KB off the handler's stack. They run one
// after the other, and g_crashing keeps a second report from using it at the same time.
unsigned char g_copyBuffer[4096];

// ---- async-signal-safe output ---------------------------------------------------------------

void WriteAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // A short write continues with the remaining bytes and an interrupted one is repeated. After
    // another error the rest is dropped without telling the caller, and the report goes on.
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

void Text(int fd, const char* text) { WriteAll(fd, text, strlen(text)); }

// Writes a fixed number of digits, highest first: 0x2a with 4 digits gives "0x002a". The buffer is
// sized for the default of 16 digits.
void Hex(int fd, uint64_t value, int digits = 16) {
  char out[19] = "0x";
  for (int i = 0; i < digits; ++i) out[2 + i] = "0123456789abcdef"[(value >> (4 * (digits - 1 - i))) & 15];
  WriteAll(fd, out, 2 + static_cast<size_t>(digits));
}

void Decimal(int fd, int64_t value) {
  char out[24];
  int n = 0;
  // Adding 1 before negating keeps the smallest int64_t from overflowing: -42 becomes 41, then 42.
  // The digits are filled in from the end of the buffer, and the do loop makes zero print as "0".
  uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
  do {
    out[sizeof out - 1 - n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (value < 0) out[sizeof out - 1 - n++] = '-';
  WriteAll(fd, out + sizeof out - n, static_cast<size_t>(n));
}

void U32(int fd, uint32_t value) { WriteAll(fd, &value, sizeof value); }
void U64(int fd, uint64_t value) { WriteAll(fd, &value, sizeof value); }

// Reads our own memory without faulting on an address that is not mapped.
size_t ReadOwnMemory(uint64_t address, void* out, size_t size) {
  iovec local{out, size};
  iovec remote{reinterpret_cast<void*>(address), size};
  ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  // A failed read counts as 0 bytes, so callers need to look only at the size.
  return n > 0 ? static_cast<size_t>(n) : 0;
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGSYS: return "SIGSYS";
    case SIGTRAP: return "SIGTRAP";
    default: return "signal";
  }
}

// ---- registers ------------------------------------------------------------------------------

#if defined(__x86_64__)
const char* const kRegisterNames[] = {"R8",  "R9",  "R10", "R11", "R12", "R13",    "R14", "R15",
                                      "RDI", "RSI", "RBP", "RBX", "RDX", "RAX",    "RCX", "RSP",
                                      "RIP", "EFL", "CSGSFS", "ERR", "TRAPNO", "OLDMASK", "CR2"};
// The names must stand in the index order of gregs, because one index selects both the name and
// the value.
constexpr size_t kRegisterCount = sizeof kRegisterNames / sizeof kRegisterNames[0];
uint64_t Register(const ucontext_t* context, size_t i) { return static_cast<uint64_t>(context->uc_mcontext.gregs[i]); }
uint64_t InstructionPointer(const ucontext_t* context) { return Register(context, REG_RIP); }
uint64_t StackPointer(const ucontext_t* context) { return Register(context, REG_RSP); }
#elif defined(__aarch64__)
const char* const kRegisterNames[] = {"X0",  "X1",  "X2",  "X3",  "X4",  "X5",  "X6",  "X7",  "X8",
                                      "X9",  "X10", "X11", "X12", "X13", "X14", "X15", "X16", "X17",
                                      "X18", "X19", "X20", "X21", "X22", "X23", "X24", "X25", "X26",
                                      "X27", "X28", "X29", "X30", "SP",  "PC",  "PSTATE"};
constexpr size_t kRegisterCount = sizeof kRegisterNames / sizeof kRegisterNames[0];
// The index follows kRegisterNames: 0 to 30 are X0 to X30, then come SP, PC and PSTATE.
uint64_t Register(const ucontext_t* context, size_t i) {
  if (i < 31) return context->uc_mcontext.regs[i];
  if (i == 31) return context->uc_mcontext.sp;
  if (i == 32) return context->uc_mcontext.pc;
  return context->uc_mcontext.pstate;
}
uint64_t InstructionPointer(const ucontext_t* context) { return context->uc_mcontext.pc; }
uint64_t StackPointer(const ucontext_t* context) { return context->uc_mcontext.sp; }
#else
const char* const kRegisterNames[] = {"none"};
// With a count of 0 the register loops do nothing on other processors, while the rest of the
// report is still written.
constexpr size_t kRegisterCount = 0;
uint64_t Register(const ucontext_t*, size_t) { return 0; }
uint64_t InstructionPointer(const ucontext_t*) { return 0; }
uint64_t StackPointer(const ucontext_t*) { return 0; }
#endif

// ---- the two files ---------------------------------------------------------------------------

void WriteErrorLog(int signal, const siginfo_t* info, const ucontext_t* context) {
  // O_TRUNC replaces the report of an earlier crash, O_NOFOLLOW refuses a symbolic link under that
  // name, and mode 0600 limits a newly created file to its owner.
  int fd = open(g_prepared->errorLogPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  Text(fd, "agentdesk crash report\r\nTime (seconds since 1970): ");
  Decimal(fd, now.tv_sec);
  Text(fd, "\r\nProcess: ");
  Decimal(fd, getpid());
  Text(fd, "  Thread: ");
  Decimal(fd, static_cast<int64_t>(syscall(SYS_gettid)));
  Text(fd, "\r\nSignal: ");
  Decimal(fd, signal);
  Text(fd, " (");
  Text(fd, SignalName(signal));
  Text(fd, ")  Code: ");
  Decimal(fd, info ? info->si_code : 0);
  Text(fd, "\r\nFault address: ");
  Hex(fd, info ? reinterpret_cast<uint64_t>(info->si_addr) : 0);
  Text(fd, "\r\n\r\nRegisters:\r\n");
  for (size_t i = 0; context && i < kRegisterCount; ++i) {
    Text(fd, kRegisterNames[i]);
    Text(fd, "=");
    Hex(fd, Register(context, i));
    // Four registers to a line; the second test ends the last line when it is shorter, as with 23
    // registers.
    Text(fd, (i % 4 == 3 || i + 1 == kRegisterCount) ? "\r\n" : "  ");
  }
  if (context) {
    const uint64_t ip = InstructionPointer(context);
    unsigned char code[kCodeDumpBytes];
    // The instruction pointer may itself be the bad address, as after a call through a null
    // pointer, so the bytes are not read directly.
    const size_t got = ReadOwnMemory(ip, code, sizeof code);
    Text(fd, "\r\nBytes at the instruction pointer ");
    Hex(fd, ip);
    Text(fd, ":");
    for (size_t i = 0; i < got; ++i) {
      Text(fd, " ");
      char pair[2] = {"0123456789abcdef"[code[i] >> 4], "0123456789abcdef"[code[i] & 15]};
      WriteAll(fd, pair, 2);
    }
    if (got == 0) Text(fd, " (not readable)");
    Text(fd, "\r\n");
  }
  Text(fd, "\r\nBacktrace:\r\n");
  void* frames[kBacktraceFrames];
  const int count = backtrace(frames, kBacktraceFrames);
  // Writes straight to the descriptor; backtrace_symbols would return memory from malloc, which
  // the handler must not call.
  backtrace_symbols_fd(frames, count, fd);
  Text(fd, "\r\nState trail (oldest first):");
  uint16_t trail[kAppStateTrailLength];
  const size_t codes = CopyAppStateTrail(trail, kAppStateTrailLength);
  for (size_t i = 0; i < codes; ++i) {
    Text(fd, " ");
    Decimal(fd, trail[i]);
  }
  Text(fd, "\r\n");
  close(fd);
}

void CopyFileInto(int fd, const char* path) {
  int in = open(path, O_RDONLY | O_CLOEXEC);
  if (in < 0) return;
  for (;;) {
    ssize_t n = read(in, g_copyBuffer, sizeof g_copyBuffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    WriteAll(fd, g_copyBuffer, static_cast<size_t>(n));
  }
  close(in);
}

// Writes the address and as many bytes as can be read from it on. If the first two 4096-byte
// chunks of a 16384-byte request are readable and the third is not, the length field is 8 + 8192 =
// 8200.
void WriteMemoryRecord(int fd, uint64_t address, size_t size) {
  // The length goes first, so the bytes are read once to learn how many there are.
  size_t readable = 0;
  while (readable < size) {
    size_t chunk = size - readable < sizeof g_copyBuffer ? size - readable : sizeof g_copyBuffer;
    size_t got = ReadOwnMemory(address + readable, g_copyBuffer, chunk);
    readable += got;
    if (got < chunk) break;
  }
  U32(fd, kMemory);
  U32(fd, static_cast<uint32_t>(8 + readable));
  U64(fd, address);
  for (size_t done = 0; done < readable;) {
    size_t chunk = readable - done < sizeof g_copyBuffer ? readable - done : sizeof g_copyBuffer;
    size_t got = ReadOwnMemory(address + done, g_copyBuffer, chunk);
    // Memory may change between the two passes. Zeros fill what can no longer be read, so the
    // payload keeps the length already written.
    if (got < chunk) std::memset(g_copyBuffer + got, 0, chunk - got);
    WriteAll(fd, g_copyBuffer, chunk);
    done += chunk;
  }
}

// The file starts with 32 bytes: the 8-byte mark, four 32-bit words and the 64-bit fault address.
// Records follow, closed by a kEnd record of length 0. Integers are in the machine's own byte
// order, so a dump is to be read with that in mind.
void WriteDump(int signal, const siginfo_t* info, const ucontext_t* context) {
  int fd = open(g_prepared->dumpPath, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  WriteAll(fd, "ADCRASH", 8);  // with its NUL: 8 bytes
  U32(fd, kDumpVersion);
  U32(fd, static_cast<uint32_t>(signal));
  U32(fd, static_cast<uint32_t>(info ? info->si_code : 0));
  U32(fd, static_cast<uint32_t>(getpid()));
  U64(fd, info ? reinterpret_cast<uint64_t>(info->si_addr) : 0);

  if (context) {
    U32(fd, kRegisters);
    // The payload is the count word and 8 bytes per register: 4 + 8 * 23 = 188 for the x86-64
    // table.
    U32(fd, static_cast<uint32_t>(4 + 8 * kRegisterCount));
    U32(fd, static_cast<uint32_t>(kRegisterCount));
    for (size_t i = 0; i < kRegisterCount; ++i) U64(fd, Register(context, i));
    WriteMemoryRecord(fd, InstructionPointer(context), kCodeDumpBytes);
    WriteMemoryRecord(fd, StackPointer(context), kStackDumpBytes);
  }

  // The map's length is known only once it is written: patch it in afterwards.
  U32(fd, kMaps);
  const off_t lengthAt = lseek(fd, 0, SEEK_CUR);
  U32(fd, 0);
  CopyFileInto(fd, "/proc/self/maps");
  const off_t end = lseek(fd, 0, SEEK_CUR);
  // Counts only the bytes after the length word: with the word at 100 and the end at 5104 the
  // length is 5000. pwrite leaves the file position alone, so the next record still lands at the
  // end. If lseek failed, the length stays 0.
  if (lengthAt >= 0 && end >= lengthAt + 4) {
    const uint32_t length = static_cast<uint32_t>(end - lengthAt - 4);
    pwrite(fd, &length, sizeof length, lengthAt);
  }

  uint16_t trail[kAppStateTrailLength];
  const size_t codes = CopyAppStateTrail(trail, kAppStateTrailLength);
  U32(fd, kStateTrail);
  U32(fd, static_cast<uint32_t>(2 * codes));
  WriteAll(fd, trail, 2 * codes);
  U32(fd, kEnd);
  U32(fd, 0);
  close(fd);
}

// The parent returns at once, also when fork fails, and does not wait for the reporter.
void StartReporter() {
  pid_t child = fork();
  if (child != 0) return;
  sigset_t none;
  sigemptyset(&none);
  // The child inherits the mask with the crash signal blocked, and execve would pass it on to the
  // reporter.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // A fault in the child before execve must end the child and not enter the crash handler again.
  for (int signal : kSignals) ::signal(signal, SIG_DFL);
  execve(g_prepared->reporterPath, g_prepared->reporterArgv, environ);
  // Reached only when execve fails. _exit skips the exit handlers and stream flushing inherited
  // from the crashed process.
  _exit(127);
}

void OnFatalSignal(int signal, siginfo_t* info, void* rawContext) {
  if (!g_crashing.exchange(true)) {
    // Comes first because it is a single store that needs no file, so the mark is set even if
    // writing the reports fails.
    if (volatile uint32_t* marker = g_markerWord.load()) *marker = g_markerValue.load();
    const auto* context = static_cast<const ucontext_t*>(rawContext);
    WriteErrorLog(signal, info, context);
    WriteDump(signal, info, context);
    StartReporter();
  }
  // Die of the signal as if nothing had caught it; it stays blocked until the handler returns.
  ::signal(signal, SIG_DFL);
  raise(signal);
}

// False when the conversion gives nothing or the result does not fit with its terminator, so a
// truncated path is not used.
bool NativePath(const std::wstring& path, char (&out)[kPathBytes]) {
  DWORD n = GetNativePathA(path.c_str(), out, kPathBytes);
  return n > 0 && n < kPathBytes;
}

}  // namespace

bool CrashHook::Install(const std::wstring& folder, const std::wstring& reporter,
                        const std::vector<std::wstring>& reporterArguments) {
  std::lock_guard<std::mutex> guard(g_installLock);
  // One hook at a time: a second Install fails until Remove has run. The names below are joined to
  // folder as it stands, with no separator added.
  if (g_prepared || reporterArguments.size() > kMaxReporterArguments) return false;
  auto* prepared = new Prepared{};
  if (!NativePath(folder + kErrorLogName, prepared->errorLogPath) || !NativePath(folder + kDumpName, prepared->dumpPath) ||
      !NativePath(reporter, prepared->reporterPath)) {
    delete prepared;
    return false;
  }
  prepared->reporterStrings.push_back(prepared->reporterPath);
  for (const std::wstring& argument : reporterArguments) prepared->reporterStrings.push_back(WideToUtf8(argument));
  size_t i = 0;
  // Pointers are taken only once the vector is complete; growing it could move the strings and
  // leave earlier pointers dangling. The path comes first, as the reporter's argv[0].
  for (std::string& text : prepared->reporterStrings) prepared->reporterArgv[i++] = text.data();
  prepared->reporterArgv[i] = nullptr;

  // The first backtrace loads the unwinder, which a signal handler must not do.
  void* frames[4];
  backtrace(frames, 4);

  stack_t altStack{};
  altStack.ss_sp = g_altStack;
  altStack.ss_size = sizeof g_altStack;
  // Acts on the calling thread only and saves its former alternate stack for Remove. Up to here a
  // failure needs nothing undone but the allocation.
  if (sigaltstack(&altStack, &prepared->previousStack) != 0) {
    delete prepared;
    return false;
  }
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  // Set before the first sigaction, because a signal may arrive as soon as a handler is in place
  // and the handler uses the pointer unchecked.
  g_prepared = prepared;
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  // SA_ONSTACK selects the alternate stack. Without SA_NODEFER the signal being handled stays
  // blocked, while the empty mask lets the other signals still reach the handler.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (size_t s = 0; s < kSignalCount; ++s) sigaction(kSignals[s], &action, &prepared->previous[s]);
  return true;
}

void CrashHook::Remove() {
  std::lock_guard<std::mutex> guard(g_installLock);
  if (!g_prepared) return;
  // The old handlers go back before the delete, so that a signal arriving afterwards does not
  // reach OnFatalSignal with freed paths.
  for (size_t s = 0; s < kSignalCount; ++s) sigaction(kSignals[s], &g_prepared->previous[s], nullptr);
  // Works on the calling thread, so Remove belongs on the thread that called Install.
  sigaltstack(&g_prepared->previousStack, nullptr);
  delete g_prepared;
  g_prepared = nullptr;
}

bool CrashHook::IsInstalled() {
  std::lock_guard<std::mutex> guard(g_installLock);
  return g_prepared != nullptr;
}

void CrashHook::SetCrashMarker(volatile uint32_t* word, uint32_t value) {
  // The value is stored before the word, so a handler that sees a newly set word also finds its
  // value. The word must stay writable while it is registered; null turns the marker off.
  g_markerValue.store(value);
  g_markerWord.store(word);
}
