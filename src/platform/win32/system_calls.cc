// The Windows table: each row's function that calls the system, so that
// every pointer in the table has the default calling convention, and its
// entry.
#include "platform/win32/system_calls.h"

#include <io.h>

#include <iterator>

namespace lobbystore::platform {
namespace {

LOBBYSTORE_WIN32_SYSTEM_CALLS(LOBBYSTORE_CALL_OWN)

}  // namespace

syscalls::Entry syscalls::system_call_table[] = {
    LOBBYSTORE_WIN32_SYSTEM_CALLS(LOBBYSTORE_CALL_ENTRY)};
static_assert(std::size(syscalls::system_call_table) == win32::sys::kCallCount,
              "one entry per call, in the order of the calls");
const size_t syscalls::kSystemCallCount = win32::sys::kCallCount;

}  // namespace lobbystore::platform
