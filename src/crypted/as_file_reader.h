#ifndef LOBBYSTORE_CRYPTED_AS_FILE_READER_H_
#define LOBBYSTORE_CRYPTED_AS_FILE_READER_H_

#include "frame/storage_object.h"

namespace lobbystore {

class AsFileReader final
    : public StorageObject<AsFileReader, IAsFileReader, kAsFileReaderId> {
 public:
  AsFileReader();

  int32_t LS_CALL Initialize() override;
  uint8_t* LS_CALL GetChnData(uint32_t* length) override;
  uint8_t* LS_CALL GetEngData(uint32_t* length) override;
  void LS_CALL Uninitialize() override;
};

}  // namespace lobbystore

#endif  // LOBBYSTORE_CRYPTED_AS_FILE_READER_H_
