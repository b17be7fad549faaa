// The POSIX backend's one table of system calls: every call that can fail
// goes through sys::X, which costs one indirect call, so that the test seam
// can fail it, shorten it or end the process there. The calls are the rows
// of system_call_list.h. Internal to src/platform and its testing library.
#ifndef LOBBYSTORE_PLATFORM_POSIX_SYSTEM_CALLS_H_
#define LOBBYSTORE_PLATFORM_POSIX_SYSTEM_CALLS_H_

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "platform/posix/system_call_list.h"
#include "platform/system_call_table.h"

namespace lobbystore::platform::posix::sys {

enum Call : size_t {
  LOBBYSTORE_POSIX_SYSTEM_CALLS(LOBBYSTORE_CALL_INDEX) kCallCount
};

LOBBYSTORE_POSIX_SYSTEM_CALLS(LOBBYSTORE_CALL_TYPE)
LOBBYSTORE_POSIX_SYSTEM_CALLS(LOBBYSTORE_CALL_WRAPPER)

// Fdopendir's listing owns fd from then on, as closedir closes it.

// Without a mode: a call that creates nothing.
inline int Open(const char* path, int flags) { return Open(path, flags, 0); }
inline int Openat(int folder, const char* name, int flags) {
  return Openat(folder, name, flags, 0);
}

// fcntl in its three forms.
inline int Fcntl(int fd, int command) {
  return Fcntl(fd, command, uintptr_t{0});
}
// A negative value survives the trip: -1 widens to all ones, and SystemFcntl narrows it back to
// -1.
inline int Fcntl(int fd, int command, int value) {
  return Fcntl(fd, command, static_cast<uintptr_t>(value));
}
// For F_OFD_SETLK and F_OFD_GETLK, whose argument SystemFcntl turns back into a pointer.
// F_OFD_GETLK writes its answer into *lock, which is how OtherMarked learns of a conflicting lock.
// Linux requires l_pid to be 0 for these commands, so clear the struct first, as Range does.
inline int FcntlLock(int fd, int command, struct flock* lock) {
  return Fcntl(fd, command, reinterpret_cast<uintptr_t>(lock));
}

}  // namespace lobbystore::platform::posix::sys

#endif  // LOBBYSTORE_PLATFORM_POSIX_SYSTEM_CALLS_H_
