#include "crypted/si_record_storage.h"

namespace lobbystore {

SiRecordStorage::SiRecordStorage() {}

int32_t LS_CALL SiRecordStorage::ReadRecord(uint32_t*, uint32_t*, uint8_t**, int32_t*) { return 0; }

int32_t LS_CALL SiRecordStorage::AppendRecord(uint32_t, int32_t, const uint8_t*) { return 0; }

}  // namespace lobbystore
