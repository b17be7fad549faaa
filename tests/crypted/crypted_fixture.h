// Shared pieces of the encrypted-file tests: the host kit's cipher used
// directly to make and check file bytes, and the keys as bytes.
#ifndef LOBBYSTORE_TESTS_CRYPTED_CRYPTED_FIXTURE_H_
#define LOBBYSTORE_TESTS_CRYPTED_CRYPTED_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/host_services.h"
#include "lobbystore/host_services.h"
#include "support/test_env.h"

namespace lobbystore::test {

using Bytes = std::vector<uint8_t>;

// The first count bytes of text's UTF-16LE form, padded with zeros to 16.
inline Bytes KeyOf(const char16_t* text, int count = 16) {
  Bytes key(16, 0);
  for (int i = 0; i < count; ++i) {
    key[i] = static_cast<uint8_t>(i % 2 == 0 ? text[i / 2] & 0xFF
                                             : text[i / 2] >> 8);
  }
  return key;
}

inline Bytes Pattern(size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  }
  return bytes;
}

inline void Put32(Bytes* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes->push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
}

inline uint32_t Get32(const Bytes& bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) |
         static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 |
         static_cast<uint32_t>(bytes[at + 3]) << 24;
}

class CryptedTest : public ExeFolderTest {
 protected:
  // Encrypts through a cipher of the host kit, made and released here.
  Bytes Seal(const Bytes& plain, const Bytes& key) {
    Bytes out;
    DataCipher* cipher = CreateDataCipher(this);
    EXPECT_NE(nullptr, cipher);
    if (cipher == nullptr) return out;
    const auto size = static_cast<uint32_t>(plain.size());
    uint32_t length = cipher->GetOutputSize(size);
    out.resize(length);
    EXPECT_EQ(1, cipher->Encrypt(plain.data(), size, key.data(), out.data(),
                                 &length));
    out.resize(length);
    ReleaseDataCipher(cipher);
    return out;
  }

  // Decrypts with a capacity equal to the input length, as the library does.
  bool Unseal(const Bytes& sealed, const Bytes& key, Bytes* plain) {
    DataCipher* cipher = CreateDataCipher(this);
    EXPECT_NE(nullptr, cipher);
    if (cipher == nullptr) return false;
    plain->assign(sealed.size(), 0);
    uint32_t length = static_cast<uint32_t>(sealed.size());
    const bool ok =
        cipher->Decrypt(sealed.data(), static_cast<uint32_t>(sealed.size()),
                        key.data(), plain->data(), &length) != 0;
    plain->resize(ok ? length : 0);
    ReleaseDataCipher(cipher);
    return ok;
  }
};

}  // namespace lobbystore::test

#endif  // LOBBYSTORE_TESTS_CRYPTED_CRYPTED_FIXTURE_H_
