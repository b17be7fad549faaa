#ifndef LOBBYSTORE_FAMILY_FAMILY_INFO_READER_H_
#define LOBBYSTORE_FAMILY_FAMILY_INFO_READER_H_

#include "frame/storage_object.h"

namespace lobbystore {

// Serves the family files and the position file while they are recent
// enough: their age limits, in hours, come from the host's ConfigSource
// (section "AssnInfo", key "OrgUpdate" for family files, "JobUpdate" for the
// position file). Without a ConfigSource nothing is served.
class FamilyInfoReader final
    : public StorageObject<FamilyInfoReader, IFamilyInfoReader,
                           kFamilyInfoReaderId> {
 public:
  FamilyInfoReader();

  int32_t LS_CALL ReadPositionInfo(uint8_t* data, uint32_t size) override;
  int32_t LS_CALL ReadFamilyInfo(int32_t familyId, uint8_t* data,
                                 uint32_t size) override;
  int32_t LS_CALL SetConfigSource(ConfigSource* source) override;
  void LS_CALL ClearConfigSource() override;

 private:
  int32_t ReadRecord(const char16_t* fullPath, uint8_t* data, uint32_t size,
                     const char16_t* ageKey);
  bool IsRecent(uint64_t stamp, const char16_t* ageKey);

  // The host's object; never released here.
  ConfigSource* configSource_ = nullptr;
};

}  // namespace lobbystore

#endif  // LOBBYSTORE_FAMILY_FAMILY_INFO_READER_H_
