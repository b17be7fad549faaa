// How the seam checks each call of the POSIX table, the end of the process
// for CrashAtChange, and the values the seam can put in place of the
// system's.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/ascii.h"
#include "platform/posix/posix_path.h"
#include "platform/posix/share_mode.h"
#include "platform/posix/system_calls.h"
#include "platform/testing/checked_call.h"

namespace lobbystore::platform {
namespace {

namespace sys = posix::sys;
using syscalls::AfterShort;
using syscalls::CallFacts;
using syscalls::Decision;
using syscalls::FailsAllOnes;
using syscalls::FailsWith;
using syscalls::FailsZero;
using syscalls::Plain;
using syscalls::ReleaseFailsAllOnes;
using syscalls::StdioTransfer;
using syscalls::Verdict;
using namespace seam;  // NOLINT(build/namespaces): the classes of the rows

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
  static constexpr AfterShort kAfterShort = AfterShort::kRepeats;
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
  static constexpr AfterShort kAfterShort = AfterShort::kRepeats;
  static CallFacts Facts(int fd, void* buffer, size_t size, off_t) {
    return Transfer::Facts(fd, buffer, size);
  }
  static ssize_t Apply(const Decision& decision, sys::PreadFn next, int fd,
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

const syscalls::CheckedCall kCheckedCalls[] = {
    LOBBYSTORE_POSIX_SYSTEM_CALLS(LOBBYSTORE_CHECKED_CALL)};
static_assert(std::size(kCheckedCalls) == sys::kCallCount,
              "one checked call per entry, in the order of the calls");

}  // namespace

std::span<const syscalls::CheckedCall> syscalls::CheckedCalls() {
  return kCheckedCalls;
}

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
