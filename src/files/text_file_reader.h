#ifndef LOBBYSTORE_FILES_TEXT_FILE_READER_H_
#define LOBBYSTORE_FILES_TEXT_FILE_READER_H_

#include "frame/storage_object.h"

namespace lobbystore {

// Loads one whole UTF-16LE file (its first two bytes, the byte-order mark,
// are skipped unread) into a host block followed by a zero character, and
// hands it out by bytes or by lines. The file is open only inside Open.
class TextFileReader final
    : public StorageObject<TextFileReader, ITextFileReader, kTextFileReaderId> {
 public:
  TextFileReader();
  ~TextFileReader();

  int32_t LS_CALL Open(const char16_t* path) override;
  void LS_CALL Close() override;
  int32_t LS_CALL ReadBytes(uint8_t* dest, uint32_t count,
                            uint32_t* delivered) override;
  int32_t LS_CALL ReadLine(char16_t* dest, int32_t capacity,
                           int32_t* length) override;
  uint32_t LS_CALL GetSize() override;

 private:
  // The character at byte offset at; the end of the buffer reads as the
  // zero character, so no read runs past it.
  char16_t CharAt(uint32_t at) const;

  uint32_t fileSize_ = 0;
  uint32_t remaining_ = 0;
  uint8_t* buffer_ = nullptr;
  uint32_t bufferSize_ = 0;
  // Byte offset of the read position in buffer_; a byte offset, since
  // ReadBytes may leave it between the two bytes of a character.
  uint32_t cursor_ = 0;
};

}  // namespace lobbystore

#endif  // LOBBYSTORE_FILES_TEXT_FILE_READER_H_
