#include "family/family_info_reader.h"

namespace lobbystore {

FamilyInfoReader::FamilyInfoReader() {}

int32_t LS_CALL FamilyInfoReader::ReadPositionInfo(uint8_t*, uint32_t) { return 0; }

int32_t LS_CALL FamilyInfoReader::ReadFamilyInfo(int32_t, uint8_t*, uint32_t) { return 0; }

int32_t LS_CALL FamilyInfoReader::SetConfigSource(ConfigSource*) { return 0; }

void LS_CALL FamilyInfoReader::ClearConfigSource() {}

}  // namespace lobbystore
