/*
 * Forwards each operation on an owned C runtime stream to the backend, and answers for an empty
 * object itself: transfers give 0, other operations give false, and Close gives true. Open makes
 * the owner, a move hands the stream on and leaves its source empty, and Close gives it up.
 */
#include "platform/stdio_file.h"

#include "platform/backend.h"

namespace lobbystore::platform {

StdioFile::~StdioFile() { Close(); }

StdioFile::StdioFile(StdioFile&& other) noexcept : stream_(other.stream_) {
  other.stream_ = nullptr;
}

StdioFile& StdioFile::operator=(StdioFile&& other) noexcept {
  // Without this test a self-move would close the very stream it should keep.
  if (this != &other) {
    Close();
    stream_ = other.stream_;
    other.stream_ = nullptr;
  }
  return *this;
}

StdioFile StdioFile::Open(const char16_t* path, StdioMode mode) {
  if (path == nullptr || path[0] == 0) return StdioFile();
  return StdioFile(backend::OpenStdioStream(path, mode));
}

uint32_t StdioFile::Read(void* buffer, uint32_t size) {
  // A result of 0 can thus also mean an empty request or a closed object, not only the end of the
  // data.
  if (stream_ == nullptr || size == 0) return 0;
  return backend::ReadStdioStream(stream_, buffer, size);
}

uint32_t StdioFile::Write(const void* data, uint32_t size) {
  if (stream_ == nullptr || size == 0) return 0;
  return backend::WriteStdioStream(stream_, data, size);
}

bool StdioFile::Flush() {
  return stream_ != nullptr && backend::FlushStdioStream(stream_);
}

bool StdioFile::Seek(int64_t offset, SeekOrigin origin) {
  return stream_ != nullptr &&
         backend::SeekStdioStream(stream_, offset, origin);
}

bool StdioFile::Tell(uint64_t* position) {
  return stream_ != nullptr && backend::TellStdioStream(stream_, position);
}

bool StdioFile::Close() {
  if (stream_ == nullptr) return true;
  StdioStream stream = stream_;
  // Cleared before the backend call, so that even after a failed close the destructor finds
  // nothing to close a second time.
  stream_ = nullptr;
  return backend::CloseStdioStream(stream);
}

bool StdioFile::NativeEnd(uint32_t* position) {
  if (stream_ == nullptr) return false;
  // Seeks the handle beneath, past the stream's own buffer, so bytes that Write left buffered need
  // a Flush to count.
  return backend::SeekFile(backend::StdioNativeHandle(stream_), 0,
                           SeekOrigin::kEnd, position);
}

bool StdioFile::Lock(uint32_t offset, uint32_t length) {
  if (stream_ == nullptr) return false;
  return backend::LockRange(backend::StdioNativeHandle(stream_), offset,
                            length);
}

bool StdioFile::Unlock(uint32_t offset, uint32_t length) {
  if (stream_ == nullptr) return false;
  return backend::UnlockRange(backend::StdioNativeHandle(stream_), offset,
                              length);
}

}  // namespace lobbystore::platform
