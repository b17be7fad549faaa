// Failing system calls for tests, through the platform's test seam
// (platform/testing/test_seam.h). Each call arms one more fault; it stays
// until the seam is restored (ExeFolderTest's TearDown does that). Calls are
// counted from 1: the first matching call after arming is call 1. A fault on
// calls first..first+count-1 leaves the calls before and after them to the
// system. The faults below reach File's calls; FailCalls reaches any.
#ifndef LOBBYSTORE_TESTS_SUPPORT_FAULT_INJECTION_H_
#define LOBBYSTORE_TESTS_SUPPORT_FAULT_INJECTION_H_

#include <cstdint>

#include "platform/testing/test_seam.h"

namespace lobbystore::test {

// A count that covers every later call.
inline constexpr int kUntilRestored = platform::seam::kEveryLaterCall;

// How much of a failing write reaches the file before it fails.
enum class Lands { kNothing, kHalf };

// The writes fail with a full disk, after writing `lands` of their bytes.
void FailWrites(int first, int count = 1, Lands lands = Lands::kNothing);
// The writes write half of their bytes; on Windows they report success, on
// POSIX the disk is then full (see test_seam.h).
void HalveWrites(int first, int count = 1);
// Every write of more than `bytes` bytes writes that many fewer, as
// HalveWrites; shorter writes go through whole.
void ShortenWrites(uint32_t bytes);
// Writes made since a write fault was last armed, the faulty ones included.
int WritesSeen();

// The reads fail with an I/O error and read nothing.
void FailReads(int first, int count = 1);
// The reads deliver half of what was asked and report success.
void HalveReads(int first, int count = 1);

// Every close fails with an I/O error; the handle is closed all the same.
void FailCloses();
// Every move fails with access denied and moves nothing.
void FailMoves();

// The chosen calls fail with error.
void FailCalls(const platform::seam::Calls& calls, uint32_t error,
               int first = 1, int count = kUntilRestored);

// Ends the process at the n-th call that could change the disk (exit code
// platform::seam::kCrashExitCode), and the number of such calls so far.
void CrashAtChange(int n);
int ChangesSeen();

}  // namespace lobbystore::test

#endif  // LOBBYSTORE_TESTS_SUPPORT_FAULT_INJECTION_H_
