#include "family/family_info_writer.h"

#include "family/family_record.h"
#include "frame/paths.h"
#include "frame/whole_file.h"

namespace lobbystore {

FamilyInfoWriter::FamilyInfoWriter() {}

int32_t LS_CALL FamilyInfoWriter::WritePositionInfo(const uint8_t* data,
                                                    uint32_t size) {
  if (data == nullptr || size == 0) return 0;
  char16_t full[kPathCapacity] = {};
  if (!ResolveDataPath(family::kPositionFile, full, kPathCapacity)) return 0;
  if (!MakeFolderTree(family::kFamilyFolder)) return 0;
  return WriteRecord(full, data, size);
}

int32_t LS_CALL FamilyInfoWriter::WriteFamilyInfo(int32_t familyId,
                                                  const uint8_t* data,
                                                  uint32_t size) {
  if (data == nullptr || size == 0 || familyId < 0) return 0;
  if (!MakeFolderTree(family::kFamilyFolder)) return 0;
  char16_t full[kPathCapacity] = {};
  if (!family::FamilyFilePath(&log(), familyId, full)) return 0;
  return WriteRecord(full, data, size);
}

// Success only when the stamp and all the data reached the file: a record
// cut short would otherwise be reported as stored. The record is written
// beside the earlier one and replaces it whole, so readers never meet a
// half-written record.
int32_t FamilyInfoWriter::WriteRecord(const char16_t* fullPath,
                                      const uint8_t* data, uint32_t size) {
  WholeFileReplacement replacement(fullPath);
  if (!replacement.IsOpen()) return 0;
  const uint64_t stamp = family::CurrentStamp();
  uint8_t stampBytes[family::kStampSize];
  for (uint32_t i = 0; i < family::kStampSize; ++i) {
    stampBytes[i] = static_cast<uint8_t>(stamp >> (8 * i));
  }
  const bool complete = replacement.Write(stampBytes, family::kStampSize) &&
                        replacement.Write(data, size) && replacement.Commit();
  return complete ? 1 : 0;
}

}  // namespace lobbystore
