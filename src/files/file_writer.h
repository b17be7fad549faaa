#ifndef LOBBYSTORE_FILES_FILE_WRITER_H_
#define LOBBYSTORE_FILES_FILE_WRITER_H_

#include "frame/storage_object.h"
#include "platform/platform.h"

namespace lobbystore {

// Writes one file that the caller names, held open without sharing from
// Open to Close. Each write locks the range [position, position + size)
// while it writes; position is remembered by the positioned writes and only
// places that lock.
class FileWriter final
    : public StorageObject<FileWriter, IFileWriter, kFileWriterId> {
 public:
  FileWriter();

  int32_t LS_CALL Open(const char16_t* path, int32_t mode) override;
  void LS_CALL Close() override;
  int32_t LS_CALL Write(const uint8_t* data, uint32_t size) override;
  int32_t LS_CALL WriteLine(const char16_t* text) override;
  int32_t LS_CALL WriteAtStart(const uint8_t* data, uint32_t size) override;
  int32_t LS_CALL WriteAt(const uint8_t* data, uint32_t size,
                          int32_t offset) override;
  int32_t LS_CALL WriteAtEnd(const uint8_t* data, uint32_t size) override;

 private:
  int32_t WriteFrom(int32_t distance, platform::SeekOrigin origin,
                    const uint8_t* data, uint32_t size);

  platform::File file_;
  uint32_t position_ = 0;
};

}  // namespace lobbystore

#endif  // LOBBYSTORE_FILES_FILE_WRITER_H_
