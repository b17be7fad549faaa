#include "platform/stdio_file.h"

#include "platform/backend.h"

namespace lobbystore::platform {

namespace {

FILE* AsFile(StdioStream stream) { return static_cast<FILE*>(stream); }

int Whence(SeekOrigin origin) {
  return origin == SeekOrigin::kBegin ? SEEK_SET
         : origin == SeekOrigin::kEnd ? SEEK_END
                                      : SEEK_CUR;
}

}  // namespace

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
  if (stream_ == nullptr || size == 0) return 0;
  return static_cast<uint32_t>(
      backend::Stdio().read(buffer, 1, size, AsFile(stream_)));
}

uint32_t StdioFile::Write(const void* data, uint32_t size) {
  if (stream_ == nullptr || size == 0) return 0;
  return static_cast<uint32_t>(
      backend::Stdio().write(data, 1, size, AsFile(stream_)));
}

bool StdioFile::Flush() {
  return stream_ != nullptr && backend::Stdio().flush(AsFile(stream_)) == 0;
}

bool StdioFile::Seek(int64_t offset, SeekOrigin origin) {
  return stream_ != nullptr &&
         backend::Stdio().seek(AsFile(stream_), offset, Whence(origin)) == 0;
}

bool StdioFile::Tell(uint64_t* position) {
  if (stream_ == nullptr) return false;
  const int64_t at = backend::Stdio().tell(AsFile(stream_));
  if (at < 0) return false;
  *position = static_cast<uint64_t>(at);
  return true;
}

bool StdioFile::Close() {
  if (stream_ == nullptr) return true;
  StdioStream stream = stream_;
  stream_ = nullptr;
  return backend::Stdio().close(AsFile(stream)) == 0;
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
