// Enumeration of the names that match a path or a pattern, with the
// semantics of FindFirstFileW / FindNextFileW / FindClose:
//  - a full path without wildcards finds that one file or folder (a folder's
//    path finds the folder itself);
//  - a folder followed by a name pattern with '*' and '?' finds every entry
//    of that folder whose name matches, "." and ".." included; the match
//    ignores ASCII case, and a pattern that ends in ".*" also matches names
//    without an extension ("*.*" matches every name).
// On POSIX a symbolic link is reported as itself, never as what it points
// to, so that a walk over the results stays inside the folder it started in.
#ifndef LOBBYSTORE_PLATFORM_FOLDER_SEARCH_H_
#define LOBBYSTORE_PLATFORM_FOLDER_SEARCH_H_

#include <cstdint>
#include <memory>

namespace lobbystore::platform {

struct FoundEntry {
  // The entry's name as the file system spells it (no folder part).
  char16_t name[260];
  bool isFolder;
  bool isReadOnly;
  // A link or mount point rather than a plain file or folder (a Windows
  // reparse point; on POSIX a symbolic link, which is never a folder).
  bool isLink;
};

class FolderSearch {
 public:
  FolderSearch();
  ~FolderSearch();
  FolderSearch(const FolderSearch&) = delete;
  FolderSearch& operator=(const FolderSearch&) = delete;

  // Starts a search and gives the first match. False when nothing matches or
  // the search cannot start.
  bool First(const char16_t* pattern, FoundEntry* entry);
  // The next match; false when there are no more.
  bool Next(FoundEntry* entry);
  // Ends the search; the destructor does it too.
  void End();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace lobbystore::platform

#endif  // LOBBYSTORE_PLATFORM_FOLDER_SEARCH_H_
