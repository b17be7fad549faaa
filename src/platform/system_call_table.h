// What a backend's system-call table is made of (after SQLite's aSyscall):
// one named entry per operating-system call that can fail, holding the
// system's own function and the pointer the backend calls through.
// Internal to src/platform and its testing library.
//
// A call costs one indirect call. The backend's list of calls (one row
// each, posix/ and win32/system_call_list.h) makes its indices, types,
// wrappers and entries; the testing library puts a checking wrapper in
// front of an entry while a test watches.
#ifndef LOBBYSTORE_PLATFORM_SYSTEM_CALL_TABLE_H_
#define LOBBYSTORE_PLATFORM_SYSTEM_CALL_TABLE_H_

#include <cstddef>
#include <span>

#include "platform/system_call_seam.h"

namespace lobbystore::platform::syscalls {

using seam::AnyCall;

struct Entry {
  const char* name;
  AnyCall original;  // the system's own
  AnyCall next;      // the system's own, or a replacement
  AnyCall current;   // what the backend calls: next, or a wrapper in front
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

// An entry whose default is fn.
template <typename Fn>
Entry MakeEntry(const char* name, Fn fn) {
  const auto call = reinterpret_cast<AnyCall>(fn);
  return Entry{name, call, call, call};
}

}  // namespace lobbystore::platform::syscalls

// What a backend makes of each row of its list of calls (X(Name, "name",
// result, (parameters), (arguments), the system's own, ...)): the index,
// the type and the wrapper in its sys namespace; the function that calls
// the system and the entry in its table.
#define LOBBYSTORE_CALL_INDEX(Name, ...) k##Name,
#define LOBBYSTORE_CALL_TYPE(Name, name, R, params, ...) \
  using Name##Fn = R(*) params;
#define LOBBYSTORE_CALL_WRAPPER(Name, name, R, params, args, ...)             \
  inline R Name params {                                                      \
    return ::lobbystore::platform::syscalls::Current<Name##Fn>(k##Name) args; \
  }
#define LOBBYSTORE_CALL_OWN(Name, name, R, params, args, own, ...) \
  R System##Name params { return own args; }
#define LOBBYSTORE_CALL_ENTRY(Name, name, ...) \
  ::lobbystore::platform::syscalls::MakeEntry(name, &System##Name),

#endif  // LOBBYSTORE_PLATFORM_SYSTEM_CALL_TABLE_H_
