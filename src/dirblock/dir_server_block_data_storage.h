// The directory-server block data of the client: one file per
// directory-tree block under "Config\Dynamic\DirBlock", and the game and
// server information files beside it. Every file is opened, used and closed
// within one call; the object keeps nothing between calls.
#ifndef LOBBYSTORE_DIRBLOCK_DIR_SERVER_BLOCK_DATA_STORAGE_H_
#define LOBBYSTORE_DIRBLOCK_DIR_SERVER_BLOCK_DATA_STORAGE_H_

#include <cstdint>

#include "dirblock/dirblock_format.h"
#include "frame/logged_file.h"
#include "frame/storage_object.h"
#include "frame/text.h"
#include "frame/whole_file.h"
#include "platform/platform.h"

namespace lobbystore {

class DirServerBlockDataStorage final
    : public StorageObject<DirServerBlockDataStorage,
                           IDirServerBlockDataStorage,
                           kDirServerBlockDataStorageId>,
      public DestructibleBase {
 public:
  static constexpr uint32_t kBlockHeaderSize = dirblock::kBlockHeaderSize;
  static constexpr uint32_t kInfoHashSize = dirblock::kInfoHashSize;
  static constexpr uint32_t kInfoHeaderSize = dirblock::kInfoHeaderSize;
  static constexpr uint32_t kHashSize = dirblock::kHashSize;

  DirServerBlockDataStorage();

  int32_t LS_CALL SaveDirBlock(const DirTreeBlock* record) override;
  int32_t LS_CALL LoadDirBlock(uint32_t id, DirTreeBlock* record) override;
  int32_t LS_CALL LoadDirBlockHash(uint32_t id, uint8_t* buffer,
                                   int32_t bufferLength) override;
  int32_t LS_CALL LoadGameInfoHash(uint8_t* buffer,
                                   int32_t bufferLength) override;
  int32_t LS_CALL LoadGameInfo(uint8_t** data, uint32_t* length) override;
  int32_t LS_CALL SaveGameInfo(const uint8_t* hash, int32_t hashLength,
                               const uint8_t* data,
                               uint32_t dataLength) override;
  int32_t LS_CALL LoadSvrInfoHash(uint8_t* buffer,
                                  int32_t bufferLength) override;
  int32_t LS_CALL LoadSvrInfo(uint8_t** data, uint32_t* length) override;
  int32_t LS_CALL SaveSvrInfo(const uint8_t* hash, int32_t hashLength,
                              const uint8_t* data,
                              uint32_t dataLength) override;

 private:
  // The full path of block id's file in out; an empty text when it cannot
  // be built.
  void BuildBlockPath(uint32_t id, char16_t (&out)[kPathCapacity]);

  // Starts the rewrite of the file at fullPath beside it; logs a failure.
  bool StartReplacement(const char16_t* fullPath,
                        WholeFileReplacement& replacement);
  // Flushes the rewritten file and puts it in place; logs a failure.
  bool FinishReplacement(const char16_t* fullPath,
                         WholeFileReplacement& replacement);
  // The "exists, overwrite" or "new file" line of a save; for a new file
  // its folder is made first.
  void PrepareOutputFile(const char16_t* fullPath);

  // One little-endian 32-bit integer in one call; value changes only when
  // all four bytes came.
  static bool ReadWord(LoggedFile& file, uint32_t* value);
  static bool WriteWord(LoggedFile& file, uint32_t value);
  // The file opened for reading at fullPath, logging as reads do.
  platform::File OpenForReading(const char16_t* fullPath);

  // The data of a block whose header came whole, into a host block; 1 when
  // it came whole too.
  int32_t ReadBlockData(LoggedFile& file, DirTreeBlock* record);

  // The three routines behind both information files.
  int32_t ReadInfoHash(const char16_t* relativePath, uint8_t* buffer,
                       int32_t bufferLength);
  int32_t ReadInfoData(const char16_t* relativePath, uint8_t** data,
                       uint32_t* length);
  int32_t WriteInfo(const char16_t* relativePath, const uint8_t* hash,
                    int32_t hashLength, const uint8_t* data,
                    uint32_t dataLength);

  // The owner handed to the host's allocator.
  void* owner() { return static_cast<IDirServerBlockDataStorage*>(this); }
};

}  // namespace lobbystore

#endif  // LOBBYSTORE_DIRBLOCK_DIR_SERVER_BLOCK_DATA_STORAGE_H_
