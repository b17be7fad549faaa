#include "crypted/si_record_storage.h"

#include <cstring>

#include "frame/host_services.h"
#include "frame/paths.h"
#include "frame/text.h"

namespace lobbystore {
namespace {

constexpr uint32_t kHeaderSize = 4;
constexpr uint32_t kMaxWorkLength = INT32_MAX;

uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void Store32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

// Head and entries of one record, laid out as the file keeps them.
void PutRecord(uint8_t* at, uint32_t recordSize, uint32_t recordType,
               int32_t entryCount, const uint8_t* entries) {
  Store32(at, recordSize);
  Store32(at + 4, recordType);
  Store32(at + 8, static_cast<uint32_t>(entryCount));
  std::memcpy(at + SiRecordStorage::kRecordHeadSize, entries,
              recordSize - SiRecordStorage::kRecordHeadSize);
}

}  // namespace

SiRecordStorage::SiRecordStorage() {
  crypted::RecordQueueKey(key_);
}

SiRecordStorage::~SiRecordStorage() {
  file_.Close();
  GiveBack(&readBuffer_);
  GiveBack(&workBuffer_);
  ReleaseDataCipher(cipher_);
  cipher_ = nullptr;
}

// Zero-filled; an empty request still gets a block of its own.
uint8_t* SiRecordStorage::TakeBlock(uint32_t size) {
  const uint32_t taken = size == 0 ? 1 : size;
  auto* block = static_cast<uint8_t*>(AllocateBlock(this, taken));
  if (block != nullptr) std::memset(block, 0, taken);
  return block;
}

void SiRecordStorage::GiveBack(uint8_t** block) {
  FreeBlock(*block);
  *block = nullptr;
}

SiRecordStorage::StepResult SiRecordStorage::Load() {
  uint64_t size = 0;
  if (!file_.Size(&size)) return StepResult::kNoResource;
  if (size < kHeaderSize || size - kHeaderSize > kMaxWorkLength) {
    return StepResult::kBadFile;
  }
  const uint32_t fileSize = static_cast<uint32_t>(size);
  uint8_t* whole = TakeBlock(fileSize);
  if (whole == nullptr) return StepResult::kNoResource;
  StepResult result = StepResult::kDone;
  uint32_t got = 0;
  if (!file_.Read(whole, fileSize, &got)) {
    result = StepResult::kNoResource;
  } else if (got < kHeaderSize) {
    result = StepResult::kBadFile;
  } else {
    recordCount_ = static_cast<int32_t>(Load32(whole) - kCountOffset);
    if (recordCount_ <= 0) {
      result = StepResult::kBadFile;
    } else {
      GiveBack(&workBuffer_);
      workBuffer_ = TakeBlock(got - kHeaderSize);
      if (workBuffer_ == nullptr) {
        result = StepResult::kNoResource;
      } else {
        workLength_ = static_cast<int32_t>(got - kHeaderSize);
        std::memcpy(workBuffer_, whole + kHeaderSize, got - kHeaderSize);
      }
    }
  }
  GiveBack(&whole);
  return result;
}

bool SiRecordStorage::EncryptStep(const uint8_t* plain, uint32_t plainLength) {
  GiveBack(&workBuffer_);
  workLength_ = 0;
  cipher_ = CreateDataCipher(this);
  if (cipher_ == nullptr) return false;
  bool ok = false;
  const uint32_t capacity = cipher_->GetOutputSize(plainLength);
  // The header and every length of the file are 32-bit.
  if (capacity >= plainLength && capacity <= kMaxWorkLength) {
    workBuffer_ = TakeBlock(capacity);
    if (workBuffer_ != nullptr) {
      uint32_t outputLength = capacity;
      cipher_->Encrypt(plain, plainLength, key_, workBuffer_, &outputLength);
      if (outputLength <= capacity) {
        workLength_ = static_cast<int32_t>(outputLength);
        ok = true;
      }
    }
  }
  ReleaseDataCipher(cipher_);
  cipher_ = nullptr;
  return ok;
}

SiRecordStorage::StepResult SiRecordStorage::DecryptStep(
    uint8_t** plain, uint32_t* plainLength) {
  *plain = nullptr;
  *plainLength = 0;
  cipher_ = CreateDataCipher(this);
  if (cipher_ == nullptr) return StepResult::kNoResource;
  StepResult result = StepResult::kNoResource;
  const uint32_t capacity = static_cast<uint32_t>(workLength_);
  uint8_t* block = TakeBlock(capacity);
  if (block != nullptr) {
    uint32_t length = capacity;
    if (cipher_->Decrypt(workBuffer_, capacity, key_, block, &length) != 0 &&
        length <= capacity) {
      *plain = block;
      *plainLength = length;
      result = StepResult::kDone;
    } else {
      GiveBack(&block);
      result = StepResult::kBadFile;
    }
  }
  ReleaseDataCipher(cipher_);
  cipher_ = nullptr;
  return result;
}

bool SiRecordStorage::ReplaceQueue(const char16_t* path) {
  char16_t newPath[kPathCapacity] = {};
  if (!ResolveDataPath(kNewRecordFile, newPath, kPathCapacity)) return false;
  file_ = platform::File::Open(newPath, platform::Access::kWrite,
                               platform::Share::kNone,
                               platform::Disposition::kCreateAlways);
  if (!file_.IsOpen()) return false;
  const uint32_t dataLength = static_cast<uint32_t>(workLength_);
  file_.Lock(0, dataLength + kHeaderSize);
  uint8_t header[kHeaderSize];
  Store32(header, static_cast<uint32_t>(recordCount_) + kCountOffset);
  uint32_t written = 0;
  bool ok =
      file_.Write(header, kHeaderSize, &written) && written == kHeaderSize;
  if (ok) {
    ok =
        file_.Write(workBuffer_, dataLength, &written) && written == dataLength;
  }
  file_.Unlock(0, dataLength + kHeaderSize);
  if (!file_.Close()) ok = false;
  // The old queue is replaced only by a complete new one.
  if (ok) ok = platform::MoveFile(newPath, path, true);
  if (!ok) platform::DeleteFile(newPath);
  return ok;
}

int32_t LS_CALL SiRecordStorage::AppendRecord(uint32_t recordType,
                                              int32_t entryCount,
                                              const uint8_t* entries) {
  if (entryCount <= 0 || entries == nullptr) return 0;
  if (entryCount > kMaxEntryCount) return 0;
  char16_t path[kPathCapacity] = {};
  if (!ResolveDataPath(kRecordFile, path, kPathCapacity)) return 0;
  const uint32_t recordSize =
      kRecordHeadSize + kEntrySize * static_cast<uint32_t>(entryCount);

  bool encrypted = false;
  if (!platform::PathExists(path)) {
    recordCount_ = 1;
    uint8_t* block = TakeBlock(recordSize);
    if (block != nullptr) {
      PutRecord(block, recordSize, recordType, entryCount, entries);
      encrypted = EncryptStep(block, recordSize);
      GiveBack(&block);
    }
  } else {
    file_ = platform::File::Open(path, platform::Access::kRead,
                                 platform::Share::kNone,
                                 platform::Disposition::kOpenExisting);
    uint8_t* plain = nullptr;
    uint32_t plainLength = 0;
    bool loaded =
        file_.IsOpen() && Load() == StepResult::kDone && recordCount_ > 0;
    if (loaded) loaded = DecryptStep(&plain, &plainLength) == StepResult::kDone;
    GiveBack(&workBuffer_);
    file_.Close();
    const uint64_t total = uint64_t{plainLength} + recordSize;
    if (loaded && recordCount_ < INT32_MAX && total <= kMaxWorkLength) {
      ++recordCount_;
      uint8_t* block = TakeBlock(static_cast<uint32_t>(total));
      if (block != nullptr) {
        std::memcpy(block, plain, plainLength);
        PutRecord(block + plainLength, recordSize, recordType, entryCount,
                  entries);
        encrypted = EncryptStep(block, static_cast<uint32_t>(total));
        GiveBack(&block);
      }
    }
    GiveBack(&plain);
  }

  int32_t result = 0;
  if (encrypted && workLength_ > 0 && recordCount_ > 0) {
    result = ReplaceQueue(path) ? 1 : 0;
  }
  GiveBack(&workBuffer_);
  workLength_ = 0;
  recordCount_ = 0;
  return result;
}

void SiRecordStorage::DropLoadedSet() {
  GiveBack(&readBuffer_);
  cursor_ = nullptr;
  readLength_ = 0;
  remaining_ = 0;
}

int32_t SiRecordStorage::HandOut(uint32_t* recordType, uint32_t* entryCount,
                                 uint8_t** entries, int32_t* remaining) {
  const size_t left = static_cast<size_t>(readBuffer_ + readLength_ - cursor_);
  // The record's head, the size it states, and the entries it counts must
  // all lie within the plain data.
  if (left >= kRecordHeadSize && Load32(cursor_) <= left) {
    const uint32_t count = Load32(cursor_ + 8);
    const uint64_t step = kRecordHeadSize + uint64_t{kEntrySize} * count;
    if (step <= left) {
      *recordType = Load32(cursor_ + 4);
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
  char16_t path[kPathCapacity] = {};
  if (!ResolveDataPath(kRecordFile, path, kPathCapacity)) return 0;
  file_ = platform::File::Open(path, platform::Access::kRead,
                               platform::Share::kNone,
                               platform::Disposition::kOpenExisting);
  if (!file_.IsOpen()) return 0;
  StepResult result = Load();
  if (result == StepResult::kDone) {
    uint8_t* plain = nullptr;
    uint32_t plainLength = 0;
    result = DecryptStep(&plain, &plainLength);
    if (result == StepResult::kDone) {
      readBuffer_ = plain;
      readLength_ = plainLength;
      cursor_ = readBuffer_;
      remaining_ = recordCount_;
    }
  }
  workLength_ = 0;
  recordCount_ = 0;
  GiveBack(&workBuffer_);
  file_.Close();
  // A file that cannot be read is removed so that the queue starts afresh;
  // one that met a passing shortage (memory, cipher, the read itself) is
  // kept for the next read.
  if (result != StepResult::kNoResource) platform::DeleteFile(path);
  if (remaining_ <= 0) return 0;
  return HandOut(recordType, entryCount, entries, remaining);
}

}  // namespace lobbystore
