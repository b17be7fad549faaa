#ifndef LOBBYSTORE_FILES_TEXT_FILE_READER_H_
#define LOBBYSTORE_FILES_TEXT_FILE_READER_H_

#include "frame/storage_object.h"

namespace lobbystore {

class TextFileReader final
    : public StorageObject<TextFileReader, ITextFileReader, kTextFileReaderId> {
 public:
  TextFileReader();

  int32_t LS_CALL Open(const char16_t* path) override;
  void LS_CALL Close() override;
  int32_t LS_CALL ReadBytes(uint8_t* dest, uint32_t count, uint32_t* delivered) override;
  int32_t LS_CALL ReadLine(char16_t* dest, int32_t capacity, int32_t* length) override;
  uint32_t LS_CALL GetSize() override;
};

}  // namespace lobbystore

#endif  // LOBBYSTORE_FILES_TEXT_FILE_READER_H_
