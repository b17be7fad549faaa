#ifndef LOBBYSTORE_FAMILY_FAMILY_INFO_READER_H_
#define LOBBYSTORE_FAMILY_FAMILY_INFO_READER_H_

#include "frame/storage_object.h"

namespace lobbystore {

class FamilyInfoReader final
    : public StorageObject<FamilyInfoReader, IFamilyInfoReader, kFamilyInfoReaderId> {
 public:
  FamilyInfoReader();

  int32_t LS_CALL ReadPositionInfo(uint8_t* data, uint32_t size) override;
  int32_t LS_CALL ReadFamilyInfo(int32_t familyId, uint8_t* data, uint32_t size) override;
  int32_t LS_CALL SetConfigSource(ConfigSource* source) override;
  void LS_CALL ClearConfigSource() override;
};

}  // namespace lobbystore

#endif  // LOBBYSTORE_FAMILY_FAMILY_INFO_READER_H_
