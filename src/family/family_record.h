// The family information record shared by the reader and the writer: an
// 8-byte little-endian time stamp (whole seconds since 1601-01-01 UTC), then
// the caller's data. The file is exactly data size + 8 bytes long.
#ifndef LOBBYSTORE_FAMILY_FAMILY_RECORD_H_
#define LOBBYSTORE_FAMILY_FAMILY_RECORD_H_

#include <cstdint>

#include "frame/log_switch.h"

namespace lobbystore {
namespace family {

constexpr uint32_t kStampSize = 8;

constexpr char16_t kFamilyFolder[] = u"config\\Dynamic\\FamilyInfo";
constexpr char16_t kFamilyFilePattern[] =
    u"config\\Dynamic\\FamilyInfo\\%d.data";
constexpr char16_t kPositionFile[] =
    u"config\\Dynamic\\familyinfo\\PositionInfo.data";
// Room the pattern leaves for the family id's digits.
constexpr int32_t kIdDigitsRoom = 10;

// The current time in the stamp's unit; 0 when the system time cannot be
// converted.
uint64_t CurrentStamp();

// Formats the family file's relative path and resolves it into full, a
// cleared buffer of kPathCapacity characters. owner's switch logs an
// overflow of the format.
bool FamilyFilePath(const LogSwitch* owner, int32_t familyId, char16_t* full);

}  // namespace family
}  // namespace lobbystore

#endif  // LOBBYSTORE_FAMILY_FAMILY_RECORD_H_
