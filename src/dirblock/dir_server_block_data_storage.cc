#include "dirblock/dir_server_block_data_storage.h"

#include "dirblock/log_texts.h"
#include "frame/file_log.h"
#include "frame/host_services.h"
#include "frame/little_endian.h"
#include "frame/paths.h"

namespace lobbystore {

namespace log_text = dirblock_log;

DirServerBlockDataStorage::DirServerBlockDataStorage() {
  log().RegisterChannel(u"DirServerBlockDataStorage");
}

// --- Shared file steps -----------------------------------------------------

void DirServerBlockDataStorage::BuildBlockPath(uint32_t id,
                                               char16_t (&out)[kPathCapacity]) {
  char16_t relative[kPathCapacity] = {};
  // A name that does not fit resolves to nothing (a null path).
  const bool named =
      SmartStringFormat(&log(), relative, kPathCapacity, 0,
                        dirblock::kBlockPathPattern, id) != 0;
  ResolveIntoCleared(named ? relative : nullptr, out);
}

bool DirServerBlockDataStorage::StartReplacement(
    const char16_t* fullPath, WholeFileReplacement& replacement) {
  if (replacement.IsOpen()) return true;
  LogError(log(), log_text::kCreateFailed, fullPath, platform::LastError());
  return false;
}

bool DirServerBlockDataStorage::FinishReplacement(
    const char16_t* fullPath, WholeFileReplacement& replacement) {
  platform::File& file = replacement.file();
  if (!file.Flush()) {
    LogError(log(), file_log::kWriteFailed, file.NativeValue(),
             platform::LastError());
    return false;
  }
  // Once flushed, a failed close loses nothing; it is only logged.
  CloseLogged(file);
  if (replacement.Commit()) return true;
  LogError(log(), log_text::kReplaceFailed, fullPath, platform::LastError());
  return false;
}

void DirServerBlockDataStorage::PrepareOutputFile(const char16_t* fullPath) {
  if (DataPathExists(fullPath)) {
    LogInfo(log(), log_text::kOverwriting, fullPath);
    return;
  }
  LogInfo(log(), log_text::kCreatingNew, fullPath);
  // A missing folder shows up as a failed create; nothing to look at here.
  MakeFileFolder(fullPath);
}

bool DirServerBlockDataStorage::ReadExactly(platform::File& file, void* buffer,
                                            uint32_t size) {
  uint32_t got = 0;
  if (!file.Read(buffer, size, &got)) {
    LogError(log(), file_log::kReadFailed, file.NativeValue(),
             platform::LastError());
    return false;
  }
  // A short read is the end of a truncated file: what came is not the field.
  return got == size;
}

bool DirServerBlockDataStorage::WriteExactly(platform::File& file,
                                             const void* data, uint32_t size) {
  uint32_t written = 0;
  if (!file.Write(data, size, &written) || written != size) {
    LogError(log(), file_log::kWriteFailed, file.NativeValue(),
             platform::LastError());
    return false;
  }
  return true;
}

bool DirServerBlockDataStorage::ReadWord(platform::File& file,
                                         uint32_t* value) {
  uint8_t bytes[4];
  if (!ReadExactly(file, bytes, sizeof(bytes))) return false;
  *value = LoadLittleEndian32(bytes);
  return true;
}

bool DirServerBlockDataStorage::WriteWord(platform::File& file,
                                          uint32_t value) {
  uint8_t bytes[4];
  StoreLittleEndian32(bytes, value);
  return WriteExactly(file, bytes, sizeof(bytes));
}

void DirServerBlockDataStorage::CloseLogged(platform::File& file) {
  if (!file.IsOpen()) return;
  const uint32_t handle = file.NativeValue();
  if (!file.Close()) {
    LogError(log(), file_log::kCloseFailed, handle, platform::LastError());
  }
}

// --- Block files -------------------------------------------------------------

int32_t LS_CALL
DirServerBlockDataStorage::SaveDirBlock(const DirTreeBlock* record) {
  if (record == nullptr || record->Data == nullptr || record->Length == 0) {
    return 1;
  }
  LogInfo(log(), log_text::kSavingBlock, record->Id, record->Length);
  char16_t path[kPathCapacity];
  BuildBlockPath(record->Id, path);
  // Nothing was written, so the save has not succeeded.
  if (path[0] == 0) return 0;

  PrepareOutputFile(path);
  WholeFileReplacement replacement(path);
  if (!StartReplacement(path, replacement)) return 0;

  const uint32_t header[] = {record->Id, record->Word1, record->Word2,
                             record->Length};
  bool written = true;
  for (const uint32_t field : header) {
    if (!WriteWord(replacement.file(), field)) {
      written = false;
      break;
    }
  }
  if (written) {
    written = WriteExactly(replacement.file(), record->Data, record->Length);
  }
  // The earlier block stays whole unless the new one is complete.
  if (!written || !FinishReplacement(path, replacement)) {
    LogError(log(), log_text::kBlockSaveFailed);
    return 0;
  }
  return 1;
}

int32_t LS_CALL DirServerBlockDataStorage::LoadDirBlock(uint32_t id,
                                                        DirTreeBlock* record) {
  if (record == nullptr) return 0;
  LogInfo(log(), log_text::kReadingBlock, id);
  char16_t path[kPathCapacity];
  BuildBlockPath(id, path);
  if (path[0] == 0) return 0;
  platform::File file = OpenForReadingLogged(log(), path, kReadOpenTexts);
  if (!file.IsOpen()) return 0;

  // Each field the file holds replaces the caller's; a truncated header
  // fails the load and leaves the rest as the caller had them.
  uint32_t DirTreeBlock::*const fields[] = {
      &DirTreeBlock::Id, &DirTreeBlock::Word1, &DirTreeBlock::Word2,
      &DirTreeBlock::Length};
  bool headerRead = true;
  for (uint32_t DirTreeBlock::*field : fields) {
    uint32_t value = 0;
    if (!ReadWord(file, &value)) {
      headerRead = false;
      break;
    }
    record->*field = value;
  }

  record->Data = nullptr;
  int32_t result = 0;
  uint64_t fileSize = 0;
  if (!headerRead || record->Length == 0) {
    // Nothing to hand out.
  } else if (!file.Size(&fileSize)) {
    LogError(log(), file_log::kReadFailed, file.NativeValue(),
             platform::LastError());
  } else if (fileSize < kBlockHeaderSize ||
             record->Length > fileSize - kBlockHeaderSize) {
    // A damaged Length must not make us ask for more than the file holds.
  } else {
    auto* data = static_cast<uint8_t*>(AllocateBlock(owner(), record->Length));
    LogInfo(log(), log_text::kBlockMemory, static_cast<const void*>(data),
            record->Length);
    if (data != nullptr) {
      if (ReadExactly(file, data, record->Length)) {
        record->Data = data;
        result = 1;
        LogInfo(log(), log_text::kReadDone);
      } else {
        // A buffer whose tail was never filled is no block; give it back.
        FreeBlock(data);
      }
    }
  }
  CloseLogged(file);
  return result;
}

int32_t LS_CALL DirServerBlockDataStorage::LoadDirBlockHash(
    uint32_t id, uint8_t* buffer, int32_t bufferLength) {
  if (buffer == nullptr || bufferLength < static_cast<int32_t>(kHashSize)) {
    return 0;
  }
  LogInfo(log(), log_text::kReadingBlockHash, id);
  char16_t path[kPathCapacity];
  BuildBlockPath(id, path);
  if (path[0] == 0) return 0;
  platform::File file = OpenForReadingLogged(log(), path, kReadOpenTexts);
  if (!file.IsOpen()) return 0;

  // The hash stands after Id, Word1 and Word2. It is read aside so that a
  // short file leaves the caller's buffer as it was.
  bool read = true;
  for (int skipped = 0; skipped < 3 && read; ++skipped) {
    uint32_t value = 0;
    read = ReadWord(file, &value);
  }
  uint8_t hash[kHashSize];
  if (read) read = ReadExactly(file, hash, kHashSize);
  int32_t result = 0;
  if (read) {
    for (uint32_t i = 0; i < kHashSize; ++i) buffer[i] = hash[i];
    result = 1;
    LogInfo(log(), log_text::kReadDone);
  }
  CloseLogged(file);
  return result;
}

// --- Information files: thin entries over the shared routines ----------------

namespace {
using dirblock::kGameInfoPath;
using dirblock::kSvrInfoPath;
}  // namespace

int32_t LS_CALL DirServerBlockDataStorage::LoadGameInfoHash(
    uint8_t* buffer, int32_t bufferLength) {
  return ReadInfoHash(kGameInfoPath, buffer, bufferLength);
}

int32_t LS_CALL DirServerBlockDataStorage::LoadGameInfo(uint8_t** data,
                                                        uint32_t* length) {
  return ReadInfoData(kGameInfoPath, data, length);
}

int32_t LS_CALL DirServerBlockDataStorage::SaveGameInfo(const uint8_t* hash,
                                                        int32_t hashLength,
                                                        const uint8_t* data,
                                                        uint32_t dataLength) {
  return WriteInfo(kGameInfoPath, hash, hashLength, data, dataLength);
}

int32_t LS_CALL DirServerBlockDataStorage::LoadSvrInfoHash(
    uint8_t* buffer, int32_t bufferLength) {
  return ReadInfoHash(kSvrInfoPath, buffer, bufferLength);
}

int32_t LS_CALL DirServerBlockDataStorage::LoadSvrInfo(uint8_t** data,
                                                       uint32_t* length) {
  return ReadInfoData(kSvrInfoPath, data, length);
}

int32_t LS_CALL DirServerBlockDataStorage::SaveSvrInfo(const uint8_t* hash,
                                                       int32_t hashLength,
                                                       const uint8_t* data,
                                                       uint32_t dataLength) {
  return WriteInfo(kSvrInfoPath, hash, hashLength, data, dataLength);
}

}  // namespace lobbystore
