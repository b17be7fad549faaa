// The routines behind the game and server information files: a 16-byte
// hash from the host, the data length, then the host's data.
#include "dirblock/dir_server_block_data_storage.h"
#include "dirblock/log_texts.h"
#include "frame/file_log.h"
#include "frame/host_services.h"
#include "frame/paths.h"

namespace lobbystore {

namespace log_text = dirblock_log;

int32_t DirServerBlockDataStorage::ReadInfoHash(const char16_t* relativePath,
                                                uint8_t* buffer,
                                                int32_t bufferLength) {
  char16_t path[kPathCapacity];
  if (!ResolveIntoCleared(relativePath, path)) return 0;
  platform::File opened = OpenForReading(path);
  if (!opened.IsOpen()) return 0;
  LoggedFile file(log(), opened);

  int32_t result = 0;
  if (bufferLength >= static_cast<int32_t>(kInfoHashSize) &&
      buffer != nullptr) {
    // Read aside, so that a file shorter than its hash leaves the caller's
    // buffer as it was.
    uint8_t hash[kInfoHashSize];
    if (file.ReadExactly(hash, kInfoHashSize)) {
      for (uint32_t i = 0; i < kInfoHashSize; ++i) buffer[i] = hash[i];
      result = 1;
    }
  }
  file.Close();
  return result;
}

int32_t DirServerBlockDataStorage::ReadInfoData(const char16_t* relativePath,
                                                uint8_t** data,
                                                uint32_t* length) {
  char16_t path[kPathCapacity];
  if (!ResolveIntoCleared(relativePath, path)) return 0;
  platform::File opened = OpenForReading(path);
  LoggedFile file(log(), opened);
  if (data == nullptr || length == nullptr || !file.IsOpen()) {
    file.Close();
    return 0;
  }

  // The caller's *data and *length change only when the whole data has been
  // read; every other outcome leaves them as they were.
  int32_t result = 0;
  uint32_t stored = 0;
  uint64_t fileSize = 0;
  if (!file.Step(static_cast<int32_t>(kInfoHashSize))) {
    // Logged; the header cannot be read from where it lies.
  } else if (!ReadWord(file, &stored)) {
    // A file that ends inside its header holds no data to hand out.
  } else if (stored == 0) {
    result = 1;
  } else if (!file.file().Size(&fileSize)) {
    file.LogFailure(file_log::kReadFailed);
  } else if (fileSize < kInfoHeaderSize ||
             stored > fileSize - kInfoHeaderSize) {
    // A damaged length must not make us ask for more than the file holds.
  } else if (auto* buffer =
                 static_cast<uint8_t*>(AllocateBlock(owner(), stored))) {
    if (file.ReadExactly(buffer, stored)) {
      *data = buffer;
      *length = stored;
      result = 1;
    } else {
      // The caller never sees a partly filled buffer, so it is ours to free.
      FreeBlock(buffer);
    }
  }
  file.Close();
  return result;
}

int32_t DirServerBlockDataStorage::WriteInfo(const char16_t* relativePath,
                                             const uint8_t* hash,
                                             int32_t hashLength,
                                             const uint8_t* data,
                                             uint32_t dataLength) {
  char16_t path[kPathCapacity];
  if (!ResolveIntoCleared(relativePath, path)) return 0;
  PrepareOutputFile(path);
  // Refused before the file is opened: creating it truncates what is there.
  if (hashLength != static_cast<int32_t>(kInfoHashSize) || hash == nullptr ||
      (data == nullptr && dataLength != 0)) {
    return 0;
  }
  WholeFileReplacement replacement(path);
  if (!StartReplacement(path, replacement)) return 0;

  LoggedFile file(log(), replacement.file());
  const bool written = file.Write(hash, kInfoHashSize) &&
                       WriteWord(file, dataLength) &&
                       (dataLength == 0 || file.Write(data, dataLength));
  // A partial file never replaces the earlier one.
  return written && FinishReplacement(path, replacement) ? 1 : 0;
}

}  // namespace lobbystore
