#ifndef LOBBYSTORE_DIRBLOCK_DIR_SERVER_BLOCK_DATA_STORAGE_H_
#define LOBBYSTORE_DIRBLOCK_DIR_SERVER_BLOCK_DATA_STORAGE_H_

#include "frame/storage_object.h"

namespace lobbystore {

class DirServerBlockDataStorage final
    : public StorageObject<DirServerBlockDataStorage, IDirServerBlockDataStorage, kDirServerBlockDataStorageId>,
      public DestructibleBase {
 public:
  DirServerBlockDataStorage();

  int32_t LS_CALL SaveDirBlock(const DirTreeBlock* record) override;
  int32_t LS_CALL LoadDirBlock(uint32_t id, DirTreeBlock* record) override;
  int32_t LS_CALL LoadDirBlockHash(uint32_t id, uint8_t* buffer, int32_t bufferLength) override;
  int32_t LS_CALL LoadGameInfoHash(uint8_t* buffer, int32_t bufferLength) override;
  int32_t LS_CALL LoadGameInfo(uint8_t** data, uint32_t* length) override;
  int32_t LS_CALL SaveGameInfo(const uint8_t* hash, int32_t hashLength, const uint8_t* data, uint32_t dataLength) override;
  int32_t LS_CALL LoadSvrInfoHash(uint8_t* buffer, int32_t bufferLength) override;
  int32_t LS_CALL LoadSvrInfo(uint8_t** data, uint32_t* length) override;
  int32_t LS_CALL SaveSvrInfo(const uint8_t* hash, int32_t hashLength, const uint8_t* data, uint32_t dataLength) override;
};

}  // namespace lobbystore

#endif  // LOBBYSTORE_DIRBLOCK_DIR_SERVER_BLOCK_DATA_STORAGE_H_
