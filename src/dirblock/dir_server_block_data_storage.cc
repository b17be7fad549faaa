#include "dirblock/dir_server_block_data_storage.h"

namespace lobbystore {

DirServerBlockDataStorage::DirServerBlockDataStorage() { log().RegisterChannel(u"DirServerBlockDataStorage"); }

int32_t LS_CALL DirServerBlockDataStorage::SaveDirBlock(const DirTreeBlock*) { return 0; }

int32_t LS_CALL DirServerBlockDataStorage::LoadDirBlock(uint32_t, DirTreeBlock*) { return 0; }

int32_t LS_CALL DirServerBlockDataStorage::LoadDirBlockHash(uint32_t, uint8_t*, int32_t) { return 0; }

int32_t LS_CALL DirServerBlockDataStorage::LoadGameInfoHash(uint8_t*, int32_t) { return 0; }

int32_t LS_CALL DirServerBlockDataStorage::LoadGameInfo(uint8_t**, uint32_t*) { return 0; }

int32_t LS_CALL DirServerBlockDataStorage::SaveGameInfo(const uint8_t*, int32_t, const uint8_t*, uint32_t) { return 0; }

int32_t LS_CALL DirServerBlockDataStorage::LoadSvrInfoHash(uint8_t*, int32_t) { return 0; }

int32_t LS_CALL DirServerBlockDataStorage::LoadSvrInfo(uint8_t**, uint32_t*) { return 0; }

int32_t LS_CALL DirServerBlockDataStorage::SaveSvrInfo(const uint8_t*, int32_t, const uint8_t*, uint32_t) { return 0; }

}  // namespace lobbystore
