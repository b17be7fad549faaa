// Per-user data protection: bytes encrypted under a key that belongs to the
// current user's login on this computer, so that a file holding them is of
// no use to another user or on another machine. Windows: CryptProtectData /
// CryptUnprotectData. POSIX: AES-256-GCM under a random 32-byte key kept in
// $XDG_CONFIG_HOME/lobbystore/user.key (default ~/.config/lobbystore/),
// created with mode 0600 on first use; a key file that another user owns or
// that others may read is refused.
#ifndef LOBBYSTORE_PLATFORM_PROTECT_H_
#define LOBBYSTORE_PLATFORM_PROTECT_H_

#include <cstdint>
#include <vector>

namespace lobbystore::platform {

// Encrypts size bytes of data into *out. False when no key is to be had or
// the system refuses.
bool ProtectForUser(const void* data, uint32_t size, std::vector<uint8_t>* out);

// Turns the output of ProtectForUser back into the bytes. False for anything
// damaged, foreign or made under another user's key.
bool UnprotectForUser(const void* data, uint32_t size,
                      std::vector<uint8_t>* out);

}  // namespace lobbystore::platform

#endif  // LOBBYSTORE_PLATFORM_PROTECT_H_
