#ifndef LOBBYSTORE_ACCOUNT_ACCOUNT_DATA_STORAGE_H_
#define LOBBYSTORE_ACCOUNT_ACCOUNT_DATA_STORAGE_H_

#include "frame/storage_object.h"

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
  int32_t LS_CALL GetAccount(uint32_t uin, AccountRecord* record) override;
  int32_t LS_CALL ReadProxySettings(ProxySettings* settings) override;
  int32_t LS_CALL DeleteAccount(uint32_t uin) override;
  int32_t LS_CALL SaveAccount(const AccountRecord* record) override;
  int32_t LS_CALL WriteProxySettings(const ProxySettings* settings) override;

 private:
  // What UpdateAccountSlots found.
  enum class SlotUpdate { kNotFound, kUpdated, kWriteFailed };

  // Rewrites every slot of the record's account with a new slot stamped
  // now, and clears the saved data of every other slot that does not keep
  // it.
  SlotUpdate UpdateAccountSlots(const AccountRecord* record);
  // Deletes the account saved longest ago once ten or more are listed.
  void EvictOldestAccount();
};

}  // namespace lobbystore

#endif  // LOBBYSTORE_ACCOUNT_ACCOUNT_DATA_STORAGE_H_
