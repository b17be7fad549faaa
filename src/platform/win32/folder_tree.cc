// Removing a folder tree on Windows. A name cannot hold a separator here,
// so a listed name joined to its folder is still that one entry. A reparse
// point (a junction or a symbolic link) is removed as itself and never
// entered: RemoveDirectoryW takes a folder one away, DeleteFileW a file one.
#include <string>

#include "platform/backend.h"
#include "platform/folder_search.h"
#include "platform/platform.h"

namespace lobbystore::platform {
namespace {

// The longest path the calls take without the long-path prefix.
constexpr size_t kPathLimit = 260;

bool IsDotName(const char16_t* name) {
  return name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0));
}

bool RemoveEntry(const std::u16string& full, const FoundEntry& entry);

bool EmptyFolder(const std::u16string& folder) {
  const std::u16string pattern = folder + u"\\*";
  if (pattern.size() >= kPathLimit) {
    SetLastError(backend::ErrorInvalidParameter());
    return false;
  }
  FolderSearch search;
  FoundEntry entry;
  // Every folder lists "." at least.
  if (!search.First(pattern.c_str(), &entry)) return false;
  bool ok = true;
  do {
    if (IsDotName(entry.name)) continue;
    ok = RemoveEntry(folder + u"\\" + entry.name, entry);
  } while (ok && search.Next(&entry));
  return ok;
}

bool RemoveEntry(const std::u16string& full, const FoundEntry& entry) {
  if (full.size() >= kPathLimit) {
    SetLastError(backend::ErrorInvalidParameter());
    return false;
  }
  if (!entry.isFolder) return DeleteFileEvenIfReadOnly(full.c_str());
  if (!entry.isLink && !EmptyFolder(full)) return false;
  return RemoveFolder(full.c_str());
}

}  // namespace

bool backend::RemoveEntryTree(const char16_t* folder, const char16_t* name) {
  std::u16string full(folder);
  if (!IsPathSeparator(full.back()) && full.back() != u':') full += u'\\';
  full += name;
  FolderSearch search;
  FoundEntry entry;
  if (full.size() >= kPathLimit || !search.First(full.c_str(), &entry)) {
    if (full.size() >= kPathLimit) SetLastError(ErrorInvalidParameter());
    return false;
  }
  search.End();
  return RemoveEntry(full, entry);
}

}  // namespace lobbystore::platform
