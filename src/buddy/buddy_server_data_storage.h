#ifndef LOBBYSTORE_BUDDY_BUDDY_SERVER_DATA_STORAGE_H_
#define LOBBYSTORE_BUDDY_BUDDY_SERVER_DATA_STORAGE_H_

#include "frame/storage_object.h"

namespace lobbystore {

class BuddyServerDataStorage final
    : public StorageObject<BuddyServerDataStorage, IBuddyServerDataStorage, kBuddyServerDataStorageId>,
      public DestructibleBase {
 public:
  BuddyServerDataStorage();

  int32_t LS_CALL SaveBuddyList(uint32_t uin, const BuddyList* list, int32_t onlyList) override;
  int32_t LS_CALL LoadBuddyList(uint32_t uin, BuddyList* list) override;
  int32_t LS_CALL UpdateBuddies(uint32_t uin, const RelationRecord* records, int32_t count, int32_t overwrite) override;
  int32_t LS_CALL RemoveBuddy(uint32_t selfUin, uint32_t buddyUin) override;
  int32_t LS_CALL GetBuddyDetailWord(uint32_t selfUin, uint32_t buddyUin, uint32_t* out) override;
};

}  // namespace lobbystore

#endif  // LOBBYSTORE_BUDDY_BUDDY_SERVER_DATA_STORAGE_H_
