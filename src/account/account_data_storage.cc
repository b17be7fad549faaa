#include "account/account_data_storage.h"

#include <cstring>

#include "account/account_list_file.h"
#include "account/login_settings.h"
#include "account/proxy_settings.h"
#include "platform/platform.h"

namespace lobbystore {
namespace {

using account::AccountSlot;
using account::kNoAccountLimit;
using account::SlotScanner;

// Compared with the count before the append: with nine accounts listed a save only appends, with
// ten it appends an eleventh and then clears the oldest.
constexpr int kEvictionThreshold = 10;

// Leaves SavedData alone, because the callers differ: ListSlots copies it for every slot,
// GetAccount only when the slot's flag is set.
void FillFromSlot(const AccountSlot& slot, AccountRecord* record) {
  record->Size = sizeof(AccountRecord);
  record->Uin = slot.Uin;
  record->SaveDataFlag = slot.SaveDataFlag;
  record->LastTime = slot.LastTime;
  record->SecondFlag = slot.SecondFlag;
}

// Stamps the slot with the current time, not the record's LastTime, so a saved account becomes the
// newest. Only the low byte of SaveDataFlag is stored.
AccountSlot SlotFromRecord(const AccountRecord& record, uint8_t secondFlag) {
  AccountSlot slot = {};
  slot.Uin = record.Uin;
  std::memcpy(slot.SavedData, record.SavedData, sizeof(slot.SavedData));
  slot.SaveDataFlag = static_cast<uint8_t>(record.SaveDataFlag);
  slot.LastTime = platform::UnixTime();
  slot.SecondFlag = secondFlag;
  return slot;
}

// Largest LastTime first, by exchanges with every later position.
void SortByLastTime(AccountList* list) {
  // LastTimes 10, 30, 20 become 30, 10, 20 in the first pass and 30, 20, 10 in the second. An
  // empty list skips the loop.
  for (int p = 0; p + 1 < list->Count; ++p) {
    for (int j = p + 1; j < list->Count; ++j) {
      if (list->Records[j].LastTime > list->Records[p].LastTime) {
        const AccountRecord kept = list->Records[p];
        list->Records[p] = list->Records[j];
        list->Records[j] = kept;
      }
    }
  }
}

// The accounts of the list's slots, in file order; false when a read failed
// on the way.
bool ListSlots(platform::File& file, AccountList* list) {
  list->Count = 0;
  SlotScanner scanner(file);
  AccountSlot slot;
  // The count is tested first, so a full list ends the walk before another slot is read and
  // Records is never overrun. Skipped empty slots do not use up places.
  while (list->Count < kMaxListedAccounts && scanner.Next(&slot)) {
    if (slot.Uin <= kNoAccountLimit) continue;
    AccountRecord* record = &list->Records[list->Count];
    FillFromSlot(slot, record);
    std::memcpy(record->SavedData, slot.SavedData, sizeof(slot.SavedData));
    ++list->Count;
  }
  return !scanner.Failed();
}

}  // namespace

AccountDataStorage::AccountDataStorage() {}

// A list, or a name in it, that exists but could not be read fails the
// whole listing: an empty or nameless account shown for it would pass for
// what is stored.
int32_t LS_CALL AccountDataStorage::LoadAccountList(AccountList* list) {
  if (list == nullptr) return 0;
  list->Count = 0;
  bool held = false;
  platform::File file = account::OpenAccountList(&held);
  if (held) return 0;
  if (file.IsOpen()) {
    const bool read = ListSlots(file, list);
    file.Close();
    bool named = true;
    for (int i = 0; i < list->Count && named; ++i) {
      named = account::ReadLoginSettings(this, list->Records[i].Uin,
                                         &list->Records[i]);
    }
    if (!read || !named) {
      list->Count = 0;
      return 0;
    }
  }
  SortByLastTime(list);
  return 1;
}

int32_t LS_CALL AccountDataStorage::GetLastAccount(AccountRecord* record) {
  if (record == nullptr) return 0;
  uint32_t uin = 0;
  if (account::ReadLastAccountUin(&uin) != account::StoredNumber::kPresent) {
    return 0;
  }
  return GetAccount(uin, record);
}

// Filled aside, so that a list or settings file that exists but could not
// be read leaves the caller's record as it was.
int32_t LS_CALL AccountDataStorage::GetAccount(uint32_t uin,
                                               AccountRecord* caller) {
  if (caller == nullptr) return 0;
  AccountRecord copy = *caller;
  AccountRecord* record = &copy;
  const int32_t result = uin != 0 ? 1 : 0;
  if (uin != 0) {
    bool held = false;
    platform::File file = account::OpenAccountList(&held);
    if (held) return 0;
    if (file.IsOpen()) {
      SlotScanner scanner(file);
      AccountSlot slot;
      while (scanner.Next(&slot)) {
        if (slot.Uin != uin) continue;
        FillFromSlot(slot, record);
        if (slot.SaveDataFlag != 0) {
          std::memcpy(record->SavedData, slot.SavedData,
                      sizeof(slot.SavedData));
        }
        break;
      }
      const bool read = !scanner.Failed();
      file.Close();
      if (!read) return 0;
    }
  }
  if (!account::ReadLoginSettings(this, uin, record)) return 0;
  *caller = copy;
  return result;
}

int32_t LS_CALL AccountDataStorage::ReadProxySettings(ProxySettings* settings) {
  return account::ReadProxySettings(this, settings);
}

int32_t LS_CALL AccountDataStorage::DeleteAccount(uint32_t uin) {
  bool held = false;
  platform::File file = account::OpenAccountList(&held);
  // A list that exists but cannot be opened or read may well hold the
  // account: its user folder and the last account must stay.
  if (!file.IsOpen()) return 0;
  const SlotUpdate update = ClearSlot(file, uin);
  file.Close();
  // So may a list whose slot could not be cleared. A folder or last account
  // left behind fails the delete; its retry finds no slot but still
  // finishes the rest.
  if (update == SlotUpdate::kUnknown || update == SlotUpdate::kWriteFailed) {
    return 0;
  }
  const bool forgotten = ForgetAccount(uin);
  return update == SlotUpdate::kUpdated && forgotten ? 1 : 0;
}

AccountDataStorage::SlotUpdate AccountDataStorage::ClearSlot(
    platform::File& file, uint32_t uin) {
  SlotScanner scanner(file);
  AccountSlot slot;
  while (scanner.Next(&slot)) {
    if (slot.Uin <= kNoAccountLimit || slot.Uin != uin) continue;
    // Reported as cleared only when the zeros are on disk, and flushed
    // there: the user folder goes next, and must not outlast the slot.
    return scanner.Rewrite(AccountSlot{}) && file.Flush()
               ? SlotUpdate::kUpdated
               : SlotUpdate::kWriteFailed;
  }
  return scanner.Failed() ? SlotUpdate::kUnknown : SlotUpdate::kNotFound;
}

bool AccountDataStorage::ForgetAccount(uint32_t uin) {
  uint32_t last = 0;
  const account::StoredNumber stored = account::ReadLastAccountUin(&last);
  bool ok = stored != account::StoredNumber::kUnreadable;
  if (stored == account::StoredNumber::kPresent && last == uin) {
    ok = account::WriteLastAccountUin(this, 0) && ok;
  }
  return account::RemoveUserFolder(this, uin) && ok;
}

int32_t LS_CALL AccountDataStorage::SaveAccount(const AccountRecord* record) {
  if (record == nullptr) return 0;
  int32_t result = 0;
  uint32_t evicted = 0;
  // One open file for the whole change, so that a second process neither
  // comes between the search and the append nor is taken for "not found".
  bool held = false;
  platform::File file = account::OpenAccountList(&held);
  if (file.IsOpen()) {
    const SlotUpdate update = UpdateAccountSlots(file, *record);
    if (update == SlotUpdate::kUpdated) {
      result = 1;
    } else if (update == SlotUpdate::kNotFound) {
      result = EvictAndAppend(file, *record, &evicted) ? 1 : 0;
    }
    file.Close();
  }
  // The evicted account is gone from the list whatever is left of it.
  if (evicted != 0) ForgetAccount(evicted);
  // The settings and the last account are stored even when the list could
  // not be, and a save that lost either is no save.
  const bool settings = account::WriteLoginSettings(this, record);
  const bool last = account::WriteLastAccountUin(this, record->Uin);
  return settings && last ? result : 0;
}

int32_t LS_CALL
AccountDataStorage::WriteProxySettings(const ProxySettings* settings) {
  return account::WriteProxySettings(this, settings);
}

AccountDataStorage::SlotUpdate AccountDataStorage::UpdateAccountSlots(
    platform::File& file, const AccountRecord& record) {
  const AccountSlot fresh =
      SlotFromRecord(record, static_cast<uint8_t>(record.SecondFlag));
  bool found = false;
  bool failed = false;
  SlotScanner scanner(file);
  AccountSlot slot;
  while (scanner.Next(&slot)) {
    if (slot.Uin == record.Uin) {
      found = true;
      if (!scanner.Rewrite(fresh)) failed = true;
      // The walk goes on after a match, so every slot with this number gets the fresh contents,
      // and one failed rewrite is enough for kWriteFailed.
      continue;
    }
    // Each save also wipes the saved bytes of other accounts whose flag is off.
    if (slot.SaveDataFlag == 0) {
      std::memset(slot.SavedData, 0, sizeof(slot.SavedData));
    }
    scanner.Rewrite(slot);
  }
  // Tested before found: after a broken read, a missing match proves nothing and must not lead to
  // an append.
  if (scanner.Failed()) return SlotUpdate::kUnknown;
  if (!found) return SlotUpdate::kNotFound;
  return failed ? SlotUpdate::kWriteFailed : SlotUpdate::kUpdated;
}

bool AccountDataStorage::EvictAndAppend(platform::File& file,
                                        const AccountRecord& record,
                                        uint32_t* evicted) {
  *evicted = 0;
  uint32_t oldest = 0;
  if (!FindAccountToEvict(file, &oldest)) return false;
  // The new slot goes in before the oldest one is cleared: ended between
  // the two, the list holds both rather than neither.
  const AccountSlot slot =
      SlotFromRecord(record, record.SecondFlag != 0 ? 1 : 0);
  if (!account::AppendSlot(file, slot)) return false;
  if (oldest == 0) return true;
  // The account is saved either way; the oldest is forgotten, and its
  // folder removed, only once its slot is cleared.
  if (ClearSlot(file, oldest) == SlotUpdate::kUpdated) {
    *evicted = oldest;
  }
  return true;
}

bool AccountDataStorage::FindAccountToEvict(platform::File& file,
                                            uint32_t* uin) {
  *uin = 0;
  AccountList list = {};
  if (!ListSlots(file, &list)) return false;
  if (list.Count < kEvictionThreshold) return true;
  SortByLastTime(&list);
  uint32_t oldest = 0xFFFFFFFFu;
  for (int i = 0; i < list.Count; ++i) {
    if (list.Records[i].LastTime < oldest) {
      oldest = list.Records[i].LastTime;
      *uin = list.Records[i].Uin;
    }
  }
  return true;
}

}  // namespace lobbystore
