// A C runtime stream over a file, for the records that are written and read
// through one. Like the C runtime's own open, it shares the file with other
// openers, but an opener that holds the file without sharing keeps it out.
// On Windows the path goes to the wide-character open unchanged, so a folder
// named outside the ANSI code page still works; on POSIX it takes the
// platform's path mapping.
#ifndef LOBBYSTORE_PLATFORM_STDIO_FILE_H_
#define LOBBYSTORE_PLATFORM_STDIO_FILE_H_

#include <cstdint>

#include "platform/platform.h"

namespace lobbystore::platform {

enum class StdioMode {
  kReadBinary,   // "rb": an existing file, for reading
  kWriteBinary,  // "wb": created if missing, emptied if present
};

// A FILE* of the C runtime.
using StdioStream = void*;

// Move-only owner of one stream; the destructor closes it.
class StdioFile {
 public:
  StdioFile() = default;
  ~StdioFile();
  StdioFile(StdioFile&& other) noexcept;
  StdioFile& operator=(StdioFile&& other) noexcept;
  StdioFile(const StdioFile&) = delete;
  StdioFile& operator=(const StdioFile&) = delete;

  static StdioFile Open(const char16_t* path, StdioMode mode);

  bool IsOpen() const { return stream_ != nullptr; }
  uint32_t Read(void* buffer, uint32_t size);
  uint32_t Write(const void* data, uint32_t size);
  bool Flush();
  bool Seek(int64_t offset, SeekOrigin origin);
  bool Tell(uint64_t* position);
  // False when the close (and with it the last flush) failed. The stream is
  // given up either way.
  bool Close();

  // Byte-range locks and the end position through the handle beneath the
  // stream, as the writers of these records place their locks.
  bool NativeEnd(uint32_t* position);
  bool Lock(uint32_t offset, uint32_t length);
  bool Unlock(uint32_t offset, uint32_t length);

 private:
  explicit StdioFile(StdioStream stream) : stream_(stream) {}

  StdioStream stream_ = nullptr;
};

}  // namespace lobbystore::platform

#endif  // LOBBYSTORE_PLATFORM_STDIO_FILE_H_
