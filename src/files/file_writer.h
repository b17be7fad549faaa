#ifndef LOBBYSTORE_FILES_FILE_WRITER_H_
#define LOBBYSTORE_FILES_FILE_WRITER_H_

#include "frame/storage_object.h"

namespace lobbystore {

class FileWriter final
    : public StorageObject<FileWriter, IFileWriter, kFileWriterId> {
 public:
  FileWriter();

  int32_t LS_CALL Open(const char16_t* path, int32_t mode) override;
  void LS_CALL Close() override;
  int32_t LS_CALL Write(const uint8_t* data, uint32_t size) override;
  int32_t LS_CALL WriteLine(const char16_t* text) override;
  int32_t LS_CALL WriteAtStart(const uint8_t* data, uint32_t size) override;
  int32_t LS_CALL WriteAt(const uint8_t* data, uint32_t size, int32_t offset) override;
  int32_t LS_CALL WriteAtEnd(const uint8_t* data, uint32_t size) override;
};

}  // namespace lobbystore

#endif  // LOBBYSTORE_FILES_FILE_WRITER_H_
