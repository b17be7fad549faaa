// Share modes from two kinds of lock, both bound to the open file
// description, so that they hold between handles of one process as between
// processes, and go when the descriptor closes:
//  - a whole-file flock: exclusive for a handle that shares nothing, shared
//    for every other one. Deleting or moving a file asks for the exclusive
//    lock to learn that no handle has it open.
//  - marks: byte-range locks far beyond any offset a file lock uses, one
//    region for the handles that write and one for the handles that refuse
//    writers. A handle marks its regions first and then looks for another
//    handle's mark in the opposite region. Of two handles that open at the
//    same moment, at least one sees the other, so both may be refused but
//    never both let in.
// A descriptor can only take read locks when it reads and write locks when
// it writes. A reading one marks the region's first byte with a read lock,
// which any number share; a write-only one takes a write lock on a byte of
// its own among the slots after it.
#include "platform/posix/share_mode.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/system_calls.h"

namespace lobbystore::platform::posix {
namespace {

constexpr off_t kWriterMarks = kShareMarksStart;
constexpr off_t kRefuserMarks = kWriterMarks + (off_t{1} << 20);
// Write-only handles that can mark one region at once.
constexpr off_t kSlots = 4096;

bool Refuse(int code) {
  errno = code;
  return false;
}

struct flock Range(short type, off_t start, off_t length) {
  struct flock range;
  std::memset(&range, 0, sizeof(range));
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = start;
  range.l_len = length;
  return range;
}

bool Mark(int fd, bool readable, off_t region) {
  if (readable) {
    struct flock lock = Range(F_RDLCK, region, 1);
    return sys::FcntlLock(fd, F_OFD_SETLK, &lock) == 0;
  }
  for (off_t slot = 1; slot <= kSlots; ++slot) {
    struct flock lock = Range(F_WRLCK, region + slot, 1);
    if (sys::FcntlLock(fd, F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EAGAIN && errno != EACCES) return false;
  }
  return Refuse(static_cast<int>(ErrorSharingViolation()));
}

// Whether a handle other than this one has marked the region.
bool OtherMarked(int fd, off_t region, bool* marked) {
  struct flock probe = Range(F_WRLCK, region, kSlots + 1);
  if (sys::FcntlLock(fd, F_OFD_GETLK, &probe) != 0) return false;
  *marked = probe.l_type != F_UNLCK;
  return true;
}

bool TakeWholeFileLock(int fd, bool exclusive) {
  if (sys::Flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
    return true;
  }
  return Refuse(errno == EWOULDBLOCK ? static_cast<int>(ErrorSharingViolation())
                                     : errno);
}

}  // namespace

bool TakeShare(int fd, const HandleShare& share) {
  if (!TakeWholeFileLock(fd, share.sharesNothing)) return false;
  // The exclusive lock already keeps every other handle out.
  if (share.sharesNothing || (!share.writes && !share.refusesWriters)) {
    return true;
  }
  if ((share.writes && !Mark(fd, share.reads, kWriterMarks)) ||
      (share.refusesWriters && !Mark(fd, share.reads, kRefuserMarks))) {
    return false;
  }
  bool refused = false;
  if ((share.writes && !OtherMarked(fd, kRefuserMarks, &refused)) ||
      (!refused && share.refusesWriters &&
       !OtherMarked(fd, kWriterMarks, &refused))) {
    return false;
  }
  return !refused || Refuse(static_cast<int>(ErrorSharingViolation()));
}

}  // namespace lobbystore::platform::posix
