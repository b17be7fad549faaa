// A queue of records in one encrypted file. Appends rewrite the whole file
// with the new record at the end; the first read takes every record into
// memory and deletes the file, and later reads hand them out one by one.
#ifndef LOBBYSTORE_CRYPTED_SI_RECORD_STORAGE_H_
#define LOBBYSTORE_CRYPTED_SI_RECORD_STORAGE_H_

#include <cstdint>

#include "crypted/crypted_keys.h"
#include "crypted/record_queue_format.h"
#include "frame/host_services.h"
#include "frame/storage_object.h"
#include "lobbystore/host_services.h"
#include "platform/platform.h"

namespace lobbystore {

class SiRecordStorage final
    : public StorageObject<SiRecordStorage, ISiRecordStorage,
                           kSiRecordStorageId> {
 public:
  static constexpr const char16_t* kRecordFile = crypted::kRecordQueuePath;
  // Held without sharing for the whole of an append or a load, so that one
  // step at a time, of any process or object, reads and replaces the queue.
  // The queue itself cannot be held, since a held file cannot be replaced.
  static constexpr const char16_t* kQueueLockFile =
      u"config\\Dynamic\\SIStorg.lck";
  static constexpr size_t kRecordFileLength =
      sizeof(crypted::kRecordQueuePath) / sizeof(char16_t) - 1;
  // The lock differs from the queue in the extension alone.
  static constexpr size_t kLockExtensionLength = 3;
  static constexpr uint32_t kCountOffset = crypted::kCountOffset;
  static constexpr uint32_t kRecordHeadSize = crypted::kRecordHeadSize;
  static constexpr uint32_t kEntrySize = crypted::kEntrySize;
  // The largest entry count whose record size fits in 32 bits.
  static constexpr int32_t kMaxEntryCount =
      static_cast<int32_t>((UINT32_MAX - kRecordHeadSize) / kEntrySize);

  SiRecordStorage();

  int32_t LS_CALL ReadRecord(uint32_t* recordType, uint32_t* entryCount,
                             uint8_t** entries, int32_t* remaining) override;
  int32_t LS_CALL AppendRecord(uint32_t recordType, int32_t entryCount,
                               const uint8_t* entries) override;

 private:
  // How a load or decrypt step ended. kNoResource is a failure that says
  // nothing about the file's contents: memory, the cipher, or the open or
  // read call itself.
  enum class StepResult { kDone, kBadFile, kNoResource };

  // The records of a queue file: their count from the plain header, and
  // length bytes from start on, encrypted (as read, after the header) or
  // plain (once decrypted).
  struct Records {
    int32_t count = 0;
    HostBlock bytes;
    uint32_t length = 0;
    uint32_t start = 0;
    const uint8_t* data() const { return bytes.data() + start; }
  };

  // Opens the queue at path, reads it and decrypts its records into a block
  // with room for reserve more bytes after them.
  StepResult LoadQueue(const char16_t* path, uint32_t reserve, Records* plain);
  // The queue at path, opened without sharing for reading.
  static platform::File OpenQueue(const char16_t* path);
  // As LoadQueue, for a queue already open.
  StepResult LoadOpenQueue(platform::File& file, uint32_t reserve,
                           Records* plain);
  StepResult ReadQueueFile(platform::File& file, Records* sealed);
  // A queue that the cipher refuses is a bad file only when the cipher
  // itself works; a failing cipher is a passing shortage and keeps the file.
  StepResult Decrypt(const Records& sealed, uint32_t reserve, Records* plain);
  // Whether the cipher seals and opens a small probe under the queue's key.
  bool CipherWorks(DataCipher& cipher);
  bool Encrypt(const uint8_t* plain, uint32_t plainLength, Records* sealed);
  // Writes the header and the sealed records beside the queue and moves
  // them over the queue at path.
  bool ReplaceQueue(const char16_t* path, const Records& sealed);
  // The queue's lock beside the queue at queuePath, or a closed File when
  // another step holds it.
  static platform::File TakeQueue(const char16_t* queuePath);
  int32_t Append(const char16_t* path, uint32_t recordType, int32_t entryCount,
                 const uint8_t* entries);
  // Loads the queue and removes its file; true when records were loaded.
  bool LoadAndRemove(const char16_t* path);
  int32_t HandOut(uint32_t* recordType, uint32_t* entryCount, uint8_t** entries,
                  int32_t* remaining);
  void DropLoadedSet();

  uint8_t key_[crypted::kKeyLength] = {};
  // The plain records of the last loaded queue, handed out one by one from
  // cursor_ on.
  HostBlock loaded_;
  uint32_t loadedLength_ = 0;
  uint8_t* cursor_ = nullptr;
  int32_t remaining_ = 0;
};

}  // namespace lobbystore

#endif  // LOBBYSTORE_CRYPTED_SI_RECORD_STORAGE_H_
