// The POSIX walk: openat with O_NOFOLLOW from a descriptor of the root, one
// component at a time, so that a name is always one component and no link
// is ever followed below the root.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "safe_folder.h"

namespace storectl::safe {
namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

std::string SystemError(const char* what) {
  return std::string(what) + " (" + std::strerror(errno) + ")";
}

// Only the permission bits travel: a copy made as root never turns setuid,
// setgid or sticky because a file in the folder was.
constexpr mode_t kPermissionBits = 0777;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

Fd OpenRoot(const std::string& root) {
  return Fd(open(root.empty() ? "." : root.c_str(),
                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The folder at the first count parts, every one opened without following.
Fd OpenFolder(const std::string& root, const Parts& parts, size_t count) {
  Fd folder = OpenRoot(root);
  for (size_t i = 0; i < count && folder.ok(); ++i) {
    folder = Fd(openat(folder.get(), parts[i].c_str(), kFolderFlags));
  }
  return folder;
}

// As OpenFolder, making the missing folders on the way.
Fd MakeFolders(const std::string& root, const Parts& parts, size_t count) {
  Fd folder = OpenRoot(root);
  if (!folder.ok() && errno == ENOENT && mkdir(root.c_str(), 0777) == 0) {
    folder = OpenRoot(root);
  }
  for (size_t i = 0; i < count && folder.ok(); ++i) {
    if (mkdirat(folder.get(), parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
      return Fd();
    }
    folder = Fd(openat(folder.get(), parts[i].c_str(), kFolderFlags));
  }
  return folder;
}

EntryType TypeOf(mode_t mode) {
  if (S_ISLNK(mode)) return EntryType::kLink;
  if (S_ISDIR(mode)) return EntryType::kFolder;
  if (S_ISREG(mode)) return EntryType::kFile;
  return EntryType::kOther;
}

// A name no other writer picks: this process, a counter and the target.
std::string UniqueName(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  return "." + target + ".storectl-" + std::to_string(getpid()) + "-" +
         std::to_string(counter++);
}

bool WriteAll(int fd, const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// Moves the new file at temp over name in folder, refusing anything but a
// regular file at name.
bool ReplaceWith(int folder, const std::string& temp, const std::string& name,
                 std::string* error) {
  struct stat st;
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISREG(st.st_mode)) {
    *error = S_ISLNK(st.st_mode) ? "a link is at its name, not written over"
                                 : "something that is no file is at its name";
    return false;
  }
  if (renameat(folder, temp.c_str(), folder, name.c_str()) != 0) {
    *error = SystemError("cannot be moved into place");
    return false;
  }
  fsync(folder);
  return true;
}

bool WriteIn(int folder, const std::string& name, const Bytes& bytes,
             uint32_t mode, std::string* error) {
  const std::string temp = UniqueName(name);
  Fd file(openat(folder, temp.c_str(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.ok()) {
    *error = SystemError("cannot be created");
    return false;
  }
  const bool written = WriteAll(file.get(), bytes) &&
                       fchmod(file.get(), mode & kPermissionBits) == 0 &&
                       fsync(file.get()) == 0;
  if (!written) *error = SystemError("cannot be written whole");
  if (!written || !ReplaceWith(folder, temp, name, error)) {
    unlinkat(folder, temp.c_str(), 0);
    return false;
  }
  return true;
}

bool RemoveInside(int folder) {
  DIR* listing = fdopendir(dup(folder));
  if (listing == nullptr) return false;
  std::vector<std::pair<std::string, bool>> names;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    const bool isFolder =
        fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode);
    names.emplace_back(name, isFolder);
  }
  closedir(listing);
  bool ok = true;
  for (const auto& [name, isFolder] : names) {
    if (isFolder) {
      Fd inner(openat(folder, name.c_str(), kFolderFlags));
      ok = inner.ok() && RemoveInside(inner.get()) && ok;
    }
    ok = unlinkat(folder, name.c_str(), isFolder ? AT_REMOVEDIR : 0) == 0 && ok;
  }
  return ok;
}

}  // namespace

bool ListFolder(const std::string& root, const Parts& parts,
                std::vector<Entry>* entries, std::string* error) {
  Fd folder = OpenFolder(root, parts, parts.size());
  if (!folder.ok()) {
    *error = SystemError("cannot be opened as a folder");
    return false;
  }
  DIR* listing = fdopendir(dup(folder.get()));
  if (listing == nullptr) {
    *error = SystemError("cannot be listed");
    return false;
  }
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;  // gone since the listing
    }
    entries->push_back({name, TypeOf(st.st_mode)});
  }
  closedir(listing);
  return true;
}

ReadOutcome ReadFile(const std::string& root, const Parts& parts,
                     bool exclusive, uint64_t limit) {
  ReadOutcome out;
  if (parts.empty()) {
    out.error = "no file named";
    return out;
  }
  Fd folder = OpenFolder(root, parts, parts.size() - 1);
  // O_NONBLOCK: a FIFO planted in place of the file must not hang the open.
  Fd file = folder.ok() ? Fd(openat(folder.get(), parts.back().c_str(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK |
                                        O_NOCTTY | O_CLOEXEC))
                        : Fd();
  if (!file.ok()) {
    out.error = errno == ELOOP || errno == ENOTDIR
                    ? "a link on the way or at its name, not followed"
                    : SystemError("cannot be opened");
    return out;
  }
  // The handle, not the name, says what was opened: a file swapped for
  // something else since the listing is caught here.
  struct stat st;
  if (fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    out.error = "not a regular file";
    return out;
  }
  out.mode = st.st_mode & kPermissionBits;
  if (static_cast<uint64_t>(st.st_size) > limit) {
    out.status = ReadOutcome::Status::kTooLarge;
    out.error = "too large: " + std::to_string(st.st_size) +
                " bytes, the library reads at most " + std::to_string(limit);
    return out;
  }
  if (flock(file.get(), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      out.status = ReadOutcome::Status::kHeld;
      out.error = "held by another process";
    } else {
      out.error = SystemError("cannot be locked");
    }
    return out;
  }
  out.bytes.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < out.bytes.size()) {
    const ssize_t got =
        read(file.get(), out.bytes.data() + done, out.bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // A short read is never taken for the whole file.
      out.bytes.clear();
      out.error = SystemError("cannot be read whole");
      return out;
    }
    done += static_cast<size_t>(got);
  }
  out.status = ReadOutcome::Status::kRead;
  return out;
}

bool FolderExists(const std::string& root) { return OpenRoot(root).ok(); }

bool WriteFile(const std::string& root, const Parts& parts, const Bytes& bytes,
               uint32_t mode, std::string* error) {
  Fd folder = MakeFolders(root, parts, parts.size() - 1);
  if (!folder.ok()) {
    *error = SystemError("its folder cannot be made (a link on the way?)");
    return false;
  }
  return WriteIn(folder.get(), parts.back(), bytes, mode, error);
}

uint32_t ModeOf(const std::string& root, const Parts& parts) {
  Fd folder = OpenFolder(root, parts, parts.size() - 1);
  struct stat st;
  if (!folder.ok() ||
      fstatat(folder.get(), parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) !=
          0 ||
      !S_ISREG(st.st_mode)) {
    return 0;
  }
  return st.st_mode & kPermissionBits;
}

bool Move(const std::string& root, const Parts& from, const Parts& to,
          std::string* error) {
  Fd fromFolder = OpenFolder(root, from, from.size() - 1);
  Fd toFolder = OpenFolder(root, to, to.size() - 1);
  if (!fromFolder.ok() || !toFolder.ok()) {
    *error = SystemError("a folder on the way cannot be opened");
    return false;
  }
  struct stat st;
  if (fstatat(toFolder.get(), to.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) ==
          0 &&
      S_ISLNK(st.st_mode)) {
    *error = "a link is at its name, not written over";
    return false;
  }
  if (renameat(fromFolder.get(), from.back().c_str(), toFolder.get(),
               to.back().c_str()) != 0) {
    *error = SystemError("cannot be moved into place");
    return false;
  }
  fsync(toFolder.get());
  return true;
}

bool MakeFolder(const std::string& root, const Parts& parts) {
  if (parts.empty()) return mkdir(root.c_str(), 0777) == 0;
  Fd folder = OpenFolder(root, parts, parts.size() - 1);
  return folder.ok() && mkdirat(folder.get(), parts.back().c_str(), 0777) == 0;
}

Presence PresenceOf(const std::string& root, const Parts& parts) {
  Fd folder = OpenRoot(root);
  for (size_t i = 0; i < parts.size() && folder.ok(); ++i) {
    struct stat st;
    if (fstatat(folder.get(), parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) !=
        0) {
      return errno == ENOENT ? Presence::kAbsent : Presence::kBlocked;
    }
    if (i + 1 == parts.size()) {
      return S_ISREG(st.st_mode) ? Presence::kFile : Presence::kBlocked;
    }
    if (!S_ISDIR(st.st_mode)) return Presence::kBlocked;
    folder = Fd(openat(folder.get(), parts[i].c_str(), kFolderFlags));
  }
  return folder.ok() ? Presence::kAbsent : Presence::kBlocked;
}

bool RemoveTree(const std::string& root, const Parts& parts) {
  if (parts.empty()) return rmdir(root.c_str()) == 0;
  Fd parent = OpenFolder(root, parts, parts.size() - 1);
  if (!parent.ok()) return false;
  Fd tree(openat(parent.get(), parts.back().c_str(), kFolderFlags));
  if (!tree.ok()) return unlinkat(parent.get(), parts.back().c_str(), 0) == 0;
  return RemoveInside(tree.get()) &&
         unlinkat(parent.get(), parts.back().c_str(), AT_REMOVEDIR) == 0;
}

uint32_t DefaultFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool WriteOutputFile(const std::string& path, const std::string& text,
                     uint32_t mode, std::string* error) {
  const size_t slash = path.rfind('/');
  const std::string folderPath =
      slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name =
      slash == std::string::npos ? path : path.substr(slash + 1);
  Fd folder(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.ok() || name.empty()) {
    *error = SystemError("its folder cannot be opened");
    return false;
  }
  return WriteIn(folder.get(), name, Bytes(text.begin(), text.end()), mode,
                 error);
}

}  // namespace storectl::safe
