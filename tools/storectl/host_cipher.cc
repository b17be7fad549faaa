#include "host_cipher.h"

#include "hostkit.h"
#include "lobbystore/abi.h"
#include "lobbystore/host_services.h"

namespace storectl {
namespace {

lobbystore::ObjectLoader* AsLoader(void* p) {
  return static_cast<lobbystore::ObjectLoader*>(p);
}
lobbystore::DataCipher* AsCipher(void* p) {
  return static_cast<lobbystore::DataCipher*>(p);
}

}  // namespace

HostCipher::HostCipher()
    : loader_(GetFactory(lobbystore::kObjectLoaderService)) {
  if (loader_ == nullptr) return;
  cipher_ = AsLoader(loader_)->CreateModuleObject(
      this, u"Utility.dll", lobbystore::kDataCipherClassId);
}

HostCipher::~HostCipher() {
  // The loader made the object, so the loader takes it back; a non-null cipher_ implies a non-null
  // loader_.
  if (cipher_ != nullptr) AsLoader(loader_)->ReleaseModuleObject(cipher_, 0);
}

std::optional<Bytes> HostCipher::Decrypt(const Bytes& input,
                                         const Key& key) const {
  if (cipher_ == nullptr || input.empty()) return std::nullopt;
  Bytes plain(input.size());
  // length goes in as the room in plain and comes back as the count written, which then sets the
  // final size.
  uint32_t length = static_cast<uint32_t>(plain.size());
  if (AsCipher(cipher_)->Decrypt(input.data(),
                                 static_cast<uint32_t>(input.size()), key,
                                 plain.data(), &length) == 0 ||
      length > plain.size()) {
    return std::nullopt;
  }
  plain.resize(length);
  return plain;
}

std::optional<Bytes> HostCipher::Encrypt(const Bytes& plain,
                                         const Key& key) const {
  if (cipher_ == nullptr) return std::nullopt;
  const uint32_t plainLength = static_cast<uint32_t>(plain.size());
  // The cipher itself says how much room a plain text of this length needs.
  Bytes output(AsCipher(cipher_)->GetOutputSize(plainLength));
  uint32_t length = static_cast<uint32_t>(output.size());
  // A zero-length input still needs a valid pointer.
  const uint8_t none = 0;
  if (AsCipher(cipher_)->Encrypt(plain.empty() ? &none : plain.data(),
                                 plainLength, key, output.data(),
                                 &length) == 0 ||
      length > output.size()) {
    return std::nullopt;
  }
  output.resize(length);
  return output;
}

}  // namespace storectl
