#include "crypted/ad_index_encryptor.h"

namespace lobbystore {

AdIndexEncryptor::AdIndexEncryptor() {}

int32_t LS_CALL AdIndexEncryptor::EncryptFileInPlace(const char16_t*) { return 0; }

}  // namespace lobbystore
