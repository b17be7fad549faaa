// What each backend provides to the shared half of the platform layer
// (file.cc) beyond platform.h. Not for use outside src/platform and its
// tests.
#ifndef LOBBYSTORE_PLATFORM_BACKEND_H_
#define LOBBYSTORE_PLATFORM_BACKEND_H_

#include <cstdint>

#include "platform/stdio_file.h"

namespace lobbystore::platform::backend {

// Codes for refusals made before the system is asked.
uint32_t ErrorInvalidParameter();
uint32_t ErrorInvalidHandle();
uint32_t ErrorInsufficientBuffer();

// The real executable path, with the contract of platform::ExecutablePath.
uint32_t ExecutablePath(char16_t* out, uint32_t capacity);

// The parts of a C runtime stream that differ between the runtimes; the
// reads, writes, flushes and closes are the C library's own everywhere.
StdioStream OpenStdioStream(const char16_t* path, StdioMode mode);
bool SeekStdioStream(StdioStream stream, int64_t offset, SeekOrigin origin);
bool TellStdioStream(StdioStream stream, uint64_t* position);
NativeHandle StdioNativeHandle(StdioStream stream);

}  // namespace lobbystore::platform::backend

#endif  // LOBBYSTORE_PLATFORM_BACKEND_H_
