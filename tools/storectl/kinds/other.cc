// Any other file of the folder: copied, exported and imported as bytes.
#include "kinds/registry.h"

namespace storectl::kinds {

const KindEntry kOtherFile = {
    .name = "other",
    .patterns = {},
    .share = lobbystore::platform::Share::kRead,
    .sizeLimit = kBinaryLimit,
    .encrypted = false,
    .holdsSecrets = false,
    .check = nullptr,
    .decode = nullptr,
    .encode = nullptr,
    .salvage = nullptr,
};

}  // namespace storectl::kinds
