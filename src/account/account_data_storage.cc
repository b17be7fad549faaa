#include "account/account_data_storage.h"

namespace lobbystore {

AccountDataStorage::AccountDataStorage() {}

int32_t LS_CALL AccountDataStorage::LoadAccountList(AccountList*) { return 0; }

int32_t LS_CALL AccountDataStorage::GetLastAccount(AccountRecord*) { return 0; }

int32_t LS_CALL AccountDataStorage::GetAccount(uint32_t, AccountRecord*) { return 0; }

int32_t LS_CALL AccountDataStorage::ReadProxySettings(ProxySettings*) { return 0; }

int32_t LS_CALL AccountDataStorage::DeleteAccount(uint32_t) { return 0; }

int32_t LS_CALL AccountDataStorage::SaveAccount(const AccountRecord*) { return 0; }

int32_t LS_CALL AccountDataStorage::WriteProxySettings(const ProxySettings*) { return 0; }

}  // namespace lobbystore
