// The one way a file that is rewritten whole gets its new contents: they go
// to a file beside it, under a name unique to this writer, which is flushed
// and then moved over the old one, and the folder is flushed after the move.
// A crash, a full disk or an I/O error at any point leaves the old file or
// the new one, never a mix and never nothing. A target that another process
// holds makes the move, and so the save, fail.
#ifndef LOBBYSTORE_FRAME_WHOLE_FILE_H_
#define LOBBYSTORE_FRAME_WHOLE_FILE_H_

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace lobbystore {

class WholeFileReplacement {
 public:
  // Creates the side file beside target (a full path), or beside the file
  // it leads to when target is a link, which then stays a link; IsOpen()
  // tells whether that worked. The new file keeps the replaced one's mode. A
  // target that could not be opened for writing now (another process holds it,
  // it is read-only, a folder stands there) could not be replaced either, so it
  // fails the start as it would have failed a rewrite in place, with the same
  // last error.
  explicit WholeFileReplacement(const char16_t* target);
  // Removes the side file unless Commit put it in place.
  ~WholeFileReplacement();
  WholeFileReplacement(const WholeFileReplacement&) = delete;
  WholeFileReplacement& operator=(const WholeFileReplacement&) = delete;

  bool IsOpen() const { return file_.IsOpen(); }
  // The side file, for callers that write it in steps of their own.
  platform::File& file() { return file_; }
  // Writes all of data, or fails: fewer bytes than asked is a failure.
  bool Write(const void* data, uint32_t size);
  // Flushes and closes the side file (unless the caller has already done
  // both), moves it over the target and flushes the folder. False when any step
  // up to the move fails; the target is then as it was. Once moved, the new
  // file is what readers see, so a folder flush that fails after it cannot make
  // the save a failure.
  bool Commit();

 private:
  std::u16string target_;
  std::u16string side_;
  platform::File file_;
  bool moved_ = false;
};

// Replaces the file at target (a full path) with size bytes of data, as
// WholeFileReplacement does.
bool ReplaceWholeFile(const char16_t* target, const void* data, uint32_t size);

}  // namespace lobbystore

#endif  // LOBBYSTORE_FRAME_WHOLE_FILE_H_
