/*
 * Turns short test requests into faults armed at the platform's seam. The helpers choose a set of
 * calls, an action and a range, and pass them through one builder to seam::Arm. Write faults also
 * leave their number in a shared variable, from which the count of writes is read; the other
 * faults are not tracked.
 */
#include "support/fault_injection.h"

#include "platform/platform.h"

namespace lobbystore::test {
namespace {

namespace seam = platform::seam;

// The group keeps the count to File's own calls, so writes made through other groups do not shift
// the numbering.
constexpr seam::Calls kFileWrites =
    seam::Calls{nullptr, seam::kWritesData, seam::Group::kFiles};
constexpr seam::Calls kFileReads =
    seam::Calls{nullptr, seam::kReadsData, seam::Group::kFiles};

// Number of the write fault armed last. Arming another one replaces it here, though the earlier
// fault stays armed.
int writeFault = -1;

seam::Fault Make(const seam::Calls& calls, seam::Action action, int first,
                 int count, uint32_t error) {
  seam::Fault fault;
  fault.calls = calls;
  fault.action = action;
  fault.first = first;
  fault.count = count;
  fault.error = error;
  return fault;
}

}  // namespace

// FailWrites(2, 3) fails writes 2, 3 and 4; write 1 and those from 5 on go through.
void FailWrites(int first, int count, Lands lands) {
  const seam::Action action = lands == Lands::kHalf
                                  ? seam::Action::kShortenThenFail
                                  : seam::Action::kFail;
  writeFault = seam::Arm(
      Make(kFileWrites, action, first, count, platform::ErrorDiskFull()));
}

void HalveWrites(int first, int count) {
  writeFault = seam::Arm(Make(kFileWrites, seam::Action::kShorten, first, count,
                              platform::ErrorDiskFull()));
}

void ShortenWrites(uint32_t bytes) {
  seam::Fault fault = Make(kFileWrites, seam::Action::kShorten, 1,
                           kUntilRestored, platform::ErrorDiskFull());
  // Set after Make, which does not fill this field. With 4, a write of 10 bytes writes 6, and one
  // of 3 bytes goes through whole.
  fault.dropBytes = bytes;
  writeFault = seam::Arm(fault);
}

int WritesSeen() { return seam::Seen(writeFault); }

void FailReads(int first, int count) {
  // The fault's number is dropped, so WritesSeen still reports on the last write fault.
  seam::Arm(
      Make(kFileReads, seam::Action::kFail, first, count, platform::ErrorIo()));
}

void HalveReads(int first, int count) {
  seam::Arm(Make(kFileReads, seam::Action::kShorten, first, count,
                 platform::ErrorIo()));
}

void FailCloses() {
  FailCalls(seam::OfClass(seam::kClosesFile, seam::Group::kFiles),
            platform::ErrorIo());
}

void FailMoves() {
  FailCalls(seam::OfClass(seam::kMovesFile), platform::ErrorAccessDenied());
}

// The order differs from Make: error comes before first and count. The integer types convert
// silently, so swapped arguments would still compile.
void FailCalls(const seam::Calls& calls, uint32_t error, int first, int count) {
  seam::Arm(Make(calls, seam::Action::kFail, first, count, error));
}

void CrashAtChange(int n) { seam::CrashAtChange(n); }

int ChangesSeen() { return seam::ChangesSeen(); }

}  // namespace lobbystore::test
