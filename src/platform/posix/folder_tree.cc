// Removing a folder tree on POSIX through folder handles: every entry is
// named relative to the handle of the folder that lists it, so a listed name
// is one component whatever it holds ('\' included), and nothing below the
// tree is reached by a path that a link could bend. A folder is entered only
// through an open that refuses links (O_NOFOLLOW | O_DIRECTORY), so a folder
// swapped for a link after it was looked at is not entered either.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/posix/posix_path.h"
#include "platform/posix/system_calls.h"

namespace lobbystore::platform {

namespace sys = posix::sys;

namespace {

// Deeper than any path of ours could reach; the bound keeps the descriptors
// and the stack that a hostile tree can take.
constexpr int kMaxDepth = 128;

// An entry that changes kind between its look and its removal is looked at
// again, this many times.
constexpr int kRaceRetries = 4;

constexpr int kFolderFlags =
    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

bool Fail(int code) {
  errno = code;
  return false;
}

void CloseQuietly(int fd) {
  const int saved = errno;
  sys::Close(fd);
  errno = saved;
}

bool RemoveEntryAt(int folder, const char* name, int depth);

// The names in a folder but "." and "..", read whole before any goes.
bool ListNames(DIR* dir, std::vector<std::string>* names) {
  errno = 0;
  while (struct dirent* item = sys::Readdir(dir)) {
    const char* name = item->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    names->emplace_back(name);
    errno = 0;
  }
  return errno == 0;
}

// Empties the folder open at fd, which it closes.
bool EmptyFolder(int fd, int depth) {
  DIR* dir = sys::Fdopendir(fd);
  if (dir == nullptr) {
    CloseQuietly(fd);
    return false;
  }
  std::vector<std::string> names;
  bool ok = ListNames(dir, &names);
  for (size_t i = 0; ok && i < names.size(); ++i) {
    ok = RemoveEntryAt(dirfd(dir), names[i].c_str(), depth);
  }
  const int saved = errno;
  sys::Closedir(dir);
  if (!ok) errno = saved;
  return ok;
}

// A file that another handle holds open stays, as a deletion by path
// refuses it: the exclusive whole-file lock comes only when none holds one.
bool RemoveFileAt(int folder, const char* name) {
  const int probe = sys::Openat(
      folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (probe >= 0 && sys::Flock(probe, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno == EWOULDBLOCK ? EBUSY : errno;
    sys::Close(probe);
    return Fail(code);
  }
  const bool ok = sys::Unlinkat(folder, name, 0) == 0;
  if (probe >= 0) CloseQuietly(probe);
  return ok;
}

bool RemoveEntryAt(int folder, const char* name, int depth) {
  for (int attempt = 0; attempt < kRaceRetries; ++attempt) {
    struct stat info;
    if (sys::Fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return false;
    }
    if (S_ISLNK(info.st_mode)) return sys::Unlinkat(folder, name, 0) == 0;
    if (S_ISREG(info.st_mode)) return RemoveFileAt(folder, name);
    if (!S_ISDIR(info.st_mode)) return sys::Unlinkat(folder, name, 0) == 0;
    if (depth >= kMaxDepth) return Fail(ENAMETOOLONG);
    const int fd = sys::Openat(folder, name, kFolderFlags);
    if (fd < 0) {
      // No longer a folder (a link or a file in its place): look again.
      if (errno == ELOOP || errno == ENOTDIR) continue;
      return false;
    }
    if (!EmptyFolder(fd, depth + 1)) return false;
    return sys::Unlinkat(folder, name, AT_REMOVEDIR) == 0;
  }
  return Fail(EBUSY);
}

}  // namespace

bool backend::RemoveEntryTree(const char16_t* folder, const char16_t* name) {
  std::string folderName;
  std::string entryName;
  if (!posix::MapPath(folder, &folderName) ||
      !posix::Utf16ToUtf8(name, &entryName)) {
    return false;
  }
  if (entryName.find('/') != std::string::npos || entryName == "." ||
      entryName == "..") {
    return Fail(EINVAL);
  }
  // The way to the folder is the user's own: its links are followed.
  const int fd = sys::Openat(AT_FDCWD, folderName.c_str(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  const bool ok = RemoveEntryAt(fd, entryName.c_str(), 0);
  CloseQuietly(fd);
  return ok;
}

}  // namespace lobbystore::platform
