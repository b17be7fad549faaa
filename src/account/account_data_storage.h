#ifndef LOBBYSTORE_ACCOUNT_ACCOUNT_DATA_STORAGE_H_
#define LOBBYSTORE_ACCOUNT_ACCOUNT_DATA_STORAGE_H_

#include "frame/storage_object.h"
#include "platform/platform.h"

namespace lobbystore {

// The accounts saved on this computer: the account list file, each
// account's login settings in its user folder, the proxy settings and the
// last account. Keeps no state between calls; its log switch is never
// registered.
class AccountDataStorage final
    : public StorageObject<AccountDataStorage, IAccountDataStorage,
                           kAccountDataStorageId>,
      public DestructibleBase {
 public:
  AccountDataStorage();

  int32_t LS_CALL LoadAccountList(AccountList* list) override;
  int32_t LS_CALL GetLastAccount(AccountRecord* record) override;
  int32_t LS_CALL GetAccount(uint32_t uin, AccountRecord* caller) override;
  int32_t LS_CALL ReadProxySettings(ProxySettings* settings) override;
  int32_t LS_CALL DeleteAccount(uint32_t uin) override;
  int32_t LS_CALL SaveAccount(const AccountRecord* record) override;
  int32_t LS_CALL WriteProxySettings(const ProxySettings* settings) override;

 private:
  // What UpdateAccountSlots found. kUnknown: the file could not be read,
  // so whether the account is there is not known and nothing may follow.
  enum class SlotUpdate { kNotFound, kUpdated, kWriteFailed, kUnknown };

  // Rewrites every slot of the record's account with a new slot stamped
  // now, and clears the saved data of every other slot that does not keep
  // it.
  SlotUpdate UpdateAccountSlots(platform::File& file,
                                const AccountRecord& record);
  // Appends the record as a new slot and then evicts the account saved
  // longest ago once ten or more were listed; all on the one open file, so
  // that no other process comes between. The evicted account, 0 for none or
  // when its slot could not be cleared, goes to *evicted. False when nothing
  // was appended.
  bool EvictAndAppend(platform::File& file, const AccountRecord& record,
                      uint32_t* evicted);
  // The account saved longest ago when ten or more are listed, else 0.
  // False when the list could not be read.
  bool FindAccountToEvict(platform::File& file, uint32_t* uin);
  // Zeroes the first slot of uin. kUnknown when the file could not be read.
  SlotUpdate ClearSlot(platform::File& file, uint32_t uin);
  // What follows the removal of an account from the list: the last account
  // is forgotten when it was this one, and its user folder goes. False when
  // either could not be done (or the last account could not be read).
  bool ForgetAccount(uint32_t uin);
};

}  // namespace lobbystore

#endif  // LOBBYSTORE_ACCOUNT_ACCOUNT_DATA_STORAGE_H_
