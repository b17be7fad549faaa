// Crash tests in the manner of SQLite's: a child process runs one operation
// and is ended at its N-th call that could change the disk, for every N from
// 1 until the operation runs to its end; after each run the parent checks
// what the child left. Each run starts from a fresh folder that prepare()
// fills with what was stored before.
#ifndef LOBBYSTORE_TESTS_SUPPORT_CRASH_DRIVER_H_
#define LOBBYSTORE_TESTS_SUPPORT_CRASH_DRIVER_H_

#include <string>

namespace lobbystore::test {

struct CrashCase {
  const char* name;
  // Lays down the files stored before, in the folder that stands for the
  // executable's.
  void (*prepare)(const std::u16string& folder);
  // The operation, run in the child (against the same folder).
  void (*operation)();
  // Checks the folder after the child ended; completed tells whether it ran
  // to its end. Uses gtest assertions.
  void (*check)(const std::u16string& folder, bool completed);
};

// Registers a case's operation as a child step; call once per case, from a
// static initialiser, so that the child knows it too.
bool RegisterCrashCase(const CrashCase& crashCase);

// Runs the sweep: crash points 1, 1 + stride, ... until the child
// completes. A stride above 1 samples long operations where every point
// would cost too much (under Wine each child start costs a good part of a
// second). Returns the number of children run.
int RunCrashSweep(const CrashCase& crashCase, int stride = 1);

// Points the executable path at folder\host.exe, as the parent's fixture
// does, so that the classes find their files below folder.
void UseFolderAsExecutableFolder(const std::u16string& folder);

}  // namespace lobbystore::test

#endif  // LOBBYSTORE_TESTS_SUPPORT_CRASH_DRIVER_H_
