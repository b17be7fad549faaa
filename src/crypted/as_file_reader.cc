#include "crypted/as_file_reader.h"

namespace lobbystore {

AsFileReader::AsFileReader() {}

int32_t LS_CALL AsFileReader::Initialize() { return 0; }

uint8_t* LS_CALL AsFileReader::GetChnData(uint32_t*) { return nullptr; }

uint8_t* LS_CALL AsFileReader::GetEngData(uint32_t*) { return nullptr; }

void LS_CALL AsFileReader::Uninitialize() {}

}  // namespace lobbystore
