// C runtime streams on POSIX, opened as the Windows C runtime opens them:
// the file is shared for reading and writing with other openers, so a
// stream keeps out only the handles that share nothing, and a "wb" stream
// the File handles that share reading too (share_mode.h). Such handles keep
// it out as well. The path takes the backend's case-insensitive mapping.
#include "platform/stdio_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/backend.h"
#include "platform/posix/posix_path.h"
#include "platform/posix/share_mode.h"
#include "platform/posix/system_calls.h"

namespace lobbystore::platform {

namespace sys = posix::sys;

namespace {

FILE* AsFile(StdioStream stream) { return static_cast<FILE*>(stream); }

StdioStream Refuse(int fd, int code) {
  if (fd >= 0) sys::Close(fd);
  errno = code;
  return nullptr;
}

}  // namespace

StdioStream backend::OpenStdioStream(const char16_t* path, StdioMode mode) {
  std::string name;
  if (!posix::MapPath(path, &name)) return nullptr;
  const bool reading = mode == StdioMode::kReadBinary;
  // Never O_TRUNC here: a file that another handle holds must come out of a
  // refused open untouched, so it is emptied once the lock is ours.
  // O_NONBLOCK keeps the open of a FIFO from hanging; it can stay, since
  // only a regular file is kept, and its reads and writes never block.
  const int flags = (reading ? O_RDONLY : O_WRONLY | O_CREAT) | O_CLOEXEC |
                    O_NOCTTY | O_NONBLOCK;
  const int fd = sys::Open(name.c_str(), flags, 0666);
  if (fd < 0) return Refuse(-1, errno == EISDIR ? EACCES : errno);
  struct stat info;
  if (sys::Fstat(fd, &info) != 0) return Refuse(fd, errno);
  // Windows opens no folder or pipe as a stream, and writes no file that is
  // read-only (the owner write bit, which root would otherwise pass).
  if (!S_ISREG(info.st_mode)) return Refuse(fd, EACCES);
  if (!reading && (info.st_mode & S_IWUSR) == 0) return Refuse(fd, EACCES);
  if (!posix::TakeShare(fd, {false, !reading, false, reading})) {
    return Refuse(fd, errno);
  }
  if (!reading && info.st_size != 0 && sys::Ftruncate(fd, 0) != 0) {
    return Refuse(fd, errno);
  }
  FILE* file = sys::Fdopen(fd, reading ? "rb" : "wb");
  if (file == nullptr) return Refuse(fd, errno);
  return file;
}

const backend::StdioCalls& backend::Stdio() {
  static constexpr StdioCalls calls{
      sys::Fread,
      sys::Fwrite,
      sys::Fflush,
      [](FILE* stream, int64_t offset, int whence) {
        return sys::Fseeko(stream, static_cast<off_t>(offset), whence);
      },
      [](FILE* stream) { return static_cast<int64_t>(sys::Ftello(stream)); },
      sys::Fclose};
  return calls;
}

NativeHandle backend::StdioNativeHandle(StdioStream stream) {
  const int descriptor = sys::Fileno(AsFile(stream));
  return descriptor < 0 ? kInvalidHandle
                        : static_cast<NativeHandle>(descriptor);
}

}  // namespace lobbystore::platform
