// AES-128-GCM on OpenSSL libcrypto.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

#include "aes_gcm.h"

namespace hostkit {
namespace {

// EVP takes int lengths; larger inputs go in pieces.
constexpr size_t kMaxPiece = 1u << 30;

// Owns an OpenSSL context so that every early return below frees it. The allocation can fail, so
// callers test get() first; freeing a null context does nothing.
class CipherContext {
 public:
  CipherContext() : ctx_(EVP_CIPHER_CTX_new()) {}
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx_); }
  CipherContext(const CipherContext&) = delete;
  CipherContext& operator=(const CipherContext&) = delete;
  EVP_CIPHER_CTX* get() const { return ctx_; }

 private:
  EVP_CIPHER_CTX* ctx_;
};

}  // namespace

bool RandomBytes(uint8_t* out, size_t size) {
  // RAND_bytes takes an int, so a size above INT_MAX is refused before the cast could change it.
  return size <= INT_MAX && RAND_bytes(out, static_cast<int>(size)) == 1;
}

bool GcmSeal(const uint8_t* key, const uint8_t* nonce, const uint8_t* in,
             size_t size, uint8_t* out, uint8_t* tag) {
  CipherContext ctx;
  if (ctx.get() == nullptr) return false;
  // No nonce length is set because GCM in EVP defaults to 12 bytes, which is kGcmNonceSize.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, key, nonce) !=
      1) {
    return false;
  }
  int written = 0;
  // GCM is a stream mode: each update puts out as many bytes as it takes in, so one offset serves
  // both buffers. 2.5 GiB goes as 1 GiB, 1 GiB and 0.5 GiB; size 0 skips the loop.
  for (size_t done = 0; done < size;) {
    size_t piece = size - done < kMaxPiece ? size - done : kMaxPiece;
    if (EVP_EncryptUpdate(ctx.get(), out + done, &written, in + done,
                          static_cast<int>(piece)) != 1) {
      return false;
    }
    done += piece;
  }
  // The final call adds no bytes in GCM but completes the tag, so the tag can be fetched only
  // after it.
  if (EVP_EncryptFinal_ex(ctx.get(), out + size, &written) != 1) return false;
  return EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG,
                             static_cast<int>(kGcmTagSize), tag) == 1;
}

bool GcmOpen(const uint8_t* key, const uint8_t* nonce, const uint8_t* in,
             size_t size, const uint8_t* tag, uint8_t* out) {
  CipherContext ctx;
  if (ctx.get() == nullptr) return false;
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, key, nonce) !=
      1) {
    return false;
  }
  int written = 0;
  for (size_t done = 0; done < size;) {
    size_t piece = size - done < kMaxPiece ? size - done : kMaxPiece;
    if (EVP_DecryptUpdate(ctx.get(), out + done, &written, in + done,
                          static_cast<int>(piece)) != 1) {
      return false;
    }
    done += piece;
  }
  // OpenSSL only reads the expected tag here.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG,
                          static_cast<int>(kGcmTagSize),
                          const_cast<uint8_t*>(tag)) != 1) {
    return false;
  }
  // The tag is compared here, after the plain bytes were already written to out. On false the
  // caller has to discard them, as Cipher::Decrypt does by zeroing.
  return EVP_DecryptFinal_ex(ctx.get(), out + size, &written) == 1;
}

}  // namespace hostkit
