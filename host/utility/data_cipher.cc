// The DataCipher object (class 0x400900a): AES-128-GCM with a fresh random
// nonce per message. Layout: nonce (12) | ciphertext | tag (16).
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "aes_gcm.h"
#include "hostkit.h"
#include "lobbystore/abi.h"
#include "lobbystore/host_services.h"

namespace {

// Serves cipher objects through the DataCipher interface: hostkit_utility_create_object makes one,
// its caller sizes a buffer with GetOutputSize, runs Encrypt or Decrypt, and ends it with Release.
// The objects hold no key or message state; the key comes with each call. What they share are the
// process-wide atomics below, which count live objects and switch all ciphers at once to failing
// or to plain copying. Failure is tested before copying, so a forced failure also works in
// pass-through mode.
constexpr uint32_t kOverhead =
    static_cast<uint32_t>(hostkit::kGcmNonceSize + hostkit::kGcmTagSize);

std::atomic<int32_t> live_ciphers{0};

// On for fuzzing: output = input, so that fuzzed file contents reach the code
// behind the decryption instead of stopping at the tag check.
std::atomic<bool> pass_through{false};
std::atomic<bool> fail_encrypt{false};
std::atomic<bool> fail_decrypt{false};

// Keeps the length contract of the real cipher: *outputLength holds the capacity on entry and the
// bytes written on success, and a refusal leaves it alone. The key is not looked at in this mode.
int32_t PassThrough(const uint8_t* input, uint32_t inputLength, uint8_t* output,
                    uint32_t* outputLength) {
  if ((input == nullptr && inputLength != 0) || output == nullptr ||
      outputLength == nullptr || *outputLength < inputLength) {
    return 0;
  }
  // memcpy must not be given a null pointer even for zero bytes, and a null input is allowed when
  // the length is 0.
  if (inputLength != 0) std::memcpy(output, input, inputLength);
  *outputLength = inputLength;
  return 1;
}

class Cipher final : public lobbystore::DataCipher {
 public:
  Cipher() { ++live_ciphers; }
  Cipher(const Cipher&) = delete;
  Cipher& operator=(const Cipher&) = delete;

  int32_t LS_CALL GetVersion() override { return 1; }
  uint32_t LS_CALL GetClassId() override {
    return lobbystore::kDataCipherClassId;
  }
  void LS_CALL Release() override { delete this; }

  // 0 when no output could hold the message: Encrypt refuses such input.
  uint32_t LS_CALL GetOutputSize(uint32_t inputLength) override {
    if (pass_through) return inputLength;
    // The largest length that fits is 4294967267, giving 4294967295; one more would wrap around to
    // a tiny size. Normally 100 gives 128.
    if (inputLength > UINT32_MAX - kOverhead) return 0;
    return inputLength + kOverhead;
  }

  int32_t LS_CALL Encrypt(const uint8_t* input, uint32_t inputLength,
                          const uint8_t* key, uint8_t* output,
                          uint32_t* outputLength) override {
    if (fail_encrypt) return 0;
    if (pass_through) {
      return PassThrough(input, inputLength, output, outputLength);
    }
    if ((input == nullptr && inputLength != 0) || key == nullptr ||
        output == nullptr || outputLength == nullptr) {
      return 0;
    }
    // The overflow test comes first so that the sum in the second test cannot wrap.
    if (inputLength > UINT32_MAX - kOverhead ||
        *outputLength < inputLength + kOverhead) {
      return 0;
    }
    // The three parts are laid out in place. For 5 input bytes the nonce takes offsets 0 to 11,
    // the ciphertext 12 to 16 and the tag 17 to 32, 33 bytes in all.
    uint8_t* nonce = output;
    uint8_t* body = output + hostkit::kGcmNonceSize;
    uint8_t* tag = body + inputLength;
    if (!hostkit::RandomBytes(nonce, hostkit::kGcmNonceSize) ||
        !hostkit::GcmSeal(key, nonce, input, inputLength, body, tag)) {
      return 0;
    }
    *outputLength = inputLength + kOverhead;
    return 1;
  }

  int32_t LS_CALL Decrypt(const uint8_t* input, uint32_t inputLength,
                          const uint8_t* key, uint8_t* output,
                          uint32_t* outputLength) override {
    if (fail_decrypt) return 0;
    if (pass_through) {
      return PassThrough(input, inputLength, output, outputLength);
    }
    // Input of exactly 28 bytes is a valid empty message; anything shorter cannot hold nonce and
    // tag, and the subtraction below would wrap.
    if (input == nullptr || key == nullptr || output == nullptr ||
        outputLength == nullptr || inputLength < kOverhead) {
      return 0;
    }
    uint32_t plainLength = inputLength - kOverhead;
    if (*outputLength < plainLength) return 0;
    const uint8_t* nonce = input;
    const uint8_t* body = input + hostkit::kGcmNonceSize;
    const uint8_t* tag = body + plainLength;
    if (!hostkit::GcmOpen(key, nonce, body, plainLength, tag, output)) {
      // Unauthenticated plain bytes must not reach the caller.
      std::memset(output, 0, plainLength);
      return 0;
    }
    *outputLength = plainLength;
    return 1;
  }

 private:
  // Private, so that an object can end only through Release and cannot be placed on the stack.
  ~Cipher() { --live_ciphers; }
};

}  // namespace

extern "C" {

HOSTKIT_UTILITY_API void* hostkit_utility_create_object(uint32_t class_id) {
  if (class_id != lobbystore::kDataCipherClassId) return nullptr;
  // The cast fixes which base address goes into the void*, since the receiver has to turn it back
  // into the same interface type. A failed allocation stays null.
  return static_cast<lobbystore::DataCipher*>(new (std::nothrow) Cipher());
}

HOSTKIT_UTILITY_API void hostkit_cipher_fail(int32_t encrypt, int32_t decrypt) {
  fail_encrypt = encrypt != 0;
  fail_decrypt = decrypt != 0;
}

HOSTKIT_UTILITY_API void hostkit_cipher_pass_through(int32_t on) {
  // A switch between GetOutputSize and Encrypt can make the buffer too small: 10 bytes sized in
  // pass-through need 38 under AES, and Encrypt then returns 0.
  pass_through = on != 0;
}

HOSTKIT_UTILITY_API int32_t hostkit_cipher_live_objects(void) {
  return live_ciphers.load();
}

}  // extern "C"
