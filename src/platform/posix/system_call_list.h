// Every system call of the POSIX backend, one row each:
//
//   X(Name, "name", result, (parameters), (arguments), the system's own,
//     group, classes, shape)
//
// system_calls.h makes of a row the index sys::kName, the type sys::NameFn
// and the wrapper sys::Name; system_calls.cc the function that calls the
// system and the table's entry; the testing library the checking wrapper
// from the last three columns (the seam's group, the classes of every such
// call, and the shape that says how it fails and is shortened). A new call
// is one row here, in the order of the table.
#ifndef LOBBYSTORE_PLATFORM_POSIX_SYSTEM_CALL_LIST_H_
#define LOBBYSTORE_PLATFORM_POSIX_SYSTEM_CALL_LIST_H_

// clang-format off
#define LOBBYSTORE_POSIX_SYSTEM_CALLS(X)                                       \
  X(Open, "open", int, (const char* path, int flags, mode_t mode),             \
    (path, flags, mode), ::open, Files, kOpensFile | kReadsDisk, OpenShape)    \
  X(Close, "close", int, (int fd), (fd), ::close, Files, kClosesFile,          \
    ReleaseFailsAllOnes)                                                       \
  X(Read, "read", ssize_t, (int fd, void* buffer, size_t size),                \
    (fd, buffer, size), ::read, Files, kReadsData | kReadsDisk, Transfer)      \
  X(Pread, "pread", ssize_t,                                                   \
    (int fd, void* buffer, size_t size, off_t offset),                         \
    (fd, buffer, size, offset), ::pread, Files, kReadsData | kReadsDisk,       \
    PositionedRead)                                                            \
  X(Write, "write", ssize_t, (int fd, const void* data, size_t size),          \
    (fd, data, size), ::write, Files, kWritesData | kChangesDisk, Transfer)    \
  X(Lseek, "lseek", off_t, (int fd, off_t offset, int whence),                 \
    (fd, offset, whence), ::lseek, Files, kMovesPosition, FailsAllOnes)        \
  X(Fstat, "fstat", int, (int fd, struct stat* info), (fd, info), ::fstat,     \
    Files, kReadsDisk, FailsAllOnes)                                           \
  X(Ftruncate, "ftruncate", int, (int fd, off_t size), (fd, size),             \
    ::ftruncate, Files, kChangesDisk, FailsAllOnes)                            \
  X(Truncate, "truncate", int, (const char* path, off_t size), (path, size),   \
    ::truncate, Files, kChangesDisk, FailsAllOnes)                             \
  X(Fsync, "fsync", int, (int fd), (fd), ::fsync, Files, kChangesDisk,         \
    FailsAllOnes)                                                              \
  X(Fcntl, "fcntl", int, (int fd, int command, uintptr_t argument),            \
    (fd, command, argument), FcntlEitherForm, Files, 0, FcntlShape)            \
  X(Flock, "flock", int, (int fd, int operation), (fd, operation), ::flock,    \
    Files, 0, FailsAllOnes)                                                    \
  X(Fdopen, "fdopen", FILE*, (int fd, const char* mode), (fd, mode), ::fdopen, \
    Streams, kOpensFile, FailsZero)                                            \
  X(Fread, "fread", size_t,                                                    \
    (void* buffer, size_t size, size_t count, FILE* stream),                   \
    (buffer, size, count, stream), ::fread, Streams,                           \
    kReadsData | kReadsDisk, StdioTransfer)                                    \
  X(Fwrite, "fwrite", size_t,                                                  \
    (const void* data, size_t size, size_t count, FILE* stream),               \
    (data, size, count, stream), ::fwrite, Streams,                            \
    kWritesData | kChangesDisk, StdioTransfer)                                 \
  X(Fflush, "fflush", int, (FILE* stream), (stream), ::fflush, Streams,        \
    kChangesDisk, FailsAllOnes)                                                \
  X(Fseeko, "fseeko", int, (FILE* stream, off_t offset, int whence),           \
    (stream, offset, whence), ::fseeko, Streams, kMovesPosition, FailsAllOnes) \
  X(Ftello, "ftello", off_t, (FILE* stream), (stream), ::ftello, Streams, 0,   \
    FailsAllOnes)                                                              \
  X(Fileno, "fileno", int, (FILE* stream), (stream), ::fileno, Streams, 0,     \
    FailsAllOnes)                                                              \
  X(Fclose, "fclose", int, (FILE* stream), (stream), ::fclose, Streams,        \
    kClosesFile | kChangesDisk, ReleaseFailsAllOnes)                           \
  X(Stat, "stat", int, (const char* path, struct stat* info), (path, info),    \
    ::stat, Paths, kReadsDisk, FailsAllOnes)                                   \
  X(Lstat, "lstat", int, (const char* path, struct stat* info), (path, info),  \
    ::lstat, Paths, kReadsDisk, FailsAllOnes)                                  \
  X(Unlink, "unlink", int, (const char* path), (path), ::unlink, Paths,        \
    kChangesDisk | kDeletesFile, FailsAllOnes)                                 \
  X(Rename, "rename", int, (const char* from, const char* to), (from, to),     \
    ::rename, Paths, kChangesDisk | kMovesFile, FailsAllOnes)                  \
  X(Renameat2, "renameat2", int,                                               \
    (int fromFolder, const char* from, int toFolder, const char* to,           \
     unsigned flags),                                                          \
    (fromFolder, from, toFolder, to, flags), ::renameat2, Paths,               \
    kChangesDisk | kMovesFile, FailsAllOnes)                                   \
  X(Link, "link", int, (const char* from, const char* to), (from, to), ::link, \
    Paths, kChangesDisk, FailsAllOnes)                                         \
  X(Realpath, "realpath", char*, (const char* path, char* out), (path, out),   \
    ::realpath, Paths, kReadsDisk, FailsZero)                                  \
  X(Mkdir, "mkdir", int, (const char* path, mode_t mode), (path, mode),        \
    ::mkdir, Paths, kChangesDisk, FailsAllOnes)                                \
  X(Rmdir, "rmdir", int, (const char* path), (path), ::rmdir, Paths,           \
    kChangesDisk, FailsAllOnes)                                                \
  X(Chmod, "chmod", int, (const char* path, mode_t mode), (path, mode),        \
    ::chmod, Paths, kChangesDisk, FailsAllOnes)                                \
  X(Fchmod, "fchmod", int, (int fd, mode_t mode), (fd, mode), ::fchmod, Paths, \
    kChangesDisk, FailsAllOnes)                                                \
  X(Mkostemp, "mkostemp", int, (char* pattern, int flags), (pattern, flags),   \
    ::mkostemp, Paths, kChangesDisk | kOpensFile | kOpensForWriting,           \
    FailsAllOnes)                                                              \
  X(Opendir, "opendir", DIR*, (const char* path), (path), ::opendir,           \
    FolderSearch, kReadsDisk, FailsZero)                                       \
  X(Readdir, "readdir", struct dirent*, (DIR* folder), (folder), ::readdir,    \
    FolderSearch, kReadsDisk, FailsZero)                                       \
  X(Fstatat, "fstatat", int,                                                   \
    (int folder, const char* name, struct stat* info, int flags),              \
    (folder, name, info, flags), ::fstatat, FolderSearch, kReadsDisk,          \
    FailsAllOnes)                                                              \
  X(Closedir, "closedir", int, (DIR* folder), (folder), ::closedir,            \
    FolderSearch, kClosesFile, ReleaseFailsAllOnes)                            \
  X(RandBytes, "RAND_bytes", int, (unsigned char* out, int size), (out, size), \
    ::RAND_bytes, Protection, 0, FailsZero)                                    \
  X(Getpwuid, "getpwuid", struct passwd*, (uid_t user), (user), ::getpwuid,    \
    Protection, 0, FailsZero)                                                  \
  X(Time, "time", time_t, (time_t* out), (out), ::time, Clock, 0,              \
    FailsAllOnes)                                                              \
  X(Readlink, "readlink", ssize_t, (const char* path, char* out, size_t size), \
    (path, out, size), ::readlink, ExecutablePath, kReadsDisk, FailsAllOnes)   \
  X(Dlopen, "dlopen", void*, (const char* name, int flags), (name, flags),     \
    ::dlopen, Modules, 0, FailsZero)                                           \
  X(Dlsym, "dlsym", void*, (void* module, const char* name), (module, name),   \
    ::dlsym, Modules, 0, FailsZero)                                            \
  X(Dlclose, "dlclose", int, (void* module), (module), ::dlclose, Modules, 0,  \
    ReleaseFailsAllOnes)                                                       \
  X(Openat, "openat", int,                                                     \
    (int folder, const char* name, int flags, mode_t mode),                    \
    (folder, name, flags, mode), ::openat, Files, kOpensFile | kReadsDisk,     \
    OpenatShape)                                                               \
  X(Unlinkat, "unlinkat", int, (int folder, const char* name, int flags),      \
    (folder, name, flags), ::unlinkat, Paths, kChangesDisk | kDeletesFile,     \
    FailsAllOnes)                                                              \
  X(Fdopendir, "fdopendir", DIR*, (int fd), (fd), ::fdopendir, FolderSearch,   \
    kReadsDisk, FailsZero)
// clang-format on

#endif  // LOBBYSTORE_PLATFORM_POSIX_SYSTEM_CALL_LIST_H_
