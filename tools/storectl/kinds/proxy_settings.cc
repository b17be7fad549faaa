// Info.ini: the proxy settings.
#include "account/proxy_settings.h"

#include "kinds/registry.h"
#include "kinds/settings_file.h"

namespace storectl::kinds {

const KindEntry kProxySettingsFile = {
    .name = "proxy-settings",
    .patterns = {lobbystore::account::kInfoFile},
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
