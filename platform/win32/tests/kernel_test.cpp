/*
 * Runs the Win32 calls for threads, locks, events, mutexes, file mappings, clocks, priority and
 * affinity, inside one process and between two. For the latter a test creates named objects and
 * starts a child in one of the TEST_CHILD_MODE bodies, which opens the same names and answers with
 * its exit code; where the child has to get somewhere first, it signals a named event. A name
 * lives as long as a handle or view holds it, so the order of closing matters before a test checks
 * that it is gone. Last-error codes are part of the results, and a create call that succeeds uses
 * them to tell a new object from an existing one.
 */
#include <gtest/gtest.h>
#include <thread>
#include <sched.h>
#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core.h"
#include "testing/support.h"
#include "windows.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;

// The value is a plain long, so the threads may touch it only while they own the lock.
struct Counter {
  CRITICAL_SECTION lock;
  long value = 0;
};

constexpr int kIncrementsPerThread = 50000;

// Read and write are separate statements, so two threads inside the section at once would
// overwrite each other's increments. Two enters need two leaves: after the first leave the thread
// still owns the section. The result 7 is there to be found again as the thread's exit code.
DWORD WINAPI IncrementMany(LPVOID parameter) {
  auto* counter = static_cast<Counter*>(parameter);
  for (int i = 0; i < kIncrementsPerThread; ++i) {
    EnterCriticalSection(&counter->lock);
    EnterCriticalSection(&counter->lock);  // recursive for the owner
    long seen = counter->value;
    counter->value = seen + 1;
    LeaveCriticalSection(&counter->lock);
    LeaveCriticalSection(&counter->lock);
  }
  return 7;
}

// Four threads of 50000 increments must end at exactly 200000; a lower sum means the section let
// two of them in together.
TEST(Win32Threads, CriticalSectionUnderContentionLosesNoIncrements) {
  Counter counter;
  InitializeCriticalSection(&counter.lock);
  HANDLE threads[4];
  DWORD ids[4];
  for (int i = 0; i < 4; ++i) {
    threads[i] = CreateThread(nullptr, 0, IncrementMany, &counter, 0, &ids[i]);
    ASSERT_NE(threads[i], nullptr);
    EXPECT_NE(ids[i], GetCurrentThreadId());
  }
  // The wait-all has to come before the counter is read, because the read takes no lock, and
  // before the exit codes, which are final only once a thread has ended.
  ASSERT_EQ(WaitForMultipleObjects(4, threads, TRUE, 30000), WAIT_OBJECT_0);
  EXPECT_EQ(counter.value, 4L * kIncrementsPerThread);
  for (HANDLE thread : threads) {
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(CloseHandle(thread));
  }
  DeleteCriticalSection(&counter.lock);
}

// Two events put the threads in step: the holder reports that it is inside the section, and stays
// there until the test lets it go. No result hangs on how fast either thread runs.
TEST(Win32Threads, TryEnterFailsWhileAnotherThreadHoldsTheSection) {
  CRITICAL_SECTION lock;
  InitializeCriticalSection(&lock);
  HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Lives on the test's stack, so the holder must have ended before the test returns; the wait
  // after SetEvent(release) sees to that.
  struct Shared {
    CRITICAL_SECTION* lock;
    HANDLE entered, release;
  } shared{&lock, entered, release};
  HANDLE holder = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* s = static_cast<Shared*>(p);
        EnterCriticalSection(s->lock);
        SetEvent(s->entered);
        WaitForSingleObject(s->release, INFINITE);
        LeaveCriticalSection(s->lock);
        return 0;
      },
      &shared, 0, nullptr);
  // Without this wait the test could try the section before the holder has entered it, and get it.
  ASSERT_EQ(WaitForSingleObject(entered, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(holder, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // A thread handle is signaled when its thread ends, so waiting on a running one times out.
  EXPECT_EQ(WaitForSingleObject(holder, 20), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(TryEnterCriticalSection(&lock));
  SetEvent(release);
  ASSERT_EQ(WaitForSingleObject(holder, 10000), WAIT_OBJECT_0);
  // The holder left the section before it ended, so the same call now succeeds and needs its own
  // leave.
  EXPECT_TRUE(TryEnterCriticalSection(&lock));
  LeaveCriticalSection(&lock);
  DeleteCriticalSection(&lock);
  for (HANDLE h : {entered, release, holder}) CloseHandle(h);
}

TEST(Win32Waits, WaitAnyAndAllOnEventsWithTimeOuts) {
  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE autoReset = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // The order decides the answers below: manual is index 0 and autoReset is index 1.
  HANDLE both[] = {manual, autoReset};

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 30), static_cast<DWORD>(WAIT_TIMEOUT));
  // A timeout may come late but not early, so only the lower bound is checked.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);

  // Any: the lowest signaled index; an auto-reset event is taken by the wait that reports it.
  SetEvent(autoReset);
  // Taking the event resets it, which is why the same wait on the next line times out.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(manual);
  SetEvent(autoReset);
  // Both are set, but only the reported object is affected: autoReset is not consumed here and is
  // still there to be found at index 1 once manual has been reset.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);  // manual stays set
  ResetEvent(manual);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);

  // All: nothing is taken until every object is signaled at once.
  SetEvent(autoReset);
  // Only autoReset is set, so the wait-all runs into its timeout and must leave that event as it
  // was.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_OBJECT_0) << "the failed wait-all took the event";
  SetEvent(autoReset);
  SetEvent(manual);
  // A wait-all that succeeds takes every object at once: autoReset is reset by it, while manual
  // stays signaled, as the next two waits show.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoReset, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);

  for (HANDLE h : both) CloseHandle(h);
}

// The wait starts with nothing signaled and has no timeout, so only the SetEvent 50 ms later can
// end it. The pause makes it likely that the waiter is already asleep by then.
TEST(Win32Waits, SetEventFromAnotherThreadWakesAnEndlessWait) {
  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE autoReset = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE setter = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        Sleep(50);
        SetEvent(static_cast<HANDLE>(p));
        return 0;
      },
      autoReset, 0, nullptr);
  HANDLE waitOn[] = {manual, autoReset, setter};
  // The count of 2 leaves the setter's handle out; it sits in the array so that the loop at the
  // end closes it too.
  EXPECT_EQ(WaitForMultipleObjects(2, waitOn, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForSingleObject(setter, 10000), WAIT_OBJECT_0);
  for (HANDLE h : waitOn) CloseHandle(h);
}

// Each row must fail the wait with its own error code. The event is created signaled, so a call
// that missed the bad argument would succeed at once instead of timing out.
TEST(Win32Waits, BadArgumentsFailTheWait) {
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  // Also serves the row with too many handles: the array has just two, so the count must be
  // refused before the handles are read.
  HANDLE twice[] = {event, event};
  HANDLE unknown[] = {event, reinterpret_cast<HANDLE>(0x7777)};
  struct Case {
    const char* what;
    DWORD count;
    const HANDLE* handles;
    BOOL waitAll;
    DWORD error;
  } cases[] = {
      {"no handles", 0, twice, FALSE, ERROR_INVALID_PARAMETER},
      {"too many handles", MAXIMUM_WAIT_OBJECTS + 1, twice, FALSE, ERROR_INVALID_PARAMETER},
      {"unknown handle", 2, unknown, FALSE, ERROR_INVALID_HANDLE},
      {"same handle twice in wait-all", 2, twice, TRUE, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // Clears the code of the row before, which could otherwise pass for this one's.
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.waitAll, 0), WAIT_FAILED) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0) << "wait-any may repeat a handle";
  EXPECT_FALSE(SetEvent(reinterpret_cast<HANDLE>(0x7777)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(event);
}

// Opens the named events of the parent, reports that it is ready, and waits for the wake-up
// together with an unnamed event of its own.
TEST_CHILD_MODE(wait_named_event) {
  // Signaling needs EVENT_MODIFY_STATE, while waiting needs only SYNCHRONIZE, so wake is opened
  // with that alone.
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, L"Local\\kernel-test-ready");
  HANDLE wake = OpenEventW(SYNCHRONIZE, FALSE, L"Local\\kernel-test-wake");
  HANDLE own = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Exit codes: 2 if an event could not be opened or created, 0 if wake ended the wait at index 1,
  // 1 for any other result such as the timeout.
  if (!ready || !wake || !own) return 2;
  SetEvent(ready);
  HANDLE waitOn[] = {own, wake};
  return WaitForMultipleObjects(2, waitOn, FALSE, 20000) == WAIT_OBJECT_0 + 1 ? 0 : 1;
}

// The parent must create both events before it starts the child, since the child only opens them.
// One wait there mixes an unnamed event with a named one, and the named one has to end it.
TEST(Win32NamedEvents, EventSetInOneProcessWakesAWaiterInAnother) {
  HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, L"Local\\kernel-test-ready");
  HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, L"Local\\kernel-test-wake");
  ASSERT_NE(ready, nullptr);
  ASSERT_NE(wake, nullptr);
  // A successful create sets the code to success for a new name, so this shows that no earlier
  // wake event was still around.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  ChildProcess child;
  ASSERT_TRUE(child.startChild("wait_named_event"));
  ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
  Sleep(30);  // let the child go to sleep in its wait
  ASSERT_TRUE(SetEvent(wake));
  EXPECT_EQ(child.wait(20s), 0);
  EXPECT_EQ(WaitForSingleObject(wake, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the child took the auto-reset event";
  CloseHandle(ready);
  CloseHandle(wake);
}

TEST(Win32NamedEvents, NamesAreFoundAgainAndKeptApartByNamespace) {
  // Slashes, dots and a non-ASCII character test that a name cannot lead out of the object folder.
  // Having no prefix means the same as Local\, so the next call finds this event.
  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, L"kernel-test-\x4e2d/..\\x");
  ASSERT_NE(first, nullptr);
  // Asks for auto-reset although the event exists with manual reset; the argument must be ignored,
  // as the two waits on it further down show.
  HANDLE again = CreateEventW(nullptr, FALSE, FALSE, L"Local\\kernel-test-\x4e2d/..\\x");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  HANDLE global = CreateEventW(nullptr, TRUE, FALSE, L"Global\\kernel-test-\x4e2d/..\\x");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // Every name stays a file in the user's own folder, readable and writable by the user only.
  const std::filesystem::path objects = win32::RuntimeFolder() + "/objects";
  EXPECT_EQ(std::filesystem::status(objects / "local").permissions(), std::filesystem::perms::owner_all);
  // Three handles but two objects: first and again share one, and the Global name has its own. The
  // count holds only if no other named object is alive at this point.
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(objects)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    EXPECT_EQ(entry.status().permissions(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << entry.path();
  }
  EXPECT_EQ(files, 2) << "one file per name and namespace";
  SetEvent(again);
  // Set through one handle and seen through the other, which proves that both refer to one event.
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0) << "the existing event keeps its manual reset";
  EXPECT_EQ(WaitForSingleObject(global, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // The open below must fail, so every handle has to be closed first, including the second one to
  // the same event.
  for (HANDLE h : {first, again, global}) CloseHandle(h);

  SetLastError(0);
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, L"kernel-test-\x4e2d/..\\x"), nullptr) << "gone with its last handle";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Creates and owns the named mutex, tells the parent, and sleeps until it is killed.
TEST_CHILD_MODE(hold_mutex) {
  // TRUE makes this thread the owner at creation, but only of a new mutex; if the name already
  // exists the child gives up with 2.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Global\\kernel-test-single");
  if (!mutex || GetLastError() != ERROR_SUCCESS) return 2;
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"Local\\kernel-test-held");
  if (!ready) return 3;
  SetEvent(ready);
  // The mutex is never released, so the kill strikes while it is owned.
  Sleep(INFINITE);
  return 0;
}

// Follows one named mutex through its owner's death: first visible but taken, then abandoned, then
// gone with the last handle. The child is the first to create it, and the held event tells the
// parent when that is done.
TEST(Win32Mutexes, NamedMutexOfAKilledProcessIsAbandonedThenGone) {
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, L"Local\\kernel-test-held");
  ChildProcess child;
  ASSERT_TRUE(child.startChild("hold_mutex"));
  ASSERT_EQ(WaitForSingleObject(held, 20000), WAIT_OBJECT_0);

  HANDLE second = CreateMutexW(nullptr, FALSE, L"Global\\kernel-test-single");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Closing a second handle must not remove the name, as the later OpenMutexW under Global shows.
  EXPECT_TRUE(CloseHandle(second));
  SetLastError(0);
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, L"Local\\kernel-test-single"), nullptr) << "Local and Global are apart";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, L"Global\\kernel-test-single");
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(WaitForSingleObject(opened, 30), static_cast<DWORD>(WAIT_TIMEOUT)) << "owned by the child";

  child.kill(9);
  // A child ended by a signal reports 128 plus the signal number, here 137.
  ASSERT_EQ(child.wait(20s), 128 + 9);
  // An abandoned result still grants ownership, so the ReleaseMutex that follows has to succeed.
  EXPECT_EQ(WaitForSingleObject(opened, 5000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(opened));
  // The killed child's handle no longer counts, so this is the last one and the name goes with it.
  EXPECT_TRUE(CloseHandle(opened));

  SetLastError(0);
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, L"Global\\kernel-test-single"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HANDLE fresh = CreateMutexW(nullptr, FALSE, L"Global\\kernel-test-single");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_OBJECT_0) << "a new mutex is not abandoned";
  CloseHandle(fresh);
  CloseHandle(held);
}

// Returns while it still owns the mutex, which is what makes the mutex abandoned for the next
// waiter.
DWORD WINAPI TakeMutexAndEnd(LPVOID mutex) {
  return WaitForSingleObject(static_cast<HANDLE>(mutex), 5000) == WAIT_OBJECT_0 ? 0 : 1;
}

// Returns 0 only if the wait timed out and the release was refused with ERROR_NOT_OWNER. The
// caller must own the mutex throughout.
DWORD WINAPI TryMutexFromOtherThread(LPVOID mutex) {
  DWORD waited = WaitForSingleObject(static_cast<HANDLE>(mutex), 20);
  BOOL released = ReleaseMutex(static_cast<HANDLE>(mutex));
  return waited == WAIT_TIMEOUT && !released && GetLastError() == ERROR_NOT_OWNER ? 0 : 1;
}

// Counts ownership through one unnamed mutex: creation gives 1, the wait makes it 2, two releases
// bring it to 0 and a third fails. Then a thread ends as owner, and the next wait has to report
// that.
TEST(Win32Mutexes, OwnershipIsRecursivePerThreadAndAbandonedWhenTheOwnerEnds) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "recursive for the owner";
  HANDLE other = CreateThread(nullptr, 0, TryMutexFromOtherThread, mutex, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(other, 10000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeThread(other, &code);
  EXPECT_EQ(code, 0u) << "another thread neither gets nor releases it";
  CloseHandle(other);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));

  HANDLE taker = CreateThread(nullptr, 0, TakeMutexAndEnd, mutex, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(taker, 10000), WAIT_OBJECT_0);
  CloseHandle(taker);
  // Already signaled, so the wait-all depends on the mutex alone; the result adds the index of the
  // abandoned object, 1, to WAIT_ABANDONED_0.
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE both[] = {event, mutex};
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 5000), WAIT_ABANDONED_0 + 1);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "abandonment is reported once";
  // Two waits were granted, the abandoned one included, so two releases are due.
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(event);
  CloseHandle(mutex);
}

// Three blocks of 65536 bytes, 196608 in all. View offsets must be multiples of 65536, so the size
// leaves room for a view that starts at the third block.
constexpr size_t kMappingBytes = 3 * 65536;

// Maps the parent's named mapping, checks what the parent wrote, and answers in it.
TEST_CHILD_MODE(read_mapping) {
  HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, L"Local\\kernel-test-map");
  // Exit codes 2 to 5 name the step that failed: opening, mapping, the parent's two bytes, or the
  // view at an offset.
  if (!mapping) return 2;
  auto* bytes = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (!bytes) return 3;
  int rc = bytes[0] == 0x78 && bytes[kMappingBytes - 1] == 0x12 ? 0 : 4;
  bytes[1] = 0xAB;
  // A view at an offset sees the same memory.
  auto* tail = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 2 * 65536, 65536));
  // The view starts at 131072, so its byte 65535 is byte 196607 of the mapping, the last one,
  // where the parent wrote 0x12.
  if (!tail || tail[65535] != 0x12) rc = 5;
  UnmapViewOfFile(tail);
  UnmapViewOfFile(bytes);
  CloseHandle(mapping);
  return rc;
}

// The parent writes the first and last byte before it starts the child, and reads the child's
// answer only after the child has ended, so the shared memory needs no lock.
TEST(Win32Mappings, NamedMappingWrittenByOneProcessIsReadByAnother) {
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kMappingBytes,
                                      L"Local\\kernel-test-map");
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  auto* bytes = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(bytes, nullptr);
  bytes[0] = 0x78;
  bytes[kMappingBytes - 1] = 0x12;
  ChildProcess child;
  ASSERT_TRUE(child.startChild("read_mapping"));
  EXPECT_EQ(child.wait(20s), 0);
  EXPECT_EQ(bytes[1], 0xAB) << "the child's write is seen here";

  // The name exists, so the call yields a handle to the existing mapping and says so in the last
  // error, although the size asked for is a different one.
  HANDLE again = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, L"Local\\kernel-test-map");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(again);

  // The view keeps the mapping alive after its handles are closed.
  CloseHandle(mapping);
  HANDLE reopened = OpenFileMappingW(FILE_MAP_READ, FALSE, L"Local\\kernel-test-map");
  EXPECT_NE(reopened, nullptr);
  CloseHandle(reopened);
  // With the handles closed, the view was the last thing that held the name, so the open below
  // must fail.
  EXPECT_TRUE(UnmapViewOfFile(bytes));

  SetLastError(0);
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, L"Local\\kernel-test-map"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HANDLE fresh = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kMappingBytes,
                                    L"Local\\kernel-test-map");
  auto* zeroed = static_cast<unsigned char*>(MapViewOfFile(fresh, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(zeroed, nullptr);
  // The old mapping had 0x78, 0xAB and 0x12 at these three places; a single bit left over would
  // make the combined value non-zero.
  EXPECT_EQ(zeroed[0] | zeroed[1] | zeroed[kMappingBytes - 1], 0) << "new memory is zeroed";
  UnmapViewOfFile(zeroed);
  CloseHandle(fresh);
}

TEST(Win32Mappings, BadRequestsFailWithWindowsCodes) {
  SetLastError(0);
  // Without a file behind it a mapping has no size to fall back on, so a size of 0 is refused.
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 2 * 65536, nullptr);
  ASSERT_NE(mapping, nullptr);
  // The mapping has 131072 bytes. A view of 65537 bytes at 65536 would end at 131073, one too far;
  // a length of 0 means up to the end, and at offset 131072 nothing is left.
  struct Case {
    const char* what;
    DWORD offset;
    SIZE_T bytes;
    DWORD error;
  } cases[] = {
      {"unaligned offset", 4096, 16, ERROR_MAPPED_ALIGNMENT},
      {"view past the end", 65536, 65537, ERROR_ACCESS_DENIED},
      {"offset at the end", 2 * 65536, 0, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, c.offset, c.bytes), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // An address that no MapViewOfFile call returned must be refused.
  int onStack = 0;
  EXPECT_FALSE(UnmapViewOfFile(&onStack));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
  EXPECT_EQ(MapViewOfFile(reinterpret_cast<HANDLE>(0x7777), FILE_MAP_READ, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(mapping);
}

TEST(Win32Time, TickCountsAdvanceTogether) {
  ULONGLONG before64 = GetTickCount64();
  DWORD before = GetTickCount();
  Sleep(20);
  // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 5 it gives 21.
  DWORD elapsed = GetTickCount() - before;  // DWORD arithmetic, as callers do across the wrap
  EXPECT_GE(elapsed, 20u);
  EXPECT_LT(elapsed, 5000u);
  EXPECT_EQ(static_cast<DWORD>(before64), before) << "same clock";
}

TEST(Win32Time, SystemTimeAndFileTimeConvert) {
  // SYSTEMTIME lists year, month, weekday, day, then the time; a file time counts steps of 100 ns
  // from 1601. The rows are the zero point, the Unix epoch, a leap day and the latest year
  // SYSTEMTIME allows. In the third, 789 ms appear as the last seven digits, 7890000.
  struct Case {
    SYSTEMTIME time;
    ULONGLONG fileTime;
  } cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0ull},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
      {{2000, 2, 2, 29, 12, 34, 56, 789}, 125963012967890000ull},
      {{30827, 12, 5, 31, 23, 59, 59, 999}, 0x7FFF35F4F06C58F0ull},
  };
  for (const Case& c : cases) {
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.time, &ft)) << c.time.wYear;
    EXPECT_EQ((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, c.fileTime) << c.time.wYear;
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    // A FILETIME carries no weekday, so the one compared here had to be worked out from the date.
    EXPECT_EQ(std::tie(back.wYear, back.wMonth, back.wDayOfWeek, back.wDay, back.wHour, back.wMinute, back.wSecond,
                       back.wMilliseconds),
              std::tie(c.time.wYear, c.time.wMonth, c.time.wDayOfWeek, c.time.wDay, c.time.wHour, c.time.wMinute,
                       c.time.wSecond, c.time.wMilliseconds))
        << c.time.wYear;
  }
  // 1900 was no leap year, as it divides by 100 but not by 400. The others are month 13, a year
  // before 1601, April 31, hour 24 and millisecond 1000.
  const SYSTEMTIME invalid[] = {
      {1900, 2, 0, 29, 0, 0, 0, 0}, {2023, 13, 0, 1, 0, 0, 0, 0}, {1600, 12, 0, 31, 0, 0, 0, 0},
      {2023, 4, 0, 31, 0, 0, 0, 0}, {2023, 1, 0, 1, 24, 0, 0, 0},  {2023, 1, 0, 1, 0, 0, 0, 1000},
  };
  for (const SYSTEMTIME& t : invalid) {
    FILETIME ft;
    EXPECT_FALSE(SystemTimeToFileTime(&t, &ft)) << t.wYear << "-" << t.wMonth << "-" << t.wDay;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // Sets the top bit of the 64-bit value, which is negative when read as signed and beyond the
  // range that converts.
  FILETIME tooLate = {0, 0x80000000u};
  SYSTEMTIME out;
  EXPECT_FALSE(FileTimeToSystemTime(&tooLate, &out));
}

TEST(Win32Time, SystemAndLocalTimeMatchTheClock) {
  SYSTEMTIME utc, local;
  time_t now = time(nullptr);
  GetSystemTime(&utc);
  GetLocalTime(&local);
  struct tm utcParts, localParts;
  gmtime_r(&now, &utcParts);
  localtime_r(&now, &localParts);
  EXPECT_EQ(utc.wYear, utcParts.tm_year + 1900);
  EXPECT_EQ(utc.wDayOfWeek, utcParts.tm_wday);
  EXPECT_EQ(local.wHour, localParts.tm_hour);
  FILETIME viaSystem, direct;
  ASSERT_TRUE(SystemTimeToFileTime(&utc, &viaSystem));
  GetSystemTimeAsFileTime(&direct);
  ULONGLONG a = (static_cast<ULONGLONG>(viaSystem.dwHighDateTime) << 32) | viaSystem.dwLowDateTime;
  ULONGLONG b = (static_cast<ULONGLONG>(direct.dwHighDateTime) << 32) | direct.dwLowDateTime;
  // The direct time was read second, so the difference is not negative while the clock runs
  // forward. A clock set back would wrap it to a huge number and fail. Ten seconds are 10 *
  // 10000000 steps of 100 ns.
  EXPECT_LT(b - a, 10ull * 10000000ull) << "within ten seconds";
}

TEST(Win32Threads, ThreadPriorityLowersOnlyTheCallingThread) {
  // Lies outside the nice range of -20 to 19, so it cannot be mistaken for an answer if the worker
  // returns early.
  int seen = -100;
  std::thread worker([&] {
    if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL)) return;
    errno = 0;
    // Linux keeps a nice value per thread and accepts a thread id here, so GetCurrentThreadId must
    // be the kernel's own id.
    seen = getpriority(PRIO_PROCESS, static_cast<id_t>(GetCurrentThreadId()));
  });
  worker.join();
  // Below normal adds 5 to the nice value the worker inherited. The main thread's value must not
  // have moved, as the next line checks.
  EXPECT_EQ(seen, getpriority(PRIO_PROCESS, 0) + 5) << "the worker's own nice value";
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(GetCurrentThreadId())), getpriority(PRIO_PROCESS, 0));
  EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), 2)) << "never above normal";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(SetThreadPriority(nullptr, THREAD_PRIORITY_LOWEST));
}

TEST(Win32Threads, ProcessAffinityIsWhatTheCallingThreadMayRunOn) {
  DWORD_PTR all = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &all, &system));
  ASSERT_NE(all, 0u);
  EXPECT_EQ(all & system, all) << "every allowed processor is one the system has";
  // A thread held to one processor, and then to two where there are two, sees just those.
  const std::vector<int> cpus = testing_support::AllowedProcessors(2);
  const std::vector<uint64_t> seen = testing_support::AnswersHeldToProcessors(cpus, [] {
    DWORD_PTR mask = 0, sys = 0;
    // A failed call counts as 0, which cannot match, since each expected mask has at least one
    // bit.
    return uint64_t(GetProcessAffinityMask(GetCurrentProcess(), &mask, &sys) ? mask : 0);
  });
  ASSERT_EQ(seen.size(), cpus.size());
  DWORD_PTR expected = 0;
  // The mask grows by one processor per step: for processors 2 and 5 it is 0x4, then 0x24.
  for (size_t n = 0; n < cpus.size(); ++n) {
    expected |= DWORD_PTR(1) << cpus[n];
    EXPECT_EQ(seen[n], expected) << "held to " << n + 1;
  }
  // A thread's handle does not stand for a process and is refused as such.
  EXPECT_FALSE(GetProcessAffinityMask(GetCurrentThread(), &all, &system));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(GetProcessAffinityMask(GetCurrentProcess(), nullptr, &system));
}

// Increment and decrement answer the new value, the other operations the old one. The value runs
// 5, 6, 5, 9, 11, stays 11 when the comparand 0 does not match, and ends at 1.
TEST(Win32Threads, InterlockedOperationsAnswerWindowsValues) {
  LONG volatile value = 5;
  EXPECT_EQ(InterlockedIncrement(&value), 6);
  EXPECT_EQ(InterlockedDecrement(&value), 5);
  EXPECT_EQ(InterlockedExchange(&value, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&value, 2), 9);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 0), 11) << "no exchange when the comparand differs";
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 11), 11);
  EXPECT_EQ(value, 1);
}

}  // namespace
