// An open file whose failed calls write the shared lines of
// frame/file_log.h, for the subsystems that read and write their own
// formats field by field.
#ifndef LOBBYSTORE_FRAME_LOGGED_FILE_H_
#define LOBBYSTORE_FRAME_LOGGED_FILE_H_

#include <cstdint>

#include "frame/log_switch.h"
#include "platform/platform.h"

namespace lobbystore {

// Borrows the file: whoever opened it keeps it. Each call is one system
// call on it; only a failed call writes a line, at the failure level.
class LoggedFile {
 public:
  LoggedFile(const LogSwitch& log, platform::File& file)
      : log_(log), file_(file) {}
  LoggedFile(const LoggedFile&) = delete;
  LoggedFile& operator=(const LoggedFile&) = delete;

  platform::File& file() { return file_; }
  const LogSwitch& log() const { return log_; }
  bool IsOpen() const { return file_.IsOpen(); }
  uint32_t handle() const { return file_.NativeValue(); }

  // One read at the position or at offset; got is what came. False when
  // the call failed: a short read is the caller's to judge.
  bool Read(void* buffer, uint32_t size, uint32_t* got);
  bool ReadAt(uint64_t offset, void* buffer, uint32_t size, uint32_t* got);
  // One read that must bring size bytes: a short read is the end of a
  // truncated file, a failure that logs nothing.
  bool ReadExactly(void* buffer, uint32_t size);
  // One write; fewer bytes than asked is a full disk as much as a failed
  // call is.
  bool Write(const void* data, uint32_t size);
  // Moves the position by distance from where it is, or reads it.
  bool Step(int32_t distance);
  bool Position(uint32_t* position);
  // Writes what the system holds of the file through to the disk.
  bool Flush();
  // Closes the file; one that is not open is left so.
  bool Close();

  // Logs text with the handle and the last error, or the error given.
  void LogFailure(const char16_t* text) const;
  void LogFailure(const char16_t* text, uint32_t error) const;

 private:
  const LogSwitch& log_;
  platform::File& file_;
};

}  // namespace lobbystore

#endif  // LOBBYSTORE_FRAME_LOGGED_FILE_H_
