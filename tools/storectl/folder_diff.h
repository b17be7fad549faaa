// The difference of two data folders in the formats' own terms: for each
// file, the users, relations, slots, keys and records added, removed or
// changed, with the fields that changed.
#ifndef LOBBYSTORE_TOOLS_STORECTL_FOLDER_DIFF_H_
#define LOBBYSTORE_TOOLS_STORECTL_FOLDER_DIFF_H_

#include <string>

#include "data_folder.h"
#include "file_kinds.h"

namespace storectl {

// The changes from one decoded content of a kind to another: an array of
// {"what", "change": "added"|"removed"|"changed", "fields" or "value"}.
Json ContentChanges(Kind kind, const Json& first, const Json& second);

// One entry per file that differs, is on one side only, cannot be read or
// is damaged on either side:
//   {"file", "kind", "status": "added"|"removed"|"changed"|"damaged"|
//    "unreadable", ...}
// "added" is a file only in the second folder. Nothing is followed or
// changed; secrets stay hidden.
Json DiffFolders(const DataFolder& first, const DataFolder& second,
                 const Context& ctx);
// False when the entries show the folders the same: a damaged file with the
// same bytes on both sides is reported but is no difference.
bool Differ(const Json& entries);
std::string DiffText(const Json& entries);

}  // namespace storectl

#endif  // LOBBYSTORE_TOOLS_STORECTL_FOLDER_DIFF_H_
