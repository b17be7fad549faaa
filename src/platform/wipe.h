// Overwriting memory that held a secret (a password, the text of a settings
// file that may hold one) before it is given back to the heap, so that no
// freed block keeps a copy. A buffer that grows gives up its old block, so
// a secret's buffer is sized once or wiped before each growth.
#ifndef LOBBYSTORE_PLATFORM_WIPE_H_
#define LOBBYSTORE_PLATFORM_WIPE_H_

#include <cstddef>
#include <string>
#include <vector>

namespace lobbystore::platform {

// Through a volatile pointer, so that the stores are not dropped as dead.
inline void WipeMemory(void* at, size_t size) {
  volatile unsigned char* byte = static_cast<volatile unsigned char*>(at);
  for (size_t i = 0; i < size; ++i) byte[i] = 0;
}

// The whole buffer, its unused room included, and then empties it.
template <typename Char>
void Wipe(std::basic_string<Char>* text) {
  WipeMemory(text->data(), text->capacity() * sizeof(Char));
  text->clear();
}

inline void Wipe(std::vector<unsigned char>* bytes) {
  WipeMemory(bytes->data(), bytes->capacity());
  bytes->clear();
}

}  // namespace lobbystore::platform

#endif  // LOBBYSTORE_PLATFORM_WIPE_H_
