// How the test seam checks each call of a backend's system-call table: a
// wrapper per entry that asks Decide() and then passes the call on, fails
// it, or shortens it, and the entry's group and classes. Each backend's
// testing file makes them from the backend's list of calls (one row each)
// with the shapes below. Internal to the testing library.
#ifndef LOBBYSTORE_PLATFORM_TESTING_CHECKED_CALL_H_
#define LOBBYSTORE_PLATFORM_TESTING_CHECKED_CALL_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "platform/platform.h"
#include "platform/system_call_table.h"
#include "platform/testing/test_seam.h"

namespace lobbystore::platform::syscalls {

using seam::Group;

// How the backend goes on after a shortened transfer.
enum class AfterShort : uint8_t {
  kNothing,  // it reports the fewer bytes
  kRepeats,  // it asks again for the rest (POSIX read and write)
};

// What the seam knows of entry i of the table, beside its name.
struct CheckedCall {
  Group group;
  uint32_t classes;  // classes of every call; a call may add more
  AfterShort afterShort;
  AnyCall checked;  // the wrapper put in front while a test watches
};

// The backend's, one per entry of its table, in the table's order.
std::span<const CheckedCall> CheckedCalls();

// What one call is about to do.
struct CallFacts {
  uint32_t classes = 0;  // added to the entry's own
  uint32_t size = 0;     // bytes asked of a transfer
  uint64_t offset = 0;   // of a byte-range lock
  uint64_t length = 0;
  bool unlock = false;
};

enum class Verdict : uint8_t { kPass, kFail, kShorten, kEndOfData };

struct Decision {
  Verdict verdict = Verdict::kPass;
  uint32_t kept = 0;      // bytes a shortened transfer moves
  bool thenFail = false;  // a shortened transfer then reports failure
  uint32_t error = 0;
};

// The seam's answer for a call of entry index (test_seam.cc).
Decision Decide(size_t index, const CallFacts& facts);

// Each backend ends the process for CrashAtChange.
[[noreturn]] void EndProcessNow(int exitCode);

template <typename R>
R AllOnes() {
  if constexpr (std::is_pointer_v<R>) {
    return reinterpret_cast<R>(intptr_t{-1});
  } else {
    return static_cast<R>(-1);
  }
}

template <typename R>
R Zero() {
  if constexpr (std::is_pointer_v<R>) {
    return nullptr;
  } else {
    return R{};
  }
}

// Shapes: how a call of each kind reports failure and is shortened.

// A call that fails with a result of all ones (-1, INVALID_HANDLE_VALUE, a
// null pointer with kZero, FALSE, ...) and the error in LastError().
enum class FailsWith : uint8_t { kAllOnes, kZero };

// The failed result of a call that fails as kFailure says, its error set.
template <FailsWith kFailure, typename R>
R Failed(const Decision& decision) {
  SetLastError(decision.error);
  return kFailure == FailsWith::kAllOnes ? AllOnes<R>() : Zero<R>();
}

template <FailsWith kFailure>
struct Plain {
  static constexpr AfterShort kAfterShort = AfterShort::kNothing;
  template <typename... A>
  static CallFacts Facts(A...) {
    return {};
  }
  template <typename R, typename... A>
  static R Apply(const Decision& decision, R (*next)(A...), A... args) {
    if (decision.verdict == Verdict::kPass) return next(args...);
    return Failed<kFailure, R>(decision);
  }
};

// A close: the handle is given up even when the call reports failure.
template <FailsWith kFailure>
struct Release {
  static constexpr AfterShort kAfterShort = AfterShort::kNothing;
  template <typename... A>
  static CallFacts Facts(A...) {
    return {};
  }
  template <typename R, typename... A>
  static R Apply(const Decision& decision, R (*next)(A...), A... args) {
    R result = next(args...);
    if (decision.verdict == Verdict::kPass) return result;
    return Failed<kFailure, R>(decision);
  }
};

// The common shapes by the name the rows give them.
using FailsAllOnes = Plain<FailsWith::kAllOnes>;
using FailsZero = Plain<FailsWith::kZero>;
using ReleaseFailsAllOnes = Release<FailsWith::kAllOnes>;
using ReleaseFailsZero = Release<FailsWith::kZero>;

// The C runtime's fread / fwrite(buffer, 1, count, stream): a count of
// elements moved.
struct StdioTransfer {
  static constexpr AfterShort kAfterShort = AfterShort::kNothing;
  template <typename B, typename S>
  static CallFacts Facts(B, size_t size, size_t count, S) {
    return {0, static_cast<uint32_t>(size * count)};
  }
  template <typename B, typename S>
  static size_t Apply(const Decision& decision,
                      size_t (*next)(B, size_t, size_t, S), B buffer,
                      size_t size, size_t count, S stream) {
    switch (decision.verdict) {
      case Verdict::kPass:
        return next(buffer, size, count, stream);
      case Verdict::kShorten: {
        size_t moved =
            next(buffer, size, size == 0 ? 0 : decision.kept / size, stream);
        if (decision.thenFail) SetLastError(decision.error);
        return moved;
      }
      case Verdict::kEndOfData:
        return 0;
      case Verdict::kFail:
        break;
    }
    SetLastError(decision.error);
    return 0;
  }
};

// The wrapper of entry I with the given shape, for a function of type Fn.
template <size_t I, typename Shape, typename Fn>
struct Checked;

template <size_t I, typename Shape, typename R, typename... A>
struct Checked<I, Shape, R (*)(A...)> {
  static R Call(A... args) {
    const Decision decision = Decide(I, Shape::Facts(args...));
    return Shape::Apply(decision, Next<R (*)(A...)>(I), args...);
  }
};

// What the seam knows of the entry of a backend's row (the row's last
// three columns), for the list macro of the backend's calls.
#define LOBBYSTORE_CHECKED_CALL(Name, name, R, params, args, fn, group,   \
                                classes, Shape)                           \
  ::lobbystore::platform::syscalls::CheckedCall{                          \
      ::lobbystore::platform::seam::Group::k##group, (classes),           \
      Shape::kAfterShort,                                                 \
      reinterpret_cast<::lobbystore::platform::seam::AnyCall>(            \
          &::lobbystore::platform::syscalls::Checked<sys::k##Name, Shape, \
                                                     sys::Name##Fn>::Call)},

}  // namespace lobbystore::platform::syscalls

#endif  // LOBBYSTORE_PLATFORM_TESTING_CHECKED_CALL_H_
