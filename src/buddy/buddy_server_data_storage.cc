#include "buddy/buddy_server_data_storage.h"

namespace lobbystore {

BuddyServerDataStorage::BuddyServerDataStorage() { log().RegisterChannel(u"BuddyServerDataStorage"); }

int32_t LS_CALL BuddyServerDataStorage::SaveBuddyList(uint32_t, const BuddyList*, int32_t) { return 0; }

int32_t LS_CALL BuddyServerDataStorage::LoadBuddyList(uint32_t, BuddyList*) { return 0; }

int32_t LS_CALL BuddyServerDataStorage::UpdateBuddies(uint32_t, const RelationRecord*, int32_t, int32_t) { return 0; }

int32_t LS_CALL BuddyServerDataStorage::RemoveBuddy(uint32_t, uint32_t) { return 0; }

int32_t LS_CALL BuddyServerDataStorage::GetBuddyDetailWord(uint32_t, uint32_t, uint32_t*) { return 0; }

}  // namespace lobbystore
