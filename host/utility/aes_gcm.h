// AES-128-GCM with a 12-byte nonce and a 16-byte tag, on the platform's
// own crypto library.
#ifndef HOSTKIT_UTILITY_AES_GCM_H_
#define HOSTKIT_UTILITY_AES_GCM_H_

#include <cstddef>
#include <cstdint>

namespace hostkit {

constexpr size_t kGcmKeySize = 16;
constexpr size_t kGcmNonceSize = 12;
constexpr size_t kGcmTagSize = 16;

// Fills size bytes from the system's secure random source.
bool RandomBytes(uint8_t* out, size_t size);

// Encrypts size bytes of in to out (same size) and gives the tag.
bool GcmSeal(const uint8_t* key, const uint8_t* nonce, const uint8_t* in,
             size_t size, uint8_t* out, uint8_t* tag);

// Decrypts size bytes of in to out; false when the tag does not match, and
// out then holds nothing to be used.
bool GcmOpen(const uint8_t* key, const uint8_t* nonce, const uint8_t* in,
             size_t size, const uint8_t* tag, uint8_t* out);

}  // namespace hostkit

#endif  // HOSTKIT_UTILITY_AES_GCM_H_
