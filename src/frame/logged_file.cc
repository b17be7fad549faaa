#include "frame/logged_file.h"

#include "frame/file_log.h"

namespace lobbystore {

bool LoggedFile::Read(void* buffer, uint32_t size, uint32_t* got) {
  *got = 0;
  if (file_.Read(buffer, size, got)) return true;
  LogFailure(file_log::kReadFailed);
  return false;
}

bool LoggedFile::ReadAt(uint64_t offset, void* buffer, uint32_t size,
                        uint32_t* got) {
  *got = 0;
  if (file_.ReadAt(offset, buffer, size, got)) return true;
  LogFailure(file_log::kReadFailed);
  return false;
}

bool LoggedFile::ReadExactly(void* buffer, uint32_t size) {
  uint32_t got = 0;
  return Read(buffer, size, &got) && got == size;
}

bool LoggedFile::Write(const void* data, uint32_t size) {
  uint32_t written = 0;
  if (file_.Write(data, size, &written) && written == size) return true;
  LogFailure(file_log::kWriteFailed);
  return false;
}

bool LoggedFile::Step(int32_t distance) {
  uint32_t position = 0;
  if (file_.Seek(distance, platform::SeekOrigin::kCurrent, &position)) {
    return true;
  }
  LogFailure(file_log::kSeekFailed);
  return false;
}

bool LoggedFile::Position(uint32_t* position) {
  if (file_.Seek(0, platform::SeekOrigin::kCurrent, position)) return true;
  LogFailure(file_log::kSeekFailed);
  return false;
}

bool LoggedFile::Flush() {
  if (file_.Flush()) return true;
  LogFailure(file_log::kWriteFailed);
  return false;
}

bool LoggedFile::Close() {
  if (!file_.IsOpen()) return true;
  // The handle is gone once the close has run, failed or not.
  const uint32_t closing = handle();
  if (file_.Close()) return true;
  LogError(log_, file_log::kCloseFailed, closing, platform::LastError());
  return false;
}

void LoggedFile::LogFailure(const char16_t* text) const {
  LogFailure(text, platform::LastError());
}

void LoggedFile::LogFailure(const char16_t* text, uint32_t error) const {
  LogError(log_, text, handle(), error);
}

}  // namespace lobbystore
