#include "support/fault_injection.h"

#include "platform/platform.h"

namespace lobbystore::test {
namespace {

using platform::DefaultCalls;
using platform::NativeHandle;

enum class Fault { kFail, kFailAfterHalf, kHalve, kShorten };

// One armed fault of an entry and the calls it has seen.
struct Armed {
  Fault fault = Fault::kFail;
  int first = 0;
  int count = 0;
  uint32_t shortBy = 0;
  int seen = 0;

  void Arm(Fault newFault, int newFirst, int newCount) {
    fault = newFault;
    first = newFirst;
    count = newCount;
    shortBy = 0;
    seen = 0;
  }
  // Counts a call; true when the fault applies to it.
  bool Hits() {
    ++seen;
    return seen >= first && seen - first < count;
  }
};

Armed writes;
Armed reads;

bool FaultyWrite(NativeHandle file, const void* data, uint32_t size,
                 uint32_t* written) {
  if (!writes.Hits()) return DefaultCalls().write(file, data, size, written);
  switch (writes.fault) {
    case Fault::kFail:
      *written = 0;
      break;
    case Fault::kFailAfterHalf:
      DefaultCalls().write(file, data, size / 2, written);
      break;
    case Fault::kHalve:
      return DefaultCalls().write(file, data, size / 2, written);
    case Fault::kShorten:
      return DefaultCalls().write(
          file, data, size > writes.shortBy ? size - writes.shortBy : size,
          written);
  }
  platform::SetLastError(platform::ErrorDiskFull());
  return false;
}

bool FaultyRead(NativeHandle file, void* buffer, uint32_t size, uint32_t* got) {
  if (!reads.Hits()) return DefaultCalls().read(file, buffer, size, got);
  if (reads.fault == Fault::kHalve) {
    return DefaultCalls().read(file, buffer, size / 2, got);
  }
  *got = 0;
  platform::SetLastError(platform::ErrorIo());
  return false;
}

bool FailingClose(NativeHandle file) {
  DefaultCalls().close(file);
  platform::SetLastError(platform::ErrorIo());
  return false;
}

bool FailingMove(const char16_t*, const char16_t*, bool) {
  platform::SetLastError(platform::ErrorAccessDenied());
  return false;
}

}  // namespace

void FailWrites(int first, int count, Lands lands) {
  writes.Arm(lands == Lands::kHalf ? Fault::kFailAfterHalf : Fault::kFail,
             first, count);
  platform::Calls().write = FaultyWrite;
}

void HalveWrites(int first, int count) {
  writes.Arm(Fault::kHalve, first, count);
  platform::Calls().write = FaultyWrite;
}

void ShortenWrites(uint32_t bytes) {
  writes.Arm(Fault::kShorten, 1, kUntilRestored);
  writes.shortBy = bytes;
  platform::Calls().write = FaultyWrite;
}

int WritesSeen() { return writes.seen; }

void FailReads(int first, int count) {
  reads.Arm(Fault::kFail, first, count);
  platform::Calls().read = FaultyRead;
}

void HalveReads(int first, int count) {
  reads.Arm(Fault::kHalve, first, count);
  platform::Calls().read = FaultyRead;
}

void FailCloses() { platform::Calls().close = FailingClose; }

void FailMoves() { platform::Calls().moveFile = FailingMove; }

}  // namespace lobbystore::test
