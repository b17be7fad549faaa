#ifndef LOBBYSTORE_ACCOUNT_ACCOUNT_DATA_STORAGE_H_
#define LOBBYSTORE_ACCOUNT_ACCOUNT_DATA_STORAGE_H_

#include "frame/storage_object.h"

namespace lobbystore {

class AccountDataStorage final
    : public StorageObject<AccountDataStorage, IAccountDataStorage, kAccountDataStorageId>,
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
};

}  // namespace lobbystore

#endif  // LOBBYSTORE_ACCOUNT_ACCOUNT_DATA_STORAGE_H_
