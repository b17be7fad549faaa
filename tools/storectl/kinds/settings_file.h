// The settings files: text the library reads as sections of keys, UTF-16LE
// after a byte-order mark or plain ASCII.
#ifndef LOBBYSTORE_TOOLS_STORECTL_KINDS_SETTINGS_FILE_H_
#define LOBBYSTORE_TOOLS_STORECTL_KINDS_SETTINGS_FILE_H_

#include <optional>

#include "file_kinds.h"

namespace storectl::kinds {

// For a dump, the settings as the library reads them; for an export, the
// text and its encoding.
Json DecodeSettings(const Bytes& bytes, const Context& ctx, bool forDump);
std::optional<Bytes> EncodeSettings(const Json& content, const Context& ctx);

}  // namespace storectl::kinds

#endif  // LOBBYSTORE_TOOLS_STORECTL_KINDS_SETTINGS_FILE_H_
