// What a backend's system-call table is made of (after SQLite's aSyscall):
// one named entry per operating-system call that can fail, holding the
// system's own function, the pointer the backend calls through and the
// seam's checking wrapper. Internal to src/platform.
//
// A call costs one indirect call. Only while a test watches does an entry
// point at its checking wrapper, which asks Decide() and then passes the
// call on, fails it, or shortens it.
#ifndef LOBBYSTORE_PLATFORM_SYSTEM_CALL_TABLE_H_
#define LOBBYSTORE_PLATFORM_SYSTEM_CALL_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "platform/platform.h"
#include "platform/system_call_seam.h"

namespace lobbystore::platform::syscalls {

using seam::AnyCall;
using seam::Group;

// How the backend goes on after a shortened transfer.
enum class AfterShort : uint8_t {
  kNothing,  // it reports the fewer bytes
  kRepeats,  // it asks again for the rest (POSIX read and write)
};

struct Entry {
  const char* name;
  Group group;
  uint32_t classes;  // classes of every call; a call may add more
  AfterShort afterShort;
  AnyCall original;  // the system's own
  AnyCall checked;   // the seam's wrapper
  AnyCall next;      // the system's own, or a test's replacement
  AnyCall current;   // what the backend calls: next, or checked
};

// The backend's table, one entry per call, and its size.
extern Entry system_call_table[];
extern const size_t kSystemCallCount;

inline std::span<Entry> Table() {
  return {system_call_table, kSystemCallCount};
}

template <typename Fn>
Fn Current(size_t index) {
  return reinterpret_cast<Fn>(system_call_table[index].current);
}
template <typename Fn>
Fn Next(size_t index) {
  return reinterpret_cast<Fn>(system_call_table[index].next);
}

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

// The seam's answer for a call of entry index (system_call_seam.cc).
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

template <FailsWith kFailure>
struct Plain {
  template <typename... A>
  static CallFacts Facts(A...) {
    return {};
  }
  template <typename R, typename... A>
  static R Apply(const Decision& decision, R (*next)(A...), A... args) {
    if (decision.verdict == Verdict::kPass) return next(args...);
    SetLastError(decision.error);
    return kFailure == FailsWith::kAllOnes ? AllOnes<R>() : Zero<R>();
  }
};

// A close: the handle is given up even when the call reports failure.
template <FailsWith kFailure>
struct Release {
  template <typename... A>
  static CallFacts Facts(A...) {
    return {};
  }
  template <typename R, typename... A>
  static R Apply(const Decision& decision, R (*next)(A...), A... args) {
    R result = next(args...);
    if (decision.verdict == Verdict::kPass) return result;
    SetLastError(decision.error);
    return kFailure == FailsWith::kAllOnes ? AllOnes<R>() : Zero<R>();
  }
};

// The C runtime's fread / fwrite(buffer, 1, count, stream): a count of
// elements moved.
struct StdioTransfer {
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

// An entry whose default is fn, checked with Shape.
template <size_t I, typename Shape, typename Fn>
Entry MakeEntry(const char* name, Group group, uint32_t classes, Fn fn,
                AfterShort afterShort = AfterShort::kNothing) {
  return Entry{name,
               group,
               classes,
               afterShort,
               reinterpret_cast<AnyCall>(fn),
               reinterpret_cast<AnyCall>(&Checked<I, Shape, Fn>::Call),
               reinterpret_cast<AnyCall>(fn),
               reinterpret_cast<AnyCall>(fn)};
}

}  // namespace lobbystore::platform::syscalls

#endif  // LOBBYSTORE_PLATFORM_SYSTEM_CALL_TABLE_H_
