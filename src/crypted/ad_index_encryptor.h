#ifndef LOBBYSTORE_CRYPTED_AD_INDEX_ENCRYPTOR_H_
#define LOBBYSTORE_CRYPTED_AD_INDEX_ENCRYPTOR_H_

#include "frame/storage_object.h"

namespace lobbystore {

class AdIndexEncryptor final
    : public StorageObject<AdIndexEncryptor, IAdIndexEncryptor, kAdIndexEncryptorId> {
 public:
  AdIndexEncryptor();

  int32_t LS_CALL EncryptFileInPlace(const char16_t* path) override;
};

}  // namespace lobbystore

#endif  // LOBBYSTORE_CRYPTED_AD_INDEX_ENCRYPTOR_H_
