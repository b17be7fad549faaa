// The 16-byte keys of the encrypted data files, taken from the key texts the
// build was configured with.
#ifndef LOBBYSTORE_CRYPTED_CRYPTED_KEYS_H_
#define LOBBYSTORE_CRYPTED_CRYPTED_KEYS_H_

#include <cstddef>
#include <cstdint>

#include "crypted/key_texts.h"

namespace lobbystore::crypted {

constexpr int kKeyLength = 16;

// Every key is cut from the first eight characters of its text.
static_assert(sizeof(kAdIndexKeyText) / sizeof(char16_t) > 8);
static_assert(sizeof(kSiRecordKeyText) / sizeof(char16_t) > 8);
static_assert(sizeof(kAsFileKeyText) / sizeof(char16_t) > 8);

// Writes the first count bytes of text's UTF-16LE form (low byte of each
// character first) into key; count is at most kKeyLength.
inline void CopyKeyBytes(const char16_t* text, uint8_t* key, int count) {
  for (int i = 0; i < count; ++i) {
    const char16_t c = text[i / 2];
    key[i] = static_cast<uint8_t>(i % 2 == 0 ? c & 0xFF : c >> 8);
  }
}

}  // namespace lobbystore::crypted

#endif  // LOBBYSTORE_CRYPTED_CRYPTED_KEYS_H_
