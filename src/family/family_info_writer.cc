#include "family/family_info_writer.h"

namespace lobbystore {

FamilyInfoWriter::FamilyInfoWriter() {}

int32_t LS_CALL FamilyInfoWriter::WritePositionInfo(const uint8_t*, uint32_t) { return 0; }

int32_t LS_CALL FamilyInfoWriter::WriteFamilyInfo(int32_t, const uint8_t*, uint32_t) { return 0; }

}  // namespace lobbystore
