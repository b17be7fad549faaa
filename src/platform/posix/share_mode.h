// Windows share modes between the handles of one file, across processes,
// for the handles the library opens: File handles (which never share
// writing) and C runtime streams (which share reading and writing).
// Internal to the POSIX backend.
#ifndef LOBBYSTORE_PLATFORM_POSIX_SHARE_MODE_H_
#define LOBBYSTORE_PLATFORM_POSIX_SHARE_MODE_H_

#include <sys/types.h>

namespace lobbystore::platform::posix {

// Share modes use byte-range locks from here on, far past any offset that a
// File or stream lock can name; the seam does not count them as the
// caller's byte-range locks.
inline constexpr off_t kShareMarksStart = off_t{1} << 62;

// What one handle asks of the file's other handles, in Windows terms.
struct HandleShare {
  bool sharesNothing;   // no other handle may exist (share mode none)
  bool writes;          // the handle has write access
  bool refusesWriters;  // no other handle may have write access
  bool reads;           // the handle has read access
};

// Takes the handle's place among the file's handles without waiting, or
// fails with a sharing violation when an open handle forbids it or it
// forbids an open handle. Closing the descriptor gives the place up, so a
// refused open only has to close it.
bool TakeShare(int fd, const HandleShare& share);

}  // namespace lobbystore::platform::posix

#endif  // LOBBYSTORE_PLATFORM_POSIX_SHARE_MODE_H_
