// The Windows backend's one table of system calls: every call that can fail
// goes through sys::X, which costs one indirect call, so that the test seam
// can fail it, shorten it or end the process there. The calls are the rows
// of system_call_list.h. Internal to src/platform and its testing library.
#ifndef LOBBYSTORE_PLATFORM_WIN32_SYSTEM_CALLS_H_
#define LOBBYSTORE_PLATFORM_WIN32_SYSTEM_CALLS_H_

// wincrypt.h needs the types of windows.h first.
// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on
// <windows.h> renames these to their W forms; the platform's keep their own.
#undef DeleteFile
#undef MoveFile

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "platform/system_call_table.h"
#include "platform/win32/system_call_list.h"

namespace lobbystore::platform::win32::sys {

enum Call : size_t {
  LOBBYSTORE_WIN32_SYSTEM_CALLS(LOBBYSTORE_CALL_INDEX) kCallCount
};

LOBBYSTORE_WIN32_SYSTEM_CALLS(LOBBYSTORE_CALL_TYPE)
LOBBYSTORE_WIN32_SYSTEM_CALLS(LOBBYSTORE_CALL_WRAPPER)

}  // namespace lobbystore::platform::win32::sys

#endif  // LOBBYSTORE_PLATFORM_WIN32_SYSTEM_CALLS_H_
