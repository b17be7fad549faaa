// The DataCipher of the host modules this program loaded, reached the way
// the library reaches it: the factory's ObjectLoader makes it from
// "Utility.dll".
#ifndef LOBBYSTORE_TOOLS_STORECTL_HOST_CIPHER_H_
#define LOBBYSTORE_TOOLS_STORECTL_HOST_CIPHER_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "crypted/crypted_keys.h"

namespace storectl {

using Bytes = std::vector<uint8_t>;
using Key = uint8_t[lobbystore::crypted::kKeyLength];

class HostCipher {
 public:
  HostCipher();
  ~HostCipher();
  HostCipher(const HostCipher&) = delete;
  HostCipher& operator=(const HostCipher&) = delete;

  bool available() const { return cipher_ != nullptr; }
  // The plain bytes, or nothing when the input does not decrypt.
  std::optional<Bytes> Decrypt(const Bytes& input, const Key& key) const;
  // A fresh encryption (a new nonce each time), or nothing on failure.
  std::optional<Bytes> Encrypt(const Bytes& plain, const Key& key) const;

 private:
  void* loader_ = nullptr;
  void* cipher_ = nullptr;
};

}  // namespace storectl

#endif  // LOBBYSTORE_TOOLS_STORECTL_HOST_CIPHER_H_
