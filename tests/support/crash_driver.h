// Crash tests in the manner of SQLite's: a child process runs one operation
// and is ended at its N-th call that could change the disk, for every N from
// 1 until the operation runs to its end; after each run the parent checks
// what the child left. Each run starts from a fresh folder that prepare()
// fills with what was stored before. The same cases serve a sweep of disk
// errors at every write and read, run in this process.
#ifndef LOBBYSTORE_TESTS_SUPPORT_CRASH_DRIVER_H_
#define LOBBYSTORE_TESTS_SUPPORT_CRASH_DRIVER_H_

#include <cstdint>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include "platform/testing/posix/memory_file_system.h"
#endif

namespace lobbystore::test {

struct CrashCase {
  const char* name;
  // Lays down the files stored before, in the folder that stands for the
  // executable's.
  void (*prepare)(const std::u16string& folder);
  // The operation, run in the child (against the same folder); 1 when each
  // call it made reported success.
  int32_t (*operation)();
  // Checks the folder after the operation; completed tells whether it ran
  // to its end (the crash sweep) or reported success (the error sweep).
  // Uses gtest assertions.
  void (*check)(const std::u16string& folder, bool completed);
  // False for an operation whose result does not tell whether its writes
  // landed (settings writes are not reported): the error sweep then counts
  // it complete only when no fault met it.
  bool resultTellsCompletion = true;
  // False for a format updated in place without a flush (a buddy section,
  // an account slot, the caller's own file): after a power cut even a
  // finished operation may have left the old state, so the power-cut sweep
  // counts none of its runs complete.
  bool flushedWhenDone = true;
};

// Registers a case's operation as a child step; call once per case, from a
// static initialiser, so that the child knows it too.
bool RegisterCrashCase(const CrashCase& crashCase);

// Every registered case, in name order.
std::vector<const CrashCase*> RegisteredCrashCases();

// Runs the sweep: crash points 1, 1 + stride, ... until the child
// completes. A stride above 1 samples long operations where every point
// would cost too much (under Wine each child start costs a good part of a
// second). Returns the number of children run.
int RunCrashSweep(const CrashCase& crashCase, int stride = 1);

// A fault for the error sweep, armed at the n-th matching call.
struct ErrorKind {
  const char* name;
  void (*arm)(int n);
  // The calls the fault counts, to tell when n went past the last of them.
  int (*seen)();
};
// Full disk and I/O errors: the n-th write fails with nothing written, or
// with half of it written; the n-th change of any kind fails with a full
// disk; the n-th read fails, or comes back half.
const std::vector<ErrorKind>& DiskErrors();

// Runs the operation in this process once for each n = 1, 1 + stride, ...
// with the fault armed at the n-th call, until the operation makes fewer
// than n such calls; each run starts from a fresh folder. A run that meets
// the fault and still reports success must have done the whole operation.
// Returns the number of runs.
int RunErrorSweep(const CrashCase& crashCase, const ErrorKind& kind,
                  int stride = 1);

#if !defined(_WIN32)
// Runs the operation in this process on the file system in memory, once
// for each n = 1, 1 + stride, ... with a power cut of the given loss just
// before its n-th call that could change the
// disk, and once with the cut after its end. Each run starts from what
// prepare() left, all of it flushed; the check looks at what the cut left,
// and the operation counts as complete only when the cut came after its
// end. Returns the number of runs.
int RunPowerCutSweep(const CrashCase& crashCase,
                     platform::memory_fs::PowerLoss loss, int stride = 1);
#endif

// Points the executable path at folder\host.exe, as the parent's fixture
// does, so that the classes find their files below folder.
void UseFolderAsExecutableFolder(const std::u16string& folder);

}  // namespace lobbystore::test

#endif  // LOBBYSTORE_TESTS_SUPPORT_CRASH_DRIVER_H_
