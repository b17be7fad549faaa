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
  const bool named = SmartStringFormat(&log(), relative, kPathCapacity, 0,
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
  LoggedFile file(log(), replacement.file());
  if (!file.Flush()) return false;
  // Once flushed, a failed close loses nothing; it is only logged.
  file.Close();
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

bool DirServerBlockDataStorage::ReadWord(LoggedFile& file, uint32_t* value) {
  uint8_t bytes[4];
  if (!file.ReadExactly(bytes, sizeof(bytes))) return false;
  *value = LoadLittleEndian32(bytes);
  return true;
}

bool DirServerBlockDataStorage::WriteWord(LoggedFile& file, uint32_t value) {
  uint8_t bytes[4];
  StoreLittleEndian32(bytes, value);
  return file.Write(bytes, sizeof(bytes));
}

platform::File DirServerBlockDataStorage::OpenForReading(
    const char16_t* fullPath) {
  return OpenForReadingLogged(log(), fullPath, kReadOpenTexts);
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

  LoggedFile file(log(), replacement.file());
  const uint32_t header[] = {record->Id, record->Word1, record->Word2,
                             record->Length};
  bool written = true;
  for (const uint32_t field : header) {
    if (!WriteWord(file, field)) {
      written = false;
      break;
    }
  }
  if (written) written = file.Write(record->Data, record->Length);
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
  platform::File opened = OpenForReading(path);
  if (!opened.IsOpen()) return 0;
  LoggedFile file(log(), opened);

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
  const int32_t result =
      headerRead && record->Length != 0 ? ReadBlockData(file, record) : 0;
  file.Close();
  return result;
}

int32_t DirServerBlockDataStorage::ReadBlockData(LoggedFile& file,
                                                 DirTreeBlock* record) {
  uint64_t fileSize = 0;
  if (!file.file().Size(&fileSize)) {
    file.LogFailure(file_log::kReadFailed);
    return 0;
  }
  // A damaged Length must not make us ask for more than the file holds.
  if (fileSize < kBlockHeaderSize ||
      record->Length > fileSize - kBlockHeaderSize) {
    return 0;
  }
  auto* data = static_cast<uint8_t*>(AllocateBlock(owner(), record->Length));
  LogInfo(log(), log_text::kBlockMemory, static_cast<const void*>(data),
          record->Length);
  if (data == nullptr) return 0;
  if (!file.ReadExactly(data, record->Length)) {
    // A buffer whose tail was never filled is no block; give it back.
    FreeBlock(data);
    return 0;
  }
  record->Data = data;
  LogInfo(log(), log_text::kReadDone);
  return 1;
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
  platform::File opened = OpenForReading(path);
  if (!opened.IsOpen()) return 0;
  LoggedFile file(log(), opened);

  // The hash stands after Id, Word1 and Word2. It is read aside so that a
  // short file leaves the caller's buffer as it was.
  bool read = true;
  for (int skipped = 0; skipped < 3 && read; ++skipped) {
    uint32_t value = 0;
    read = ReadWord(file, &value);
  }
  uint8_t hash[kHashSize];
  if (read) read = file.ReadExactly(hash, kHashSize);
  int32_t result = 0;
  if (read) {
    for (uint32_t i = 0; i < kHashSize; ++i) buffer[i] = hash[i];
    result = 1;
    LogInfo(log(), log_text::kReadDone);
  }
  file.Close();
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
