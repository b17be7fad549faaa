#include "files/file_writer.h"

namespace lobbystore {

FileWriter::FileWriter() {}

int32_t LS_CALL FileWriter::Open(const char16_t*, int32_t) { return 0; }

void LS_CALL FileWriter::Close() {}

int32_t LS_CALL FileWriter::Write(const uint8_t*, uint32_t) { return 0; }

int32_t LS_CALL FileWriter::WriteLine(const char16_t*) { return 0; }

int32_t LS_CALL FileWriter::WriteAtStart(const uint8_t*, uint32_t) { return 0; }

int32_t LS_CALL FileWriter::WriteAt(const uint8_t*, uint32_t, int32_t) { return 0; }

int32_t LS_CALL FileWriter::WriteAtEnd(const uint8_t*, uint32_t) { return 0; }

}  // namespace lobbystore
