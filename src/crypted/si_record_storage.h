#ifndef LOBBYSTORE_CRYPTED_SI_RECORD_STORAGE_H_
#define LOBBYSTORE_CRYPTED_SI_RECORD_STORAGE_H_

#include "frame/storage_object.h"

namespace lobbystore {

class SiRecordStorage final
    : public StorageObject<SiRecordStorage, ISiRecordStorage, kSiRecordStorageId> {
 public:
  SiRecordStorage();

  int32_t LS_CALL ReadRecord(uint32_t* recordType, uint32_t* entryCount, uint8_t** entries, int32_t* remaining) override;
  int32_t LS_CALL AppendRecord(uint32_t recordType, int32_t entryCount, const uint8_t* entries) override;
};

}  // namespace lobbystore

#endif  // LOBBYSTORE_CRYPTED_SI_RECORD_STORAGE_H_
