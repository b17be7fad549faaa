// The POSIX backend: Win32 file semantics built from POSIX calls.
//  - Share modes are locks taken without blocking at open (share_mode.h):
//    a whole-file flock, exclusive for a handle that shares nothing, and
//    marks for the handles that write or refuse writers.
//  - The Windows read-only attribute is the owner write bit. It is checked
//    here rather than left to the kernel, which ignores it for root.
//  - Byte-range locks are open-file-description locks, so that two handles
//    in one process conflict like two Windows handles do.
//  - Last error is errno; codes with no errno of their own are listed below.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/ascii.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/posix/posix_path.h"
#include "platform/posix/share_mode.h"
#include "platform/posix/system_calls.h"

namespace lobbystore::platform {

namespace sys = posix::sys;

namespace {

// What a sharing violation reports: the file is busy with another handle.
constexpr int kSharingViolation = EBUSY;
// A byte range another handle has locked.
constexpr int kLockViolation = EAGAIN;

bool Fail(int code) {
  errno = code;
  return false;
}

// Closes a descriptor without disturbing errno.
void CloseQuietly(int fd) {
  int saved = errno;
  sys::Close(fd);
  errno = saved;
}

bool IsReadOnlyMode(mode_t mode) { return (mode & S_IWUSR) == 0; }

// Tells whether a file is free of every other handle of ours: the exclusive
// lock only comes when no handle holds one, shared or not. Windows refuses to
// delete or move a file that any handle has open, since none of ours shares
// delete access. On success *probe holds the lock (or -1 when the file could
// not be opened to ask, which counts as free) until the caller closes it.
bool TakeWholeFile(const std::string& name, int* probe) {
  *probe = sys::Open(name.c_str(),
                     O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (*probe < 0) return true;
  if (sys::Flock(*probe, LOCK_EX | LOCK_NB) == 0) return true;
  int code = errno == EWOULDBLOCK ? kSharingViolation : errno;
  sys::Close(*probe);
  *probe = -1;
  return Fail(code);
}

// Another process may create or delete the file between our open and our
// exclusive create; after this many rounds the open gives up.
constexpr int kOpenRaceRetries = 8;

// The open flags for an access, or -1 for none we know.
int AccessFlags(Access access) {
  switch (access) {
    case Access::kRead:
      return O_RDONLY;
    case Access::kWrite:
      return O_WRONLY;
    case Access::kReadWrite:
      return O_RDWR;
  }
  return -1;
}

bool IsKnownDisposition(Disposition disposition) {
  return disposition == Disposition::kCreateAlways ||
         disposition == Disposition::kCreateNew ||
         disposition == Disposition::kOpenAlways ||
         disposition == Disposition::kOpenExisting;
}

// Opens what exists, else creates exclusively, so that we know whether the
// file is ours. -1 with errno when neither is to be had.
int OpenOrCreate(const std::string& name, int flags, Disposition disposition,
                 bool* created) {
  for (int attempt = 0;; ++attempt) {
    if (disposition != Disposition::kCreateNew) {
      const int fd = sys::Open(name.c_str(), flags, 0);
      if (fd >= 0) return fd;
      if (errno != ENOENT || disposition == Disposition::kOpenExisting ||
          attempt == kOpenRaceRetries) {
        return -1;
      }
    }
    const int fd = sys::Open(name.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      *created = true;
      return fd;
    }
    if (errno != EEXIST || disposition == Disposition::kCreateNew) return -1;
  }
}

// Only a regular file is a data file: a device, a FIFO, a socket or a
// folder (a link may lead to any) is refused before a read could hang or
// spin on it. Nor is a read-only file opened for a change.
bool CheckOpened(int fd, bool created, bool changesFile, struct stat* info) {
  if (sys::Fstat(fd, info) != 0) return false;
  if (!S_ISREG(info->st_mode)) return Fail(EACCES);
  if (!created && changesFile && IsReadOnlyMode(info->st_mode)) {
    return Fail(EACCES);
  }
  return true;
}

// Empties a file opened to be created always. Only once the lock is ours: a
// file that another handle holds must come out of a refused open untouched.
bool EmptyIfAsked(int fd, const std::string& name, Access access,
                  Disposition disposition, bool created,
                  const struct stat& info) {
  if (disposition != Disposition::kCreateAlways || created ||
      info.st_size == 0) {
    return true;
  }
  const int rc = access == Access::kRead ? sys::Truncate(name.c_str(), 0)
                                         : sys::Ftruncate(fd, 0);
  return rc == 0;
}

// A refused open leaves no file behind that it made itself, unless another
// handle holds that file by now.
void RemoveIfCreated(const std::string& name, bool created) {
  if (!created || errno == kSharingViolation) return;
  const int saved = errno;
  sys::Unlink(name.c_str());
  errno = saved;
}

}  // namespace

NativeHandle backend::OpenFile(const char16_t* path, Access access, Share share,
                               Disposition disposition) {
  const int accessFlags = AccessFlags(access);
  if (accessFlags < 0 || !IsKnownDisposition(disposition)) {
    Fail(EINVAL);
    return kInvalidHandle;
  }
  std::string name;
  if (!posix::MapPath(path, &name)) return kInvalidHandle;
  bool created = false;
  // O_NONBLOCK keeps the open of a FIFO from hanging; only a regular file is
  // kept, whose reads and writes never block on it.
  const int fd =
      OpenOrCreate(name, accessFlags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                   disposition, &created);
  if (fd < 0) {
    if (errno == EISDIR) errno = EACCES;
    return kInvalidHandle;
  }
  const bool changesFile =
      access != Access::kRead || disposition == Disposition::kCreateAlways;
  // Nobody shares writing, so every File refuses other writers.
  const posix::HandleShare handleShare{share == Share::kNone,
                                       access != Access::kRead, true,
                                       access != Access::kWrite};
  struct stat info;
  if (!CheckOpened(fd, created, changesFile, &info) ||
      !posix::TakeShare(fd, handleShare) ||
      !EmptyIfAsked(fd, name, access, disposition, created, info)) {
    CloseQuietly(fd);
    RemoveIfCreated(name, created);
    return kInvalidHandle;
  }
  return fd;
}

namespace {

// Windows reports a read or write the handle was not opened for as access
// denied; POSIX says bad descriptor.
void MapWrongAccess(int fd) {
  if (errno == EBADF && sys::Fcntl(fd, F_GETFL) >= 0) errno = EACCES;
}

// Asks again for the rest until size bytes came or the file ended, as
// ReadFile does; readOnce(at, want, done) is one system call that reads
// want bytes into at, done bytes into the transfer.
template <typename ReadOnce>
bool ReadWhole(int fd, void* buffer, uint32_t size, uint32_t* got,
               ReadOnce readOnce) {
  uint32_t total = 0;
  *got = 0;
  while (total < size) {
    ssize_t n =
        readOnce(static_cast<char*>(buffer) + total, size - total, total);
    if (n < 0) {
      if (errno == EINTR) continue;
      MapWrongAccess(fd);
      *got = total;
      return false;
    }
    if (n == 0) break;  // end of file
    total += static_cast<uint32_t>(n);
  }
  *got = total;
  return true;
}

}  // namespace

bool backend::ReadFromFile(NativeHandle file, void* buffer, uint32_t size,
                           uint32_t* got) {
  const int fd = static_cast<int>(file);
  return ReadWhole(fd, buffer, size, got,
                   [fd](char* at, uint32_t want, uint32_t) {
                     return sys::Read(fd, at, want);
                   });
}

bool backend::ReadFromFileAt(NativeHandle file, uint64_t offset, void* buffer,
                             uint32_t size, uint32_t* got) {
  const int fd = static_cast<int>(file);
  return ReadWhole(fd, buffer, size, got,
                   [fd, offset](char* at, uint32_t want, uint32_t done) {
                     return sys::Pread(fd, at, want,
                                       static_cast<off_t>(offset + done));
                   });
}

bool backend::WriteToFile(NativeHandle file, const void* data, uint32_t size,
                          uint32_t* written) {
  int fd = static_cast<int>(file);
  uint32_t total = 0;
  *written = 0;
  while (total < size) {
    ssize_t n =
        sys::Write(fd, static_cast<const char*>(data) + total, size - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      MapWrongAccess(fd);
      *written = total;
      return false;
    }
    if (n == 0) {
      *written = total;
      return Fail(EIO);
    }
    total += static_cast<uint32_t>(n);
  }
  *written = total;
  return true;
}

bool backend::SeekFile(NativeHandle file, int32_t distance, SeekOrigin origin,
                       uint32_t* newPosition) {
  int fd = static_cast<int>(file);
  int64_t base = 0;
  switch (origin) {
    case SeekOrigin::kBegin:
      base = 0;
      break;
    case SeekOrigin::kCurrent: {
      // One call: the system itself refuses a move before the start and
      // leaves the position; a move past 4 GiB is taken back.
      const off_t moved = sys::Lseek(fd, distance, SEEK_CUR);
      if (moved < 0) return false;
      if (moved > static_cast<off_t>(UINT32_MAX)) {
        sys::Lseek(fd, -static_cast<off_t>(distance), SEEK_CUR);
        return Fail(EOVERFLOW);
      }
      *newPosition = static_cast<uint32_t>(moved);
      return true;
    }
    case SeekOrigin::kEnd: {
      struct stat info;
      if (sys::Fstat(fd, &info) != 0) return false;
      base = info.st_size;
      break;
    }
    default:
      return Fail(EINVAL);
  }
  int64_t target = base + distance;
  // Both refusals leave the position where it was.
  if (target < 0) return Fail(EINVAL);
  if (target > static_cast<int64_t>(UINT32_MAX)) return Fail(EOVERFLOW);
  if (sys::Lseek(fd, static_cast<off_t>(target), SEEK_SET) < 0) return false;
  *newPosition = static_cast<uint32_t>(target);
  return true;
}

bool backend::FileSize(NativeHandle file, uint64_t* size) {
  struct stat info;
  if (sys::Fstat(static_cast<int>(file), &info) != 0) return false;
  *size = static_cast<uint64_t>(info.st_size);
  return true;
}

namespace {

struct flock Range(short type, uint32_t offset, uint32_t length) {
  struct flock range;
  std::memset(&range, 0, sizeof(range));
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(offset);
  range.l_len = static_cast<off_t>(length);
  range.l_pid = 0;  // required for open-file-description locks
  return range;
}

}  // namespace

bool backend::LockRange(NativeHandle file, uint32_t offset, uint32_t length) {
  int fd = static_cast<int>(file);
  // POSIX reads a length of 0 as "to the end of the file and beyond"; a
  // Windows lock of no bytes covers nothing.
  if (length == 0) return true;
  // A write lock is what a descriptor that can write takes, so it is tried
  // first: one call per lock. Refused for a read-only descriptor (EBADF),
  // it is followed by a read lock, which does not exclude other readers as
  // Windows locks do; so the reader then asks whether any other handle
  // holds the range as well.
  struct flock lock = Range(F_WRLCK, offset, length);
  if (sys::FcntlLock(fd, F_OFD_SETLK, &lock) == 0) return true;
  if (errno != EBADF) return Fail(errno == EACCES ? kLockViolation : errno);
  lock = Range(F_RDLCK, offset, length);
  if (sys::FcntlLock(fd, F_OFD_SETLK, &lock) != 0) {
    return Fail(errno == EACCES ? kLockViolation : errno);
  }
  struct flock probe = Range(F_WRLCK, offset, length);
  int code = kLockViolation;
  if (sys::FcntlLock(fd, F_OFD_GETLK, &probe) != 0) {
    code = errno;
  } else if (probe.l_type == F_UNLCK) {
    return true;
  }
  struct flock undo = Range(F_UNLCK, offset, length);
  sys::FcntlLock(fd, F_OFD_SETLK, &undo);
  return Fail(code);
}

bool backend::UnlockRange(NativeHandle file, uint32_t offset, uint32_t length) {
  if (length == 0) return true;
  struct flock unlock = Range(F_UNLCK, offset, length);
  return sys::FcntlLock(static_cast<int>(file), F_OFD_SETLK, &unlock) == 0;
}

bool backend::FlushFile(NativeHandle file) {
  return sys::Fsync(static_cast<int>(file)) == 0;
}

bool backend::CloseFile(NativeHandle file) {
  return sys::Close(static_cast<int>(file)) == 0;
}

namespace {

// Unlinking never touches the file's mode, so other links keep theirs.
bool DeleteEntry(const char16_t* path, bool refuseReadOnly) {
  std::string name;
  if (!posix::MapPath(path, &name)) return false;
  struct stat info;
  if (sys::Lstat(name.c_str(), &info) != 0) return false;
  if (S_ISDIR(info.st_mode)) return Fail(EACCES);
  if (refuseReadOnly && !S_ISLNK(info.st_mode) &&
      IsReadOnlyMode(info.st_mode)) {
    return Fail(EACCES);
  }
  int probe = -1;
  if (S_ISREG(info.st_mode) && !TakeWholeFile(name, &probe)) return false;
  bool ok = sys::Unlink(name.c_str()) == 0;
  if (probe >= 0) CloseQuietly(probe);
  return ok;
}

}  // namespace

bool backend::DeletePath(const char16_t* path) {
  return DeleteEntry(path, true);
}

bool backend::DeletePathIgnoringReadOnly(const char16_t* path) {
  return DeleteEntry(path, false);
}

namespace {

// Writes a copy of source (open, with its mode) into a new file beside
// target and returns its name; the caller puts it in place.
bool CopyBeside(int source, mode_t mode, const std::string& target,
                std::string* copyName) {
  size_t slash = target.rfind('/');
  std::string folder =
      slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string leaf =
      slash == std::string::npos ? target : target.substr(slash + 1);
  std::string pattern = folder + "." + leaf + ".XXXXXX";
  int out = sys::Mkostemp(pattern.data(), O_CLOEXEC);
  if (out < 0) return false;
  char buffer[64 * 1024];
  bool ok = true;
  while (ok) {
    ssize_t n = sys::Read(source, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = sys::Write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        if (w == 0) errno = EIO;
        ok = false;
      } else {
        done += w;
      }
    }
  }
  // The copy must be whole on disk before it takes the target's name.
  ok = ok && sys::Fchmod(out, mode & 07777) == 0 && sys::Fsync(out) == 0;
  if (sys::Close(out) != 0) ok = false;
  if (!ok) {
    int saved = errno;
    sys::Unlink(pattern.c_str());
    errno = saved;
    return false;
  }
  *copyName = std::move(pattern);
  return true;
}

// A move between two file systems: copy, put the copy in place in one step,
// then remove the source. As on Windows, a source that cannot be removed
// stays and the move still counts as done.
bool MoveAcross(const std::string& source, const struct stat& sourceInfo,
                const std::string& target, bool replace) {
  if (S_ISDIR(sourceInfo.st_mode)) return Fail(EXDEV);
  int in = sys::Open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return false;
  std::string copy;
  bool ok = CopyBeside(in, sourceInfo.st_mode, target, &copy);
  CloseQuietly(in);
  if (!ok) return false;
  if (replace) {
    ok = sys::Rename(copy.c_str(), target.c_str()) == 0;
  } else {
    // link fails when the target exists, so nothing is replaced.
    ok = sys::Link(copy.c_str(), target.c_str()) == 0;
  }
  int saved = errno;
  sys::Unlink(copy.c_str());
  if (!ok) return Fail(saved);
  sys::Unlink(source.c_str());
  return true;
}

// Whether target names the source itself under another letter case. Two
// hard links of one file are two entries, not one.
bool NamesSameEntry(const std::string& source, const struct stat& sourceInfo,
                    const std::string& target, const struct stat& targetInfo) {
  const size_t sourceSlash = source.rfind('/');
  const size_t targetSlash = target.rfind('/');
  return targetInfo.st_dev == sourceInfo.st_dev &&
         targetInfo.st_ino == sourceInfo.st_ino &&
         source.compare(0, sourceSlash + 1, target, 0, targetSlash + 1) == 0 &&
         ascii::EqualFolded(source.c_str() + sourceSlash + 1,
                            target.c_str() + targetSlash + 1);
}

// A change of spelling: the entry takes its last component as `to` spells
// it.
bool Respell(const std::string& source, const char16_t* to,
             const std::string& target) {
  std::string spelled;
  if (!posix::LastComponent(to, &spelled) || spelled.empty()) {
    return Fail(EINVAL);
  }
  const std::string respelled =
      target.substr(0, target.rfind('/') + 1) + spelled;
  if (respelled == source) return true;
  return sys::Rename(source.c_str(), respelled.c_str()) == 0;
}

// Whether an existing target may be replaced; a regular file is held whole
// through targetProbe while it is, as Windows holds it.
bool MayReplace(const std::string& target, const struct stat& targetInfo,
                bool replace, int* targetProbe) {
  if (!replace) return Fail(EEXIST);
  if (S_ISDIR(targetInfo.st_mode)) return Fail(EACCES);
  if (!S_ISLNK(targetInfo.st_mode) && IsReadOnlyMode(targetInfo.st_mode)) {
    return Fail(EACCES);
  }
  return !S_ISREG(targetInfo.st_mode) || TakeWholeFile(target, targetProbe);
}

// Renames source over target, or only to an absent target.
bool RenameOnOneVolume(const std::string& source, const std::string& target,
                       bool replace) {
  if (replace) return sys::Rename(source.c_str(), target.c_str()) == 0;
  int rc = sys::Renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(),
                          RENAME_NOREPLACE);
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the flag; the target was absent just now.
    rc = sys::Rename(source.c_str(), target.c_str());
  }
  return rc == 0;
}

}  // namespace

bool backend::MovePath(const char16_t* from, const char16_t* to, bool replace) {
  std::string source;
  std::string target;
  if (!posix::MapPath(from, &source) || !posix::MapPath(to, &target)) {
    return false;
  }
  struct stat sourceInfo;
  if (sys::Lstat(source.c_str(), &sourceInfo) != 0) return false;
  int sourceProbe = -1;
  if (S_ISREG(sourceInfo.st_mode) && !TakeWholeFile(source, &sourceProbe)) {
    return false;
  }
  struct Closer {
    int* fds[2];
    ~Closer() {
      for (int* fd : fds) {
        if (*fd >= 0) CloseQuietly(*fd);
      }
    }
  };
  int targetProbe = -1;
  Closer closer{{&sourceProbe, &targetProbe}};

  struct stat targetInfo;
  if (sys::Lstat(target.c_str(), &targetInfo) == 0) {
    if (NamesSameEntry(source, sourceInfo, target, targetInfo)) {
      return Respell(source, to, target);
    }
    if (!MayReplace(target, targetInfo, replace, &targetProbe)) return false;
  }
  if (RenameOnOneVolume(source, target, replace)) return true;
  if (errno != EXDEV) return false;
  return MoveAcross(source, sourceInfo, target, replace);
}

bool backend::MakeFolder(const char16_t* path) {
  std::string name;
  if (!posix::MapPath(path, &name)) return false;
  return sys::Mkdir(name.c_str(), 0777) == 0;
}

bool backend::IsFolder(const char16_t* path) {
  std::string name;
  struct stat info;
  return posix::MapPath(path, &name) && sys::Stat(name.c_str(), &info) == 0 &&
         S_ISDIR(info.st_mode);
}

bool backend::RemoveEmptyFolder(const char16_t* path) {
  std::string name;
  if (!posix::MapPath(path, &name)) return false;
  return sys::Rmdir(name.c_str()) == 0;
}

// A rename is only lasting once the folder that holds the names is flushed.
bool backend::FlushFolderEntries(const char16_t* path) {
  std::string name;
  if (!posix::MapPath(path, &name)) return false;
  const int fd =
      sys::Open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY, 0);
  if (fd < 0) return false;
  const bool ok = sys::Fsync(fd) == 0;
  if (!ok) {
    CloseQuietly(fd);
    return false;
  }
  return sys::Close(fd) == 0;
}

// A link is followed to the file it ends at, so that the replacement is
// written beside that file and the link stays. A dangling link leads to no
// file and is replaced as itself, as before.
bool backend::FinalTarget(const char16_t* path, std::u16string* target) {
  std::string name;
  if (!posix::MapPath(path, &name)) return false;
  struct stat info;
  if (sys::Lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
    *target = path;
    return true;
  }
  char* resolved = sys::Realpath(name.c_str(), nullptr);
  if (resolved == nullptr) {
    if (errno != ENOENT) return false;
    *target = path;
    return true;
  }
  const bool ok = posix::Utf8ToUtf16(resolved, std::strlen(resolved), target);
  std::free(resolved);
  return ok;
}

bool backend::CopyFileMode(NativeHandle source, NativeHandle copy) {
  struct stat info;
  return sys::Fstat(static_cast<int>(source), &info) == 0 &&
         sys::Fchmod(static_cast<int>(copy), info.st_mode & 07777) == 0;
}

uint32_t backend::CurrentProcessId() { return static_cast<uint32_t>(getpid()); }

uint64_t backend::ClockTicks() {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u +
         static_cast<uint64_t>(now.tv_nsec);
}

bool backend::SetReadOnlyAttribute(const char16_t* path, bool readOnly) {
  std::string name;
  if (!posix::MapPath(path, &name)) return false;
  struct stat info;
  if (sys::Stat(name.c_str(), &info) != 0) return false;
  mode_t mode = info.st_mode & 07777;
  mode = readOnly ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH))
                  : (mode | S_IWUSR);
  return sys::Chmod(name.c_str(), mode) == 0;
}

namespace {

struct ModuleSearch {
  const char* fileName;
  std::string path;
};

int MatchLoadedModule(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<ModuleSearch*>(data);
  if (info->dlpi_name == nullptr || info->dlpi_name[0] == 0) return 0;
  const char* slash = std::strrchr(info->dlpi_name, '/');
  const char* base = slash == nullptr ? info->dlpi_name : slash + 1;
  if (!ascii::EqualFolded(base, search->fileName)) return 0;
  search->path = info->dlpi_name;
  return 1;
}

}  // namespace

void* backend::FindModuleExport(const char16_t* moduleName,
                                const char* exportName) {
  std::string name;
  if (!posix::Utf16ToUtf8(moduleName, &name)) return nullptr;
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  if (name.size() > 4 &&
      ascii::EqualFolded(name.c_str() + name.size() - 4, ".dll")) {
    name.resize(name.size() - 4);
  }
  std::string fileName = "lib" + name + ".so";
  // RTLD_NOLOAD: only a module that is already there; the extra reference
  // dlopen takes is given back at once.
  void* module = sys::Dlopen(fileName.c_str(), RTLD_NOLOAD | RTLD_LAZY);
  if (module == nullptr) {
    // Loaded by path without a matching soname, or under another case.
    ModuleSearch search{fileName.c_str(), {}};
    if (dl_iterate_phdr(MatchLoadedModule, &search) != 0) {
      module = sys::Dlopen(search.path.c_str(), RTLD_NOLOAD | RTLD_LAZY);
    }
  }
  if (module == nullptr) {
    Fail(ENOENT);
    return nullptr;
  }
  void* symbol = sys::Dlsym(module, exportName);
  sys::Dlclose(module);
  if (symbol == nullptr) Fail(ENOENT);
  return symbol;
}

uint32_t backend::CurrentUnixTime() {
  return static_cast<uint32_t>(sys::Time(nullptr));
}

bool backend::CurrentFileTimeSeconds(uint64_t* seconds) {
  // Seconds from 1601-01-01 to 1970-01-01.
  constexpr uint64_t kEpochDifference = 11644473600u;
  time_t now = sys::Time(nullptr);
  if (now < 0) return Fail(EOVERFLOW);
  *seconds = static_cast<uint64_t>(now) + kEpochDifference;
  return true;
}

uint32_t ErrorSharingViolation() { return kSharingViolation; }
uint32_t ErrorDiskFull() { return ENOSPC; }
uint32_t ErrorIo() { return EIO; }
uint32_t ErrorAccessDenied() { return EACCES; }

bool IsNotFoundError(uint32_t code) {
  return code == ENOENT || code == ENOTDIR;
}

uint32_t LastError() { return static_cast<uint32_t>(errno); }
void SetLastError(uint32_t code) { errno = static_cast<int>(code); }

bool PathExists(const char16_t* path) {
  if (path == nullptr || path[0] == 0) return false;
  std::string name;
  struct stat info;
  return posix::MapPath(path, &name) && sys::Stat(name.c_str(), &info) == 0;
}

bool IsReadOnly(const char16_t* path) {
  if (path == nullptr || path[0] == 0) return false;
  std::string name;
  struct stat info;
  return posix::MapPath(path, &name) && sys::Stat(name.c_str(), &info) == 0 &&
         IsReadOnlyMode(info.st_mode);
}

bool IsAbsolutePath(const char16_t* path) {
  return path != nullptr && path[0] == u'/';
}

bool IsPathSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

namespace backend {

uint32_t ErrorInvalidParameter() { return EINVAL; }
uint32_t ErrorInvalidHandle() { return EBADF; }
uint32_t ErrorInsufficientBuffer() { return ERANGE; }

uint32_t ExecutablePath(char16_t* out, uint32_t capacity) {
  out[0] = 0;
  std::string link(PATH_MAX, '\0');
  ssize_t length = sys::Readlink("/proc/self/exe", link.data(), link.size());
  if (length < 0) return 0;
  if (static_cast<size_t>(length) >= link.size()) return Fail(ENAMETOOLONG);
  std::u16string path;
  if (!posix::Utf8ToUtf16(link.data(), static_cast<size_t>(length), &path)) {
    return 0;
  }
  // A cut path would name another folder; refuse it whole.
  if (path.size() >= capacity) return Fail(ERANGE);
  path.copy(out, path.size());
  out[path.size()] = 0;
  return static_cast<uint32_t>(path.size());
}

}  // namespace backend

}  // namespace lobbystore::platform
