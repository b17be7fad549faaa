#include "files/text_file_reader.h"

namespace lobbystore {

TextFileReader::TextFileReader() {}

int32_t LS_CALL TextFileReader::Open(const char16_t*) { return 0; }

void LS_CALL TextFileReader::Close() {}

int32_t LS_CALL TextFileReader::ReadBytes(uint8_t*, uint32_t, uint32_t*) { return 0; }

int32_t LS_CALL TextFileReader::ReadLine(char16_t*, int32_t, int32_t*) { return 0; }

uint32_t LS_CALL TextFileReader::GetSize() { return 0; }

}  // namespace lobbystore
