// Serves the plain contents of the two encrypted string files, each
// decrypted once into a slot of its own and kept until Uninitialize.
#ifndef LOBBYSTORE_CRYPTED_AS_FILE_READER_H_
#define LOBBYSTORE_CRYPTED_AS_FILE_READER_H_

#include <cstdint>

#include "crypted/record_queue_format.h"
#include "frame/storage_object.h"
#include "lobbystore/host_services.h"

namespace lobbystore {

class AsFileReader final
    : public StorageObject<AsFileReader, IAsFileReader, kAsFileReaderId> {
 public:
  static constexpr const char16_t* kChnFile = crypted::kChnFilePath;
  static constexpr const char16_t* kEngFile = crypted::kEngFilePath;

  AsFileReader();
  ~AsFileReader();

  int32_t LS_CALL Initialize() override;
  uint8_t* LS_CALL GetChnData(uint32_t* length) override;
  uint8_t* LS_CALL GetEngData(uint32_t* length) override;
  void LS_CALL Uninitialize() override;

 private:
  uint8_t* GetData(const char16_t* relativePath, uint8_t** data,
                   uint32_t* dataLength, uint32_t* length);
  void Decrypt(const char16_t* relativePath, uint8_t** data,
               uint32_t* dataLength);
  void EmptySlots();

  DataCipher* cipher_ = nullptr;
  uint8_t* chnData_ = nullptr;
  uint32_t chnLength_ = 0;
  uint8_t* engData_ = nullptr;
  uint32_t engLength_ = 0;
};

}  // namespace lobbystore

#endif  // LOBBYSTORE_CRYPTED_AS_FILE_READER_H_
