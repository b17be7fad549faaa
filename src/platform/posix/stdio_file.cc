// Streams over the platform's own open: the path takes the case-insensitive
// mapping, and the file is opened with read sharing, which on this backend
// lets every other sharing opener in and keeps an exclusive holder out, as
// the C runtime's open does on Windows.
#include "platform/stdio_file.h"

#include <cstdio>

namespace lobbystore::platform {
namespace {

FILE* AsFile(StdioStream stream) { return static_cast<FILE*>(stream); }

StdioStream OpenStream(const char16_t* path, StdioMode mode) {
  const bool reading = mode == StdioMode::kReadBinary;
  const NativeHandle handle =
      Calls().open(path, reading ? Access::kRead : Access::kWrite, Share::kRead,
                   reading ? Disposition::kOpenExisting
                           : Disposition::kCreateAlways);
  if (handle == kInvalidHandle) return nullptr;
  FILE* file = fdopen(static_cast<int>(handle), reading ? "rb" : "wb");
  if (file == nullptr) Calls().close(handle);
  return file;
}

uint32_t ReadStream(StdioStream stream, void* buffer, uint32_t size) {
  return static_cast<uint32_t>(std::fread(buffer, 1, size, AsFile(stream)));
}

uint32_t WriteStream(StdioStream stream, const void* data, uint32_t size) {
  return static_cast<uint32_t>(std::fwrite(data, 1, size, AsFile(stream)));
}

bool FlushStream(StdioStream stream) {
  return std::fflush(AsFile(stream)) == 0;
}

bool SeekStream(StdioStream stream, int64_t offset, SeekOrigin origin) {
  const int whence = origin == SeekOrigin::kBegin   ? SEEK_SET
                     : origin == SeekOrigin::kEnd   ? SEEK_END
                                                    : SEEK_CUR;
  return fseeko(AsFile(stream), static_cast<off_t>(offset), whence) == 0;
}

bool TellStream(StdioStream stream, uint64_t* position) {
  const off_t at = ftello(AsFile(stream));
  if (at < 0) return false;
  *position = static_cast<uint64_t>(at);
  return true;
}

bool CloseStream(StdioStream stream) { return std::fclose(AsFile(stream)) == 0; }

NativeHandle NativeOf(StdioStream stream) {
  const int descriptor = fileno(AsFile(stream));
  return descriptor < 0 ? kInvalidHandle : static_cast<NativeHandle>(descriptor);
}

}  // namespace

const StdioCalls& DefaultStdioCalls() {
  static const StdioCalls calls = {OpenStream,  ReadStream, WriteStream,
                                   FlushStream, SeekStream, TellStream,
                                   CloseStream, NativeOf};
  return calls;
}

}  // namespace lobbystore::platform
