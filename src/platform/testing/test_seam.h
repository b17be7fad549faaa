// The test seam over each backend's system-call table: the same calls on
// both backends make chosen system calls fail, come back short, or end the
// process at the N-th change to the disk. In the testing library, which
// tests, fuzz targets and benchmarks link and the product never does.
//
// A fault picks calls by name ("write", "WriteFile"), by class (every read,
// every write, every change) or by group (files, streams, settings, ...).
// The seam serves one thread at a time. Calls are counted from 1 once the
// fault is armed. Restore() ends every fault and replacement; the test
// fixture calls it after each test.
#ifndef LOBBYSTORE_PLATFORM_TESTING_TEST_SEAM_H_
#define LOBBYSTORE_PLATFORM_TESTING_TEST_SEAM_H_

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "platform/system_call_seam.h"

namespace lobbystore::platform::seam {

// What a call does. A call may be of several classes.
enum CallClass : uint32_t {
  kReadsData = 1u << 0,    // read, fread, ReadFile: may come back short
  kWritesData = 1u << 1,   // write, fwrite, WriteFile: may come back short
  kChangesDisk = 1u << 2,  // anything that can change what is stored
  kReadsDisk = 1u << 3,    // looks at what is stored
  kOpensFile = 1u << 4,    // opens a file or stream
  kOpensForWriting = 1u << 5,
  kClosesFile = 1u << 6,  // gives the handle up even when it fails
  kMovesPosition = 1u << 7,
  kLocksRange = 1u << 8,    // takes or gives back a byte-range lock
  kMovesFile = 1u << 9,     // rename, MoveFileExW
  kDeletesFile = 1u << 10,  // unlink, DeleteFileW
};

enum class Group : uint8_t {
  kAny,
  kFiles,
  kStreams,
  kSettings,
  kFolderSearch,
  kProtection,
  kPaths,
  kClock,
  kExecutablePath,
  kModules,
};

// Which calls a fault applies to: every condition that is given must hold.
struct Calls {
  const char* name = nullptr;  // the system call's own name
  uint32_t classes = 0;        // all of these classes
  Group group = Group::kAny;
};
inline Calls Named(const char* name) { return {name, 0, Group::kAny}; }
inline Calls OfClass(uint32_t classes, Group group = Group::kAny) {
  return {nullptr, classes, group};
}
inline Calls InGroup(Group group) { return {nullptr, 0, group}; }

inline constexpr int kEveryLaterCall = std::numeric_limits<int>::max();

enum class Action {
  kFail,             // fails with error and does nothing (a close closes)
  kShorten,          // a transfer moves fewer bytes and reports success
  kShortenThenFail,  // a transfer moves fewer bytes, then fails with error
  kRunFirst,         // runs before the call, which then goes on as asked
};

struct Fault {
  Calls calls;
  Action action = Action::kFail;
  int first = 1;  // the first matching call it hits
  int count = 1;  // how many matching calls it hits
  uint32_t error = 0;
  // A shortened transfer keeps size * keepNumerator / keepDenominator bytes,
  // less dropBytes (and all of a transfer of dropBytes or fewer).
  uint32_t keepNumerator = 1;
  uint32_t keepDenominator = 2;
  uint32_t dropBytes = 0;
  std::function<void()> run;  // for kRunFirst; the seam is off meanwhile
};

// Arms a fault next to those already armed and returns its number. On POSIX
// the backend repeats a short read or write for the rest, so a shortened
// write is followed by a full disk (the error of kShortenThenFail) and a
// shortened read by the end of the file; on Windows ReadFile and WriteFile
// report the fewer bytes as the system can.
int Arm(const Fault& fault);
// The calls that matched fault number id so far, the ones it hit included.
int Seen(int id);

// Ends the process at once, as a power cut would (no C stdio buffers
// flushed), at the n-th call that can change the disk, before it is made.
void CrashAtChange(int n);
// The exit code of a process that CrashAtChange ended.
inline constexpr int kCrashExitCode = 86;
// Calls that could change the disk since CountChanges() or CrashAtChange().
void CountChanges();
int ChangesSeen();

// Every call the backend makes from now on, in order.
struct CallEvent {
  const char* name;
  Group group;
  uint32_t classes;
  uint32_t size;    // bytes asked of a transfer
  uint64_t offset;  // of a byte-range lock
  uint64_t length;
  bool unlock;
};
void RecordCalls();
const std::vector<CallEvent>& RecordedCalls();

// Values in place of the system's.
void FreezeClock(uint64_t unixSeconds);
void ReportFileSize(uint64_t size);  // what an open file's size query says
void HideLoadedModule(const char16_t* moduleName);  // "X.dll"

// Ends every fault, record and replacement.
void Restore();

}  // namespace lobbystore::platform::seam

namespace lobbystore::platform {

// Makes ExecutablePath and KnownExecutablePath report the given path (null
// restores the real one) and forgets the path found so far.
void SetExecutablePathForTesting(const char16_t* path);

}  // namespace lobbystore::platform

#endif  // LOBBYSTORE_PLATFORM_TESTING_TEST_SEAM_H_
