#include "platform/stdio_file.h"

#include <cstdio>

#include "platform/backend.h"

namespace lobbystore::platform {
namespace {

FILE* AsFile(StdioStream stream) { return static_cast<FILE*>(stream); }

uint32_t ReadStream(StdioStream stream, void* buffer, uint32_t size) {
  return static_cast<uint32_t>(std::fread(buffer, 1, size, AsFile(stream)));
}

uint32_t WriteStream(StdioStream stream, const void* data, uint32_t size) {
  return static_cast<uint32_t>(std::fwrite(data, 1, size, AsFile(stream)));
}

bool FlushStream(StdioStream stream) {
  return std::fflush(AsFile(stream)) == 0;
}

bool CloseStream(StdioStream stream) {
  return std::fclose(AsFile(stream)) == 0;
}

}  // namespace

const StdioCalls& DefaultStdioCalls() {
  static const StdioCalls calls = {backend::OpenStdioStream,
                                   ReadStream,
                                   WriteStream,
                                   FlushStream,
                                   backend::SeekStdioStream,
                                   backend::TellStdioStream,
                                   CloseStream,
                                   backend::StdioNativeHandle};
  return calls;
}

StdioCalls& StdioCallTable() {
  static StdioCalls table = DefaultStdioCalls();
  return table;
}

StdioFile::~StdioFile() { Close(); }

StdioFile::StdioFile(StdioFile&& other) noexcept : stream_(other.stream_) {
  other.stream_ = nullptr;
}

StdioFile& StdioFile::operator=(StdioFile&& other) noexcept {
  if (this != &other) {
    Close();
    stream_ = other.stream_;
    other.stream_ = nullptr;
  }
  return *this;
}

StdioFile StdioFile::Open(const char16_t* path, StdioMode mode) {
  if (path == nullptr || path[0] == 0) return StdioFile();
  return StdioFile(StdioCallTable().open(path, mode));
}

uint32_t StdioFile::Read(void* buffer, uint32_t size) {
  if (stream_ == nullptr || size == 0) return 0;
  return StdioCallTable().read(stream_, buffer, size);
}

uint32_t StdioFile::Write(const void* data, uint32_t size) {
  if (stream_ == nullptr || size == 0) return 0;
  return StdioCallTable().write(stream_, data, size);
}

bool StdioFile::Flush() {
  return stream_ != nullptr && StdioCallTable().flush(stream_);
}

bool StdioFile::Seek(int64_t offset, SeekOrigin origin) {
  return stream_ != nullptr && StdioCallTable().seek(stream_, offset, origin);
}

bool StdioFile::Tell(uint64_t* position) {
  return stream_ != nullptr && StdioCallTable().tell(stream_, position);
}

bool StdioFile::Close() {
  if (stream_ == nullptr) return true;
  StdioStream stream = stream_;
  stream_ = nullptr;
  return StdioCallTable().close(stream);
}

bool StdioFile::NativeEnd(uint32_t* position) {
  if (stream_ == nullptr) return false;
  return Calls().seek(StdioCallTable().native(stream_), 0, SeekOrigin::kEnd,
                      position);
}

bool StdioFile::Lock(uint32_t offset, uint32_t length) {
  if (stream_ == nullptr) return false;
  return Calls().lock(StdioCallTable().native(stream_), offset, length);
}

bool StdioFile::Unlock(uint32_t offset, uint32_t length) {
  if (stream_ == nullptr) return false;
  return Calls().unlock(StdioCallTable().native(stream_), offset, length);
}

}  // namespace lobbystore::platform
