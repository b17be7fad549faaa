// A settings file as people see it in a dump: read by the library's own
// settings engine, so that every value the library would read, a password
// above all, is the value shown (and hidden).
#ifndef LOBBYSTORE_TOOLS_STORECTL_SETTINGS_VIEW_H_
#define LOBBYSTORE_TOOLS_STORECTL_SETTINGS_VIEW_H_

#include "file_kinds.h"

namespace storectl {

// {"encoding": ..., "settings": {section: {key: value}}}, each password
// shown only when showSecrets and the current user can unprotect it.
Json SettingsView(const Bytes& bytes, bool showSecrets);

}  // namespace storectl

#endif  // LOBBYSTORE_TOOLS_STORECTL_SETTINGS_VIEW_H_
