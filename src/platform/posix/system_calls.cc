// The POSIX table: each entry's own function, how the seam checks it, and
// the values the seam can put in place of the system's.
#include "platform/posix/system_calls.h"

#include <dlfcn.h>
#include <openssl/rand.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ascii.h"
#include "platform/posix/posix_path.h"
#include "platform/posix/share_mode.h"

namespace lobbystore::platform {
namespace {

using posix::sys::Call;
using syscalls::AfterShort;
using syscalls::CallFacts;
using syscalls::Decision;
using syscalls::FailsWith;
using syscalls::Group;
using syscalls::MakeEntry;
using syscalls::Plain;
using syscalls::Release;
using syscalls::StdioTransfer;
using syscalls::Verdict;
using namespace posix::sys;  // NOLINT(build/namespaces): the entry names

bool IsLockCommand(int command) {
  return command == F_OFD_SETLK || command == F_OFD_GETLK;
}

// open: an open that may create or empty the file changes the disk.
struct OpenShape : Plain<FailsWith::kAllOnes> {
  static CallFacts Facts(const char*, int flags, mode_t) {
    CallFacts facts;
    if ((flags & (O_CREAT | O_TRUNC)) != 0) facts.classes |= seam::kChangesDisk;
    if ((flags & O_ACCMODE) != O_RDONLY) {
      facts.classes |= seam::kOpensForWriting;
    }
    return facts;
  }
};

// openat: as open, below a folder handle.
struct OpenatShape : Plain<FailsWith::kAllOnes> {
  static CallFacts Facts(int, const char* name, int flags, mode_t mode) {
    return OpenShape::Facts(name, flags, mode);
  }
};

// fcntl: a byte-range lock or unlock, or a question about the descriptor (a
// share mode's mark counts among the questions).
struct FcntlShape : Plain<FailsWith::kAllOnes> {
  static CallFacts Facts(int, int command, uintptr_t argument) {
    CallFacts facts;
    if (command != F_OFD_SETLK) return facts;
    const auto* lock = reinterpret_cast<const struct flock*>(argument);
    if (lock->l_start >= posix::kShareMarksStart) return facts;
    facts.classes = seam::kLocksRange;
    facts.offset = static_cast<uint64_t>(lock->l_start);
    facts.length = static_cast<uint64_t>(lock->l_len);
    facts.unlock = lock->l_type == F_UNLCK;
    return facts;
  }
};

// read(2) and write(2): a byte count, or -1 with errno.
struct Transfer {
  template <typename B>
  static CallFacts Facts(int, B, size_t size) {
    return {0, static_cast<uint32_t>(size)};
  }
  template <typename B>
  static ssize_t Apply(const Decision& decision,
                       ssize_t (*next)(int, B, size_t), int fd, B buffer,
                       size_t size) {
    switch (decision.verdict) {
      case Verdict::kPass:
        return next(fd, buffer, size);
      case Verdict::kShorten:
        return next(fd, buffer, decision.kept);
      case Verdict::kEndOfData:
        return 0;
      case Verdict::kFail:
        break;
    }
    errno = static_cast<int>(decision.error);
    return -1;
  }
};

// pread(2): read(2) at an offset, which the seam shortens and fails alike.
struct PositionedRead {
  static CallFacts Facts(int fd, void* buffer, size_t size, off_t) {
    return Transfer::Facts(fd, buffer, size);
  }
  static ssize_t Apply(const Decision& decision, PreadFn next, int fd,
                       void* buffer, size_t size, off_t offset) {
    switch (decision.verdict) {
      case Verdict::kPass:
        return next(fd, buffer, size, offset);
      case Verdict::kShorten:
        return next(fd, buffer, decision.kept, offset);
      case Verdict::kEndOfData:
        return 0;
      case Verdict::kFail:
        break;
    }
    errno = static_cast<int>(decision.error);
    return -1;
  }
};

int SystemOpen(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
int SystemClose(int fd) { return ::close(fd); }
ssize_t SystemRead(int fd, void* buffer, size_t size) {
  return ::read(fd, buffer, size);
}
ssize_t SystemPread(int fd, void* buffer, size_t size, off_t offset) {
  return ::pread(fd, buffer, size, offset);
}
ssize_t SystemWrite(int fd, const void* data, size_t size) {
  return ::write(fd, data, size);
}
off_t SystemLseek(int fd, off_t offset, int whence) {
  return ::lseek(fd, offset, whence);
}
int SystemFstat(int fd, struct stat* info) { return ::fstat(fd, info); }
int SystemFtruncate(int fd, off_t size) { return ::ftruncate(fd, size); }
int SystemTruncate(const char* path, off_t size) {
  return ::truncate(path, size);
}
int SystemFsync(int fd) { return ::fsync(fd); }
// One entry for both forms: a lock command takes a struct flock, every
// other command an int.
int SystemFcntl(int fd, int command, uintptr_t argument) {
  if (IsLockCommand(command)) {
    return ::fcntl(fd, command, reinterpret_cast<struct flock*>(argument));
  }
  return ::fcntl(fd, command, static_cast<int>(argument));
}
int SystemFlock(int fd, int operation) { return ::flock(fd, operation); }
FILE* SystemFdopen(int fd, const char* mode) { return ::fdopen(fd, mode); }
size_t SystemFread(void* buffer, size_t size, size_t count, FILE* stream) {
  return ::fread(buffer, size, count, stream);
}
size_t SystemFwrite(const void* data, size_t size, size_t count, FILE* stream) {
  return ::fwrite(data, size, count, stream);
}
int SystemFflush(FILE* stream) { return ::fflush(stream); }
int SystemFseeko(FILE* stream, off_t offset, int whence) {
  return ::fseeko(stream, offset, whence);
}
off_t SystemFtello(FILE* stream) { return ::ftello(stream); }
int SystemFileno(FILE* stream) { return ::fileno(stream); }
int SystemFclose(FILE* stream) { return ::fclose(stream); }
int SystemStat(const char* path, struct stat* info) {
  return ::stat(path, info);
}
int SystemLstat(const char* path, struct stat* info) {
  return ::lstat(path, info);
}
int SystemUnlink(const char* path) { return ::unlink(path); }
int SystemRename(const char* from, const char* to) {
  return ::rename(from, to);
}
int SystemRenameat2(int fromFolder, const char* from, int toFolder,
                    const char* to, unsigned flags) {
  return ::renameat2(fromFolder, from, toFolder, to, flags);
}
int SystemLink(const char* from, const char* to) { return ::link(from, to); }
char* SystemRealpath(const char* path, char* out) {
  return ::realpath(path, out);
}
int SystemMkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }
int SystemRmdir(const char* path) { return ::rmdir(path); }
int SystemChmod(const char* path, mode_t mode) { return ::chmod(path, mode); }
int SystemFchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int SystemMkostemp(char* pattern, int flags) {
  return ::mkostemp(pattern, flags);
}
DIR* SystemOpendir(const char* path) { return ::opendir(path); }
struct dirent* SystemReaddir(DIR* folder) {
  return ::readdir(folder);
}
int SystemFstatat(int folder, const char* name, struct stat* info, int flags) {
  return ::fstatat(folder, name, info, flags);
}
int SystemClosedir(DIR* folder) { return ::closedir(folder); }
int SystemRandBytes(unsigned char* out, int size) {
  return ::RAND_bytes(out, size);
}
struct passwd* SystemGetpwuid(uid_t user) {
  return ::getpwuid(user);
}
time_t SystemTime(time_t* out) { return ::time(out); }
ssize_t SystemReadlink(const char* path, char* out, size_t size) {
  return ::readlink(path, out, size);
}
void* SystemDlopen(const char* name, int flags) {
  return ::dlopen(name, flags);
}
void* SystemDlsym(void* module, const char* name) {
  return ::dlsym(module, name);
}
int SystemDlclose(void* module) { return ::dlclose(module); }
int SystemOpenat(int folder, const char* name, int flags, mode_t mode) {
  return ::openat(folder, name, flags, mode);
}
int SystemUnlinkat(int folder, const char* name, int flags) {
  return ::unlinkat(folder, name, flags);
}
DIR* SystemFdopendir(int fd) { return ::fdopendir(fd); }

}  // namespace

syscalls::Entry syscalls::system_call_table[] = {
    MakeEntry<kOpen, OpenShape, OpenFn>(
        "open", Group::kFiles, seam::kOpensFile | seam::kReadsDisk, SystemOpen),
    MakeEntry<kClose, Release<FailsWith::kAllOnes>, CloseFn>(
        "close", Group::kFiles, seam::kClosesFile, SystemClose),
    MakeEntry<kRead, Transfer, ReadFn>("read", Group::kFiles,
                                       seam::kReadsData | seam::kReadsDisk,
                                       SystemRead, AfterShort::kRepeats),
    MakeEntry<kPread, PositionedRead, PreadFn>(
        "pread", Group::kFiles, seam::kReadsData | seam::kReadsDisk,
        SystemPread, AfterShort::kRepeats),
    MakeEntry<kWrite, Transfer, WriteFn>("write", Group::kFiles,
                                         seam::kWritesData | seam::kChangesDisk,
                                         SystemWrite, AfterShort::kRepeats),
    MakeEntry<kLseek, Plain<FailsWith::kAllOnes>, LseekFn>(
        "lseek", Group::kFiles, seam::kMovesPosition, SystemLseek),
    MakeEntry<kFstat, Plain<FailsWith::kAllOnes>, FstatFn>(
        "fstat", Group::kFiles, seam::kReadsDisk, SystemFstat),
    MakeEntry<kFtruncate, Plain<FailsWith::kAllOnes>, FtruncateFn>(
        "ftruncate", Group::kFiles, seam::kChangesDisk, SystemFtruncate),
    MakeEntry<kTruncate, Plain<FailsWith::kAllOnes>, TruncateFn>(
        "truncate", Group::kFiles, seam::kChangesDisk, SystemTruncate),
    MakeEntry<kFsync, Plain<FailsWith::kAllOnes>, FsyncFn>(
        "fsync", Group::kFiles, seam::kChangesDisk, SystemFsync),
    MakeEntry<kFcntl, FcntlShape, FcntlFn>("fcntl", Group::kFiles, 0,
                                           SystemFcntl),
    MakeEntry<kFlock, Plain<FailsWith::kAllOnes>, FlockFn>(
        "flock", Group::kFiles, 0, SystemFlock),
    MakeEntry<kFdopen, Plain<FailsWith::kZero>, FdopenFn>(
        "fdopen", Group::kStreams, seam::kOpensFile, SystemFdopen),
    MakeEntry<kFread, StdioTransfer, FreadFn>(
        "fread", Group::kStreams, seam::kReadsData | seam::kReadsDisk,
        SystemFread),
    MakeEntry<kFwrite, StdioTransfer, FwriteFn>(
        "fwrite", Group::kStreams, seam::kWritesData | seam::kChangesDisk,
        SystemFwrite),
    MakeEntry<kFflush, Plain<FailsWith::kAllOnes>, FflushFn>(
        "fflush", Group::kStreams, seam::kChangesDisk, SystemFflush),
    MakeEntry<kFseeko, Plain<FailsWith::kAllOnes>, FseekoFn>(
        "fseeko", Group::kStreams, seam::kMovesPosition, SystemFseeko),
    MakeEntry<kFtello, Plain<FailsWith::kAllOnes>, FtelloFn>(
        "ftello", Group::kStreams, 0, SystemFtello),
    MakeEntry<kFileno, Plain<FailsWith::kAllOnes>, FilenoFn>(
        "fileno", Group::kStreams, 0, SystemFileno),
    MakeEntry<kFclose, Release<FailsWith::kAllOnes>, FcloseFn>(
        "fclose", Group::kStreams, seam::kClosesFile | seam::kChangesDisk,
        SystemFclose),
    MakeEntry<kStat, Plain<FailsWith::kAllOnes>, StatFn>(
        "stat", Group::kPaths, seam::kReadsDisk, SystemStat),
    MakeEntry<kLstat, Plain<FailsWith::kAllOnes>, LstatFn>(
        "lstat", Group::kPaths, seam::kReadsDisk, SystemLstat),
    MakeEntry<kUnlink, Plain<FailsWith::kAllOnes>, UnlinkFn>(
        "unlink", Group::kPaths, seam::kChangesDisk | seam::kDeletesFile,
        SystemUnlink),
    MakeEntry<kRename, Plain<FailsWith::kAllOnes>, RenameFn>(
        "rename", Group::kPaths, seam::kChangesDisk | seam::kMovesFile,
        SystemRename),
    MakeEntry<kRenameat2, Plain<FailsWith::kAllOnes>, Renameat2Fn>(
        "renameat2", Group::kPaths, seam::kChangesDisk | seam::kMovesFile,
        SystemRenameat2),
    MakeEntry<kLink, Plain<FailsWith::kAllOnes>, LinkFn>(
        "link", Group::kPaths, seam::kChangesDisk, SystemLink),
    MakeEntry<kRealpath, Plain<FailsWith::kZero>, RealpathFn>(
        "realpath", Group::kPaths, seam::kReadsDisk, SystemRealpath),
    MakeEntry<kMkdir, Plain<FailsWith::kAllOnes>, MkdirFn>(
        "mkdir", Group::kPaths, seam::kChangesDisk, SystemMkdir),
    MakeEntry<kRmdir, Plain<FailsWith::kAllOnes>, RmdirFn>(
        "rmdir", Group::kPaths, seam::kChangesDisk, SystemRmdir),
    MakeEntry<kChmod, Plain<FailsWith::kAllOnes>, ChmodFn>(
        "chmod", Group::kPaths, seam::kChangesDisk, SystemChmod),
    MakeEntry<kFchmod, Plain<FailsWith::kAllOnes>, FchmodFn>(
        "fchmod", Group::kPaths, seam::kChangesDisk, SystemFchmod),
    MakeEntry<kMkostemp, Plain<FailsWith::kAllOnes>, MkostempFn>(
        "mkostemp", Group::kPaths,
        seam::kChangesDisk | seam::kOpensFile | seam::kOpensForWriting,
        SystemMkostemp),
    MakeEntry<kOpendir, Plain<FailsWith::kZero>, OpendirFn>(
        "opendir", Group::kFolderSearch, seam::kReadsDisk, SystemOpendir),
    MakeEntry<kReaddir, Plain<FailsWith::kZero>, ReaddirFn>(
        "readdir", Group::kFolderSearch, seam::kReadsDisk, SystemReaddir),
    MakeEntry<kFstatat, Plain<FailsWith::kAllOnes>, FstatatFn>(
        "fstatat", Group::kFolderSearch, seam::kReadsDisk, SystemFstatat),
    MakeEntry<kClosedir, Release<FailsWith::kAllOnes>, ClosedirFn>(
        "closedir", Group::kFolderSearch, seam::kClosesFile, SystemClosedir),
    MakeEntry<kRandBytes, Plain<FailsWith::kZero>, RandBytesFn>(
        "RAND_bytes", Group::kProtection, 0, SystemRandBytes),
    MakeEntry<kGetpwuid, Plain<FailsWith::kZero>, GetpwuidFn>(
        "getpwuid", Group::kProtection, 0, SystemGetpwuid),
    MakeEntry<kTime, Plain<FailsWith::kAllOnes>, TimeFn>("time", Group::kClock,
                                                         0, SystemTime),
    MakeEntry<kReadlink, Plain<FailsWith::kAllOnes>, ReadlinkFn>(
        "readlink", Group::kExecutablePath, seam::kReadsDisk, SystemReadlink),
    MakeEntry<kDlopen, Plain<FailsWith::kZero>, DlopenFn>(
        "dlopen", Group::kModules, 0, SystemDlopen),
    MakeEntry<kDlsym, Plain<FailsWith::kZero>, DlsymFn>(
        "dlsym", Group::kModules, 0, SystemDlsym),
    MakeEntry<kDlclose, Release<FailsWith::kAllOnes>, DlcloseFn>(
        "dlclose", Group::kModules, 0, SystemDlclose),
    MakeEntry<kOpenat, OpenatShape, OpenatFn>(
        "openat", Group::kFiles, seam::kOpensFile | seam::kReadsDisk,
        SystemOpenat),
    MakeEntry<kUnlinkat, Plain<FailsWith::kAllOnes>, UnlinkatFn>(
        "unlinkat", Group::kPaths, seam::kChangesDisk | seam::kDeletesFile,
        SystemUnlinkat),
    MakeEntry<kFdopendir, Plain<FailsWith::kZero>, FdopendirFn>(
        "fdopendir", Group::kFolderSearch, seam::kReadsDisk, SystemFdopendir),
};
const size_t syscalls::kSystemCallCount = posix::sys::kCallCount;

void syscalls::EndProcessNow(int exitCode) { _exit(exitCode); }

// Values in place of the system's, for the seam.
namespace {

uint64_t frozenSeconds = 0;
time_t FrozenTime(time_t* out) {
  const auto now = static_cast<time_t>(frozenSeconds);
  if (out != nullptr) *out = now;
  return now;
}

uint64_t reportedSize = 0;
int FstatReportingSize(int fd, struct stat* info) {
  const int result = ::fstat(fd, info);
  if (result == 0 && S_ISREG(info->st_mode)) {
    info->st_size = static_cast<off_t>(reportedSize);
  }
  return result;
}

std::string hiddenModule;  // "libx.so"
void* DlopenHiding(const char* name, int flags) {
  if (name != nullptr) {
    const char* slash = std::strrchr(name, '/');
    if (ascii::EqualFolded(slash == nullptr ? name : slash + 1,
                           hiddenModule.c_str())) {
      return nullptr;
    }
  }
  return ::dlopen(name, flags);
}

template <typename Fn>
void Replace(const char* name, Fn fn) {
  seam::SetSystemCall(name, reinterpret_cast<seam::AnyCall>(fn));
}

}  // namespace

void seam::FreezeClock(uint64_t unixSeconds) {
  frozenSeconds = unixSeconds;
  Replace("time", &FrozenTime);
}

void seam::ReportFileSize(uint64_t size) {
  reportedSize = size;
  Replace("fstat", &FstatReportingSize);
}

void seam::HideLoadedModule(const char16_t* moduleName) {
  std::string name;
  if (!posix::Utf16ToUtf8(moduleName, &name)) return;
  if (name.size() > 4 &&
      ascii::EqualFolded(name.c_str() + name.size() - 4, ".dll")) {
    name.resize(name.size() - 4);
  }
  hiddenModule = "lib" + name + ".so";
  Replace("dlopen", &DlopenHiding);
}

}  // namespace lobbystore::platform
