#ifndef LOBBYSTORE_FAMILY_FAMILY_INFO_WRITER_H_
#define LOBBYSTORE_FAMILY_FAMILY_INFO_WRITER_H_

#include "frame/storage_object.h"

namespace lobbystore {

// Stores the family files and the position file that FamilyInfoReader
// serves: each write replaces the whole file with the current time stamp and
// the caller's data.
class FamilyInfoWriter final
    : public StorageObject<FamilyInfoWriter, IFamilyInfoWriter,
                           kFamilyInfoWriterId> {
 public:
  FamilyInfoWriter();

  int32_t LS_CALL WritePositionInfo(const uint8_t* data,
                                    uint32_t size) override;
  int32_t LS_CALL WriteFamilyInfo(int32_t familyId, const uint8_t* data,
                                  uint32_t size) override;

 private:
  int32_t WriteRecord(const char16_t* fullPath, const uint8_t* data,
                      uint32_t size);
};

}  // namespace lobbystore

#endif  // LOBBYSTORE_FAMILY_FAMILY_INFO_WRITER_H_
