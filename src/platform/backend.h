// What each backend provides to the shared half of the platform layer
// (file.cc) beyond platform.h. Not for use outside src/platform and its
// tests.
#ifndef LOBBYSTORE_PLATFORM_BACKEND_H_
#define LOBBYSTORE_PLATFORM_BACKEND_H_

#include <cstdint>

namespace lobbystore::platform::backend {

// Codes for refusals made before the system is asked.
uint32_t ErrorInvalidParameter();
uint32_t ErrorInvalidHandle();
uint32_t ErrorInsufficientBuffer();

// The real executable path, with the contract of platform::ExecutablePath.
uint32_t ExecutablePath(char16_t* out, uint32_t capacity);

}  // namespace lobbystore::platform::backend

#endif  // LOBBYSTORE_PLATFORM_BACKEND_H_
