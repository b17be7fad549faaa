// The POSIX table: each row's function that calls the system, and its entry.
#include "platform/posix/system_calls.h"

#include <dlfcn.h>
#include <openssl/rand.h>
#include <sys/file.h>
#include <unistd.h>

#include <iterator>

namespace lobbystore::platform {
namespace {

// These two commands carry a pointer to a struct flock in the third argument. SystemFcntl casts by
// this answer, so another lock command has to be added here before it can be used: otherwise its
// pointer would be cut down to an int.
bool IsLockCommand(int command) {
  return command == F_OFD_SETLK || command == F_OFD_GETLK;
}

// One entry for both forms: a lock command takes a struct flock, every
// other command an int.
int FcntlEitherForm(int fd, int command, uintptr_t argument) {
  if (IsLockCommand(command)) {
    return ::fcntl(fd, command, reinterpret_cast<struct flock*>(argument));
  }
  return ::fcntl(fd, command, static_cast<int>(argument));
}

LOBBYSTORE_POSIX_SYSTEM_CALLS(LOBBYSTORE_CALL_OWN)

}  // namespace

syscalls::Entry syscalls::system_call_table[] = {
    LOBBYSTORE_POSIX_SYSTEM_CALLS(LOBBYSTORE_CALL_ENTRY)};
static_assert(std::size(syscalls::system_call_table) == posix::sys::kCallCount,
              "one entry per call, in the order of the calls");
const size_t syscalls::kSystemCallCount = posix::sys::kCallCount;

}  // namespace lobbystore::platform
