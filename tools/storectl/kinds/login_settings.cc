// Config\Users\<uin>\Config.ini: the settings of one user's logins.
#include "account/login_settings.h"

#include "kinds/registry.h"
#include "kinds/settings_file.h"

namespace storectl::kinds {

const KindEntry kLoginSettingsFile = {
    .name = "login-settings",
    .patterns = {std::u16string(lobbystore::account::kUsersFolder) + u"\\%u\\" +
                 lobbystore::account::kLoginSettingsFile},
    .share = lobbystore::platform::Share::kRead,
    .sizeLimit = kSettingsLimit,
    .encrypted = false,
    .holdsSecrets = true,
    .check = nullptr,
    .decode = DecodeSettings,
    .encode = EncodeSettings,
    .salvage = nullptr,
};

}  // namespace storectl::kinds
