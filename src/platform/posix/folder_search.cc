// Folder enumeration on POSIX with the results FindFirstFileW gives. The
// folder is read whole when the search starts, so that a caller may delete
// what it has been given while it walks the rest.
#include "platform/folder_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/platform.h"
#include "platform/posix/posix_path.h"
#include "platform/posix/system_calls.h"

namespace lobbystore::platform {

namespace sys = posix::sys;

// One search's results, held until the next First or End. next is the index of the entry Next
// gives out; First itself hands out entry 0.
struct FolderSearch::State {
  std::vector<FoundEntry> entries;
  size_t next = 0;
};

namespace {

// Compares the whole name; '?' takes one unit and '*' any run, even an empty one. On a mismatch
// only the latest '*' is widened, by one unit, so no recursion is needed. With "*ab" against
// "aab", 'b' fails on the second 'a'; the star then takes the first 'a' and "ab" matches the rest.
bool Matches(const char16_t* name, const char16_t* pattern) {
  // Iterative '*' matching with one point to come back to.
  const char16_t* star = nullptr;
  const char16_t* resume = nullptr;
  while (*name != 0) {
    if (*pattern == u'*') {
      star = pattern++;
      resume = name;
    } else if (*pattern != 0 && (*pattern == u'?' ||
                                 ascii::Fold(*pattern) == ascii::Fold(*name))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == u'*') ++pattern;
  return *pattern == 0;
}

// A pattern that ends in ".*" matches a name without an extension too.
bool MatchesName(const std::u16string& name, const std::u16string& pattern) {
  if (Matches(name.c_str(), pattern.c_str())) return true;
  const size_t n = pattern.size();
  if (n >= 2 && pattern[n - 2] == u'.' && pattern[n - 1] == u'*' &&
      name.find(u'.') == std::u16string::npos) {
    // Only a name without a dot gets here. "*.*" becomes "*" and finds "readme"; "a.*" becomes "a"
    // and finds "a" but not "ab".
    return Matches(name.c_str(), pattern.substr(0, n - 2).c_str());
  }
  return false;
}

bool HasWildcard(const std::u16string& text) {
  return text.find_first_of(u"*?") != std::u16string::npos;
}

// Fills every field of entry or returns false. A name that cannot be converted, or that leaves no
// room for the terminator, is refused rather than cut, so 259 units is the longest.
bool MakeEntry(const std::string& utf8Name, const struct stat& info,
               FoundEntry* entry) {
  std::u16string name;
  if (!posix::Utf8ToUtf16(utf8Name.data(), utf8Name.size(), &name) ||
      name.size() >= sizeof(entry->name) / sizeof(entry->name[0])) {
    return false;
  }
  for (size_t i = 0; i < name.size(); ++i) entry->name[i] = name[i];
  entry->name[name.size()] = 0;
  entry->isLink = S_ISLNK(info.st_mode);
  entry->isFolder = S_ISDIR(info.st_mode);
  // The read-only attribute is the owner write bit, as everywhere in this
  // backend; a link has none of its own.
  entry->isReadOnly = !entry->isLink && (info.st_mode & S_IWUSR) == 0;
  return true;
}

bool FindOne(const char16_t* path, std::vector<FoundEntry>* out) {
  std::string native;
  if (!posix::MapPath(path, &native)) return false;
  struct stat info;
  if (sys::Lstat(native.c_str(), &info) != 0) return false;
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  const size_t slash = native.rfind('/');
  // Cut from the mapped path, not from the caller's text, so the entry carries the spelling that
  // MapPath gave.
  const std::string name =
      slash == std::string::npos ? native : native.substr(slash + 1);
  FoundEntry entry;
  if (!MakeEntry(name, info, &entry)) {
    errno = ENOENT;
    return false;
  }
  out->push_back(entry);
  return true;
}

bool FindMatching(const std::u16string& folder, const std::u16string& pattern,
                  std::vector<FoundEntry>* out) {
  std::string native;
  if (folder.empty()) {
    native = ".";
  } else if (!posix::MapPath(folder.c_str(), &native)) {
    return false;
  }
  DIR* dir = sys::Opendir(native.c_str());
  if (dir == nullptr) return false;
  const int dirFd = dirfd(dir);
  while (struct dirent* item = sys::Readdir(dir)) {
    const std::string utf8Name(item->d_name);
    std::u16string name;
    if (!posix::Utf8ToUtf16(utf8Name.data(), utf8Name.size(), &name) ||
        !MatchesName(name, pattern)) {
      continue;
    }
    struct stat info;
    // An entry that cannot be looked up, such as one deleted since it was read, is left out and
    // the search goes on.
    if (sys::Fstatat(dirFd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    FoundEntry entry;
    if (MakeEntry(utf8Name, info, &entry)) out->push_back(entry);
  }
  sys::Closedir(dir);
  if (out->empty()) {
    // Set after Closedir, which may change errno itself. An empty result counts as failure, so
    // First can rely on entries[0] after a true.
    errno = ENOENT;
    return false;
  }
  return true;
}

}  // namespace

// Defined here, like the destructor, because unique_ptr needs the complete State to delete it.
// state_ is set from here on, and the other methods use it unchecked.
FolderSearch::FolderSearch() : state_(new State) {}

FolderSearch::~FolderSearch() = default;

bool FolderSearch::First(const char16_t* pattern, FoundEntry* entry) {
  // Comes before the argument check, so even a refused call leaves Next nothing from the former
  // search.
  End();
  if (pattern == nullptr || entry == nullptr) {
    errno = EINVAL;
    return false;
  }
  const std::u16string text(pattern);
  size_t cut = text.size();
  while (cut > 0 && !IsPathSeparator(text[cut - 1])) --cut;
  const std::u16string name = text.substr(cut);
  if (name.empty()) {
    errno = ENOENT;
    return false;
  }
  bool found = false;
  if (!HasWildcard(name)) {
    found = FindOne(pattern, &state_->entries);
  } else {
    // The folder part keeps its last separator only when it is the root.
    std::u16string folder = text.substr(0, cut);
    if (folder.size() > 1) folder.pop_back();
    found = FindMatching(folder, name, &state_->entries);
  }
  if (!found) {
    state_->entries.clear();
    return false;
  }
  *entry = state_->entries[0];
  state_->next = 1;
  return true;
}

// Before a First, after End and past the last match, next is not below the size, so the call fails
// with ENOENT however often it is repeated.
bool FolderSearch::Next(FoundEntry* entry) {
  if (entry == nullptr || state_->next >= state_->entries.size()) {
    errno = ENOENT;
    return false;
  }
  *entry = state_->entries[state_->next++];
  return true;
}

void FolderSearch::End() {
  state_->entries.clear();
  state_->next = 0;
}

}  // namespace lobbystore::platform
