// AES-128-GCM on Windows CNG (bcrypt).
// bcrypt.h needs the types of windows.h first.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include "aes_gcm.h"

namespace hostkit {
namespace {

// Opened once and kept for the life of the process; the handle is
// thread-safe for key creation.
BCRYPT_ALG_HANDLE GcmProvider() {
  // The initializer of a function-local static runs once, even when several threads arrive
  // together. A failure is kept too: the provider then stays null and each later Key ends up with
  // a null handle.
  static BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(
            &handle, BCRYPT_AES_ALGORITHM, nullptr, 0))) {
      return static_cast<BCRYPT_ALG_HANDLE>(nullptr);
    }
    // Keys inherit the chaining mode of their provider, so it is set before any key is made. The
    // size is in bytes and includes the wide literal's terminating null.
    if (!BCRYPT_SUCCESS(
            BCryptSetProperty(handle, BCRYPT_CHAINING_MODE,
                              reinterpret_cast<PUCHAR>(
                                  const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM)),
                              sizeof(BCRYPT_CHAIN_MODE_GCM), 0))) {
      // Returning this handle would yield keys in a chaining mode other than GCM, so it is closed
      // and the open counts as failed.
      BCryptCloseAlgorithmProvider(handle, 0);
      return static_cast<BCRYPT_ALG_HANDLE>(nullptr);
    }
    return handle;
  }();
  return provider;
}

// Owns one CNG key for the length of a single seal or open call. A failed constructor shows only
// as a null get(), which callers test first. Copying is barred because two owners would destroy
// the same handle twice.
class Key {
 public:
  explicit Key(const uint8_t* key) {
    BCRYPT_ALG_HANDLE provider = GcmProvider();
    if (provider != nullptr &&
        !BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(
            provider, &handle_, nullptr, 0, const_cast<PUCHAR>(key),
            static_cast<ULONG>(kGcmKeySize), 0))) {
      handle_ = nullptr;
    }
  }
  ~Key() {
    if (handle_ != nullptr) BCryptDestroyKey(handle_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  BCRYPT_KEY_HANDLE get() const { return handle_; }

 private:
  BCRYPT_KEY_HANDLE handle_ = nullptr;
};

// The result borrows nonce and tag, so both must outlive the BCrypt call. Encryption writes
// through pbTag and decryption only reads it, which is why GcmOpen may cast away const.
BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO ModeInfo(const uint8_t* nonce,
                                               uint8_t* tag) {
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  BCRYPT_INIT_AUTH_MODE_INFO(info);
  info.pbNonce = const_cast<PUCHAR>(nonce);
  info.cbNonce = static_cast<ULONG>(kGcmNonceSize);
  info.pbTag = tag;
  info.cbTag = static_cast<ULONG>(kGcmTagSize);
  return info;
}

}  // namespace

bool RandomBytes(uint8_t* out, size_t size) {
  return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, static_cast<ULONG>(size),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

bool GcmSeal(const uint8_t* key, const uint8_t* nonce, const uint8_t* in,
             size_t size, uint8_t* out, uint8_t* tag) {
  Key handle(key);
  if (handle.get() == nullptr) return false;
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = ModeInfo(nonce, tag);
  // An empty message still needs buffers to point somewhere.
  UCHAR empty = 0;
  ULONG written = 0;
  // The IV arguments stay null because the nonce travels in info. GCM adds no padding, so written
  // has to equal size.
  NTSTATUS status = BCryptEncrypt(
      handle.get(), size == 0 ? &empty : const_cast<PUCHAR>(in),
      static_cast<ULONG>(size), &info, nullptr, 0, size == 0 ? &empty : out,
      static_cast<ULONG>(size), &written, 0);
  return BCRYPT_SUCCESS(status) && written == size;
}

bool GcmOpen(const uint8_t* key, const uint8_t* nonce, const uint8_t* in,
             size_t size, const uint8_t* tag, uint8_t* out) {
  Key handle(key);
  if (handle.get() == nullptr) return false;
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info =
      ModeInfo(nonce, const_cast<uint8_t*>(tag));
  UCHAR empty = 0;
  ULONG written = 0;
  // A tag mismatch comes back as a failure status.
  NTSTATUS status = BCryptDecrypt(
      handle.get(), size == 0 ? &empty : const_cast<PUCHAR>(in),
      static_cast<ULONG>(size), &info, nullptr, 0, size == 0 ? &empty : out,
      static_cast<ULONG>(size), &written, 0);
  return BCRYPT_SUCCESS(status) && written == size;
}

}  // namespace hostkit
