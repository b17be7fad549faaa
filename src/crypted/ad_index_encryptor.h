// Encrypts a file named by the host in place: the whole file as one block
// under the class's key, written beside the given file under a name of its
// writer's own and then moved over it.
#ifndef LOBBYSTORE_CRYPTED_AD_INDEX_ENCRYPTOR_H_
#define LOBBYSTORE_CRYPTED_AD_INDEX_ENCRYPTOR_H_

#include <cstdint>

#include "crypted/crypted_keys.h"
#include "frame/storage_object.h"
#include "lobbystore/host_services.h"
#include "platform/platform.h"

namespace lobbystore {

class AdIndexEncryptor final
    : public StorageObject<AdIndexEncryptor, IAdIndexEncryptor,
                           kAdIndexEncryptorId> {
 public:
  AdIndexEncryptor();
  ~AdIndexEncryptor();

  int32_t LS_CALL EncryptFileInPlace(const char16_t* path) override;

 private:
  // Fills plainBuffer_ from the given file; the plain length, 0 when nothing
  // usable was read.
  uint32_t ReadPlainFile(const char16_t* path);
  // Fills cipherBuffer_; the encrypted length, 0 on failure.
  uint32_t EncryptPlain(uint32_t plainLength);
  // Replaces the file at path with cipherBuffer_ and gives the buffer back.
  bool ReplaceWithEncrypted(const char16_t* path, uint32_t encryptedLength);

  platform::File file_;
  DataCipher* cipher_ = nullptr;
  uint8_t key_[crypted::kKeyLength] = {};
  uint8_t* plainBuffer_ = nullptr;
  uint8_t* cipherBuffer_ = nullptr;
};

}  // namespace lobbystore

#endif  // LOBBYSTORE_CRYPTED_AD_INDEX_ENCRYPTOR_H_
