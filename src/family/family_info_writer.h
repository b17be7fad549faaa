#ifndef LOBBYSTORE_FAMILY_FAMILY_INFO_WRITER_H_
#define LOBBYSTORE_FAMILY_FAMILY_INFO_WRITER_H_

#include "frame/storage_object.h"

namespace lobbystore {

class FamilyInfoWriter final
    : public StorageObject<FamilyInfoWriter, IFamilyInfoWriter, kFamilyInfoWriterId> {
 public:
  FamilyInfoWriter();

  int32_t LS_CALL WritePositionInfo(const uint8_t* data, uint32_t size) override;
  int32_t LS_CALL WriteFamilyInfo(int32_t familyId, const uint8_t* data, uint32_t size) override;
};

}  // namespace lobbystore

#endif  // LOBBYSTORE_FAMILY_FAMILY_INFO_WRITER_H_
