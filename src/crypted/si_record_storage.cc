#include "crypted/si_record_storage.h"

#include <cstring>
#include <utility>

#include "frame/little_endian.h"
#include "frame/paths.h"
#include "frame/text.h"
#include "frame/whole_file.h"

namespace lobbystore {
namespace {

constexpr uint32_t kHeaderSize = 4;
constexpr uint32_t kMaxWorkLength = INT32_MAX;

// Head and entries of one record, laid out as the file keeps them.
void PutRecord(uint8_t* at, uint32_t recordSize, uint32_t recordType,
               int32_t entryCount, const uint8_t* entries) {
  StoreLittleEndian32(at, recordSize);
  StoreLittleEndian32(at + 4, recordType);
  StoreLittleEndian32(at + 8, static_cast<uint32_t>(entryCount));
  std::memcpy(at + SiRecordStorage::kRecordHeadSize, entries,
              recordSize - SiRecordStorage::kRecordHeadSize);
}

constexpr bool DiffersInExtensionOnly(const char16_t* a, const char16_t* b,
                                      size_t length, size_t extension) {
  for (size_t i = 0; i + extension < length; ++i) {
    if (a[i] != b[i]) return false;
  }
  return a[length] == 0 && b[length] == 0;
}

static_assert(DiffersInExtensionOnly(SiRecordStorage::kRecordFile,
                                     SiRecordStorage::kQueueLockFile,
                                     SiRecordStorage::kRecordFileLength,
                                     SiRecordStorage::kLockExtensionLength));

// Makes the queue's removal last through a power cut: the folder that
// held it is flushed.
void FlushFolderOf(const char16_t* path) {
  std::u16string folder(path);
  while (!folder.empty() && !platform::IsPathSeparator(folder.back())) {
    folder.pop_back();
  }
  if (folder.size() > 1) folder.pop_back();
  if (!folder.empty()) platform::FlushFolder(folder.c_str());
}

}  // namespace

SiRecordStorage::SiRecordStorage() { crypted::RecordQueueKey(key_); }

platform::File SiRecordStorage::OpenQueue(const char16_t* path) {
  return platform::File::Open(path, platform::Access::kRead,
                              platform::Share::kNone,
                              platform::Disposition::kOpenExisting);
}

SiRecordStorage::StepResult SiRecordStorage::LoadQueue(const char16_t* path,
                                                       uint32_t reserve,
                                                       Records* plain) {
  platform::File file = OpenQueue(path);
  if (!file.IsOpen()) return StepResult::kNoResource;
  return LoadOpenQueue(file, reserve, plain);
}

SiRecordStorage::StepResult SiRecordStorage::LoadOpenQueue(platform::File& file,
                                                           uint32_t reserve,
                                                           Records* plain) {
  Records sealed;
  StepResult result = ReadQueueFile(file, &sealed);
  if (result == StepResult::kDone) result = Decrypt(sealed, reserve, plain);
  return result;
}

SiRecordStorage::StepResult SiRecordStorage::ReadQueueFile(platform::File& file,
                                                           Records* sealed) {
  uint64_t size = 0;
  if (!file.Size(&size)) return StepResult::kNoResource;
  if (size < kHeaderSize || size - kHeaderSize > kMaxWorkLength) {
    return StepResult::kBadFile;
  }
  const uint32_t fileSize = static_cast<uint32_t>(size);
  // Every byte used is read into it, and the records are decrypted from
  // where they lie.
  HostBlock whole = HostBlock::ForOverwrite(this, fileSize);
  if (!whole) return StepResult::kNoResource;
  uint32_t got = 0;
  // A short read says nothing of the file: it stays for the next load.
  if (!file.Read(whole.data(), fileSize, &got) || got != fileSize) {
    return StepResult::kNoResource;
  }
  const int32_t count =
      static_cast<int32_t>(LoadLittleEndian32(whole.data()) - kCountOffset);
  if (count <= 0) return StepResult::kBadFile;
  *sealed = {count, std::move(whole), got - kHeaderSize, kHeaderSize};
  return StepResult::kDone;
}

SiRecordStorage::StepResult SiRecordStorage::Decrypt(const Records& sealed,
                                                     uint32_t reserve,
                                                     Records* plain) {
  const uint32_t capacity = sealed.length;
  // The records and the reserve could never be held together.
  if (uint64_t{capacity} + reserve > UINT32_MAX) return StepResult::kNoResource;
  DataCipher* cipher = CreateDataCipher(this);
  if (cipher == nullptr) return StepResult::kNoResource;
  StepResult result = StepResult::kNoResource;
  // The cipher writes every byte that is kept.
  HostBlock block = HostBlock::ForOverwrite(this, capacity + reserve);
  if (block) {
    uint32_t length = capacity;
    if (cipher->Decrypt(sealed.data(), capacity, key_, block.data(), &length) !=
            0 &&
        length <= capacity) {
      *plain = {sealed.count, std::move(block), length, 0};
      result = StepResult::kDone;
    } else if (CipherWorks(*cipher)) {
      result = StepResult::kBadFile;
    }
  }
  ReleaseDataCipher(cipher);
  return result;
}

bool SiRecordStorage::CipherWorks(DataCipher& cipher) {
  const uint8_t probe[4] = {1, 2, 3, 4};
  uint8_t sealed[64];
  uint8_t opened[64];
  uint32_t sealedLength = sizeof(sealed);
  uint32_t openedLength = sizeof(opened);
  return cipher.GetOutputSize(sizeof(probe)) <= sizeof(sealed) &&
         cipher.Encrypt(probe, sizeof(probe), key_, sealed, &sealedLength) !=
             0 &&
         sealedLength <= sizeof(sealed) &&
         cipher.Decrypt(sealed, sealedLength, key_, opened, &openedLength) !=
             0 &&
         openedLength == sizeof(probe) &&
         std::memcmp(opened, probe, sizeof(probe)) == 0;
}

bool SiRecordStorage::Encrypt(const uint8_t* plain, uint32_t plainLength,
                              Records* sealed) {
  DataCipher* cipher = CreateDataCipher(this);
  if (cipher == nullptr) return false;
  bool ok = false;
  const uint32_t capacity = cipher->GetOutputSize(plainLength);
  // The header and every length of the file are 32-bit.
  if (capacity >= plainLength && capacity <= kMaxWorkLength) {
    HostBlock block = HostBlock::ForOverwrite(this, capacity);
    if (block) {
      uint32_t outputLength = capacity;
      // A failed call leaves the block unfilled; it must never be written.
      if (cipher->Encrypt(plain, plainLength, key_, block.data(),
                          &outputLength) != 0 &&
          outputLength <= capacity) {
        sealed->bytes = std::move(block);
        sealed->length = outputLength;
        ok = true;
      }
    }
  }
  ReleaseDataCipher(cipher);
  return ok;
}

bool SiRecordStorage::ReplaceQueue(const char16_t* path,
                                   const Records& sealed) {
  WholeFileReplacement replacement(path);
  uint8_t header[kHeaderSize];
  StoreLittleEndian32(header,
                      static_cast<uint32_t>(sealed.count) + kCountOffset);
  // The old queue is replaced only by a complete new one.
  return replacement.IsOpen() && replacement.Write(header, kHeaderSize) &&
         replacement.Write(sealed.data(), sealed.length) &&
         replacement.Commit();
}

platform::File SiRecordStorage::TakeQueue(const char16_t* queuePath) {
  // The lock's name is the queue's with another extension, so it comes from
  // the queue's full path rather than from a second resolve.
  char16_t lockPath[kPathCapacity];
  const size_t length = TextLength(queuePath);
  if (length < kLockExtensionLength || length >= kPathCapacity) {
    return platform::File();
  }
  const size_t stem = length - kLockExtensionLength;
  std::memcpy(lockPath, queuePath, stem * sizeof(char16_t));
  std::memcpy(lockPath + stem,
              kQueueLockFile + kRecordFileLength - kLockExtensionLength,
              (kLockExtensionLength + 1) * sizeof(char16_t));
  return platform::File::Open(lockPath, platform::Access::kReadWrite,
                              platform::Share::kNone,
                              platform::Disposition::kOpenAlways);
}

int32_t LS_CALL SiRecordStorage::AppendRecord(uint32_t recordType,
                                              int32_t entryCount,
                                              const uint8_t* entries) {
  if (entryCount <= 0 || entries == nullptr) return 0;
  if (entryCount > kMaxEntryCount) return 0;
  char16_t path[kPathCapacity];
  if (!ResolveIntoCleared(kRecordFile, path)) return 0;
  platform::File queueLock = TakeQueue(path);
  if (!queueLock.IsOpen()) return 0;
  return Append(path, recordType, entryCount, entries);
}

int32_t SiRecordStorage::Append(const char16_t* path, uint32_t recordType,
                                int32_t entryCount, const uint8_t* entries) {
  const uint32_t recordSize =
      kRecordHeadSize + kEntrySize * static_cast<uint32_t>(entryCount);
  // The records already queued (none when there is no queue yet), decrypted
  // into a block with room for the new record after them. A queue that
  // could not be opened for any reason but its absence may well hold
  // records.
  Records plain;
  if (platform::File queue = OpenQueue(path); queue.IsOpen()) {
    if (LoadOpenQueue(queue, recordSize, &plain) != StepResult::kDone) {
      return 0;
    }
    const uint64_t total = uint64_t{plain.length} + recordSize;
    if (plain.count == INT32_MAX || total > kMaxWorkLength) return 0;
  } else if (!platform::IsNotFoundError(platform::LastError())) {
    return 0;
  } else {
    plain.bytes = HostBlock::ForOverwrite(this, recordSize);
    if (!plain.bytes) return 0;
  }
  PutRecord(plain.bytes.data() + plain.length, recordSize, recordType,
            entryCount, entries);
  Records sealed;
  sealed.count = plain.count + 1;
  const bool encrypted =
      Encrypt(plain.bytes.data(), plain.length + recordSize, &sealed);
  plain = Records();
  if (!encrypted || sealed.length == 0) return 0;
  return ReplaceQueue(path, sealed) ? 1 : 0;
}

void SiRecordStorage::DropLoadedSet() {
  loaded_ = HostBlock();
  cursor_ = nullptr;
  loadedLength_ = 0;
  remaining_ = 0;
}

int32_t SiRecordStorage::HandOut(uint32_t* recordType, uint32_t* entryCount,
                                 uint8_t** entries, int32_t* remaining) {
  const size_t left =
      static_cast<size_t>(loaded_.data() + loadedLength_ - cursor_);
  // The record's head, the size it states, and the entries it counts must
  // all lie within the plain data.
  if (left >= kRecordHeadSize && LoadLittleEndian32(cursor_) <= left) {
    const uint32_t count = LoadLittleEndian32(cursor_ + 8);
    const uint64_t step = kRecordHeadSize + uint64_t{kEntrySize} * count;
    if (step <= left) {
      *recordType = LoadLittleEndian32(cursor_ + 4);
      *entryCount = count;
      *entries = cursor_ + kRecordHeadSize;
      cursor_ += step;
      *remaining = --remaining_;
      return 1;
    }
  }
  *remaining = -1;
  DropLoadedSet();
  return 0;
}

int32_t LS_CALL SiRecordStorage::ReadRecord(uint32_t* recordType,
                                            uint32_t* entryCount,
                                            uint8_t** entries,
                                            int32_t* remaining) {
  // Loading deletes the file, so nothing is loaded for a call that could
  // not hand the records out.
  if (recordType == nullptr || entryCount == nullptr || entries == nullptr ||
      remaining == nullptr) {
    return 0;
  }
  if (remaining_ > 0) {
    return HandOut(recordType, entryCount, entries, remaining);
  }

  DropLoadedSet();
  char16_t path[kPathCapacity];
  if (!ResolveIntoCleared(kRecordFile, path)) return 0;
  platform::File queueLock = TakeQueue(path);
  if (!queueLock.IsOpen() || !LoadAndRemove(path)) return 0;
  queueLock.Close();
  return HandOut(recordType, entryCount, entries, remaining);
}

bool SiRecordStorage::LoadAndRemove(const char16_t* path) {
  Records plain;
  const StepResult result = LoadQueue(path, 0, &plain);
  // A file that met a passing shortage (memory, cipher, the open or the
  // read itself) is kept for the next read.
  if (result == StepResult::kNoResource) return false;
  // Records whose file stays would be handed out again by the next load,
  // so they are handed out only once the file is gone. A file that cannot
  // be read is removed so that the queue starts afresh.
  if (!platform::DeleteFile(path)) return false;
  // A file that came back after a power cut would hand the records out
  // twice.
  FlushFolderOf(path);
  if (result != StepResult::kDone) return false;
  loaded_ = std::move(plain.bytes);
  loadedLength_ = plain.length;
  cursor_ = loaded_.data();
  remaining_ = plain.count;
  return true;
}

}  // namespace lobbystore
