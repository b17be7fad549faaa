// Failing system calls for tests, through the platform's call table.
// Arming a fault puts its entry into platform::Calls() and starts that
// entry's count again; the entry stays until the table is put back
// (ExeFolderTest's TearDown does that). Calls are counted from 1: the first
// call after arming is call 1. A fault on calls first..first+count-1 leaves
// the calls before and after them to the system.
#ifndef LOBBYSTORE_TESTS_SUPPORT_FAULT_INJECTION_H_
#define LOBBYSTORE_TESTS_SUPPORT_FAULT_INJECTION_H_

#include <cstdint>
#include <limits>

namespace lobbystore::test {

// A count that covers every later call.
inline constexpr int kUntilRestored = std::numeric_limits<int>::max();

// How much of a failing write reaches the file before it fails.
enum class Lands { kNothing, kHalf };

// The writes fail with a full disk, after writing `lands` of their bytes.
void FailWrites(int first, int count = 1, Lands lands = Lands::kNothing);
// The writes write half of their bytes and report success.
void HalveWrites(int first, int count = 1);
// Every write of more than `bytes` bytes writes that many fewer and reports
// success; shorter writes go through whole.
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

}  // namespace lobbystore::test

#endif  // LOBBYSTORE_TESTS_SUPPORT_FAULT_INJECTION_H_
