// The POSIX backend's one table of system calls: every call that can fail
// goes through sys::X, which costs one indirect call, so that the test seam
// (system_call_seam.h) can fail it, shorten it or end the process there.
// Internal to src/platform.
#ifndef LOBBYSTORE_PLATFORM_POSIX_SYSTEM_CALLS_H_
#define LOBBYSTORE_PLATFORM_POSIX_SYSTEM_CALLS_H_

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "platform/system_call_table.h"

namespace lobbystore::platform::posix::sys {

enum Call : size_t {
  kOpen,
  kClose,
  kRead,
  kPread,
  kWrite,
  kLseek,
  kFstat,
  kFtruncate,
  kTruncate,
  kFsync,
  kFcntl,
  kFlock,
  kFdopen,
  kFread,
  kFwrite,
  kFflush,
  kFseeko,
  kFtello,
  kFileno,
  kFclose,
  kStat,
  kLstat,
  kUnlink,
  kRename,
  kRenameat2,
  kLink,
  kRealpath,
  kMkdir,
  kRmdir,
  kChmod,
  kFchmod,
  kMkostemp,
  kOpendir,
  kReaddir,
  kFstatat,
  kClosedir,
  kRandBytes,
  kGetpwuid,
  kTime,
  kReadlink,
  kDlopen,
  kDlsym,
  kDlclose,
  kOpenat,
  kUnlinkat,
  kFdopendir,
  kCallCount,
};

using OpenFn = int (*)(const char*, int, mode_t);
using CloseFn = int (*)(int);
using ReadFn = ssize_t (*)(int, void*, size_t);
using PreadFn = ssize_t (*)(int, void*, size_t, off_t);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using LseekFn = off_t (*)(int, off_t, int);
using FstatFn = int (*)(int, struct stat*);
using FtruncateFn = int (*)(int, off_t);
using TruncateFn = int (*)(const char*, off_t);
using FsyncFn = int (*)(int);
using FcntlFn = int (*)(int, int, uintptr_t);
using FlockFn = int (*)(int, int);
using FdopenFn = FILE* (*)(int, const char*);
using FreadFn = size_t (*)(void*, size_t, size_t, FILE*);
using FwriteFn = size_t (*)(const void*, size_t, size_t, FILE*);
using FflushFn = int (*)(FILE*);
using FseekoFn = int (*)(FILE*, off_t, int);
using FtelloFn = off_t (*)(FILE*);
using FilenoFn = int (*)(FILE*);
using FcloseFn = int (*)(FILE*);
using StatFn = int (*)(const char*, struct stat*);
using LstatFn = int (*)(const char*, struct stat*);
using UnlinkFn = int (*)(const char*);
using RenameFn = int (*)(const char*, const char*);
using Renameat2Fn = int (*)(int, const char*, int, const char*, unsigned);
using LinkFn = int (*)(const char*, const char*);
using RealpathFn = char* (*)(const char*, char*);
using MkdirFn = int (*)(const char*, mode_t);
using RmdirFn = int (*)(const char*);
using ChmodFn = int (*)(const char*, mode_t);
using FchmodFn = int (*)(int, mode_t);
using MkostempFn = int (*)(char*, int);
using OpendirFn = DIR* (*)(const char*);
using ReaddirFn = struct dirent* (*)(DIR*);
using FstatatFn = int (*)(int, const char*, struct stat*, int);
using ClosedirFn = int (*)(DIR*);
using RandBytesFn = int (*)(unsigned char*, int);
using GetpwuidFn = struct passwd* (*)(uid_t);
using TimeFn = time_t (*)(time_t*);
using ReadlinkFn = ssize_t (*)(const char*, char*, size_t);
using DlopenFn = void* (*)(const char*, int);
using DlsymFn = void* (*)(void*, const char*);
using DlcloseFn = int (*)(void*);
using OpenatFn = int (*)(int, const char*, int, mode_t);
using UnlinkatFn = int (*)(int, const char*, int);
using FdopendirFn = DIR* (*)(int);

inline int Open(const char* path, int flags, mode_t mode = 0) {
  return syscalls::Current<OpenFn>(kOpen)(path, flags, mode);
}
inline int Close(int fd) { return syscalls::Current<CloseFn>(kClose)(fd); }
inline ssize_t Read(int fd, void* buffer, size_t size) {
  return syscalls::Current<ReadFn>(kRead)(fd, buffer, size);
}
inline ssize_t Pread(int fd, void* buffer, size_t size, off_t offset) {
  return syscalls::Current<PreadFn>(kPread)(fd, buffer, size, offset);
}
inline ssize_t Write(int fd, const void* data, size_t size) {
  return syscalls::Current<WriteFn>(kWrite)(fd, data, size);
}
inline off_t Lseek(int fd, off_t offset, int whence) {
  return syscalls::Current<LseekFn>(kLseek)(fd, offset, whence);
}
inline int Fstat(int fd, struct stat* info) {
  return syscalls::Current<FstatFn>(kFstat)(fd, info);
}
inline int Ftruncate(int fd, off_t size) {
  return syscalls::Current<FtruncateFn>(kFtruncate)(fd, size);
}
inline int Truncate(const char* path, off_t size) {
  return syscalls::Current<TruncateFn>(kTruncate)(path, size);
}
inline int Fsync(int fd) { return syscalls::Current<FsyncFn>(kFsync)(fd); }
inline int Fcntl(int fd, int command, uintptr_t argument) {
  return syscalls::Current<FcntlFn>(kFcntl)(fd, command, argument);
}
inline int Flock(int fd, int operation) {
  return syscalls::Current<FlockFn>(kFlock)(fd, operation);
}
inline FILE* Fdopen(int fd, const char* mode) {
  return syscalls::Current<FdopenFn>(kFdopen)(fd, mode);
}
inline size_t Fread(void* buffer, size_t size, size_t count, FILE* stream) {
  return syscalls::Current<FreadFn>(kFread)(buffer, size, count, stream);
}
inline size_t Fwrite(const void* data, size_t size, size_t count,
                     FILE* stream) {
  return syscalls::Current<FwriteFn>(kFwrite)(data, size, count, stream);
}
inline int Fflush(FILE* stream) {
  return syscalls::Current<FflushFn>(kFflush)(stream);
}
inline int Fseeko(FILE* stream, off_t offset, int whence) {
  return syscalls::Current<FseekoFn>(kFseeko)(stream, offset, whence);
}
inline off_t Ftello(FILE* stream) {
  return syscalls::Current<FtelloFn>(kFtello)(stream);
}
inline int Fileno(FILE* stream) {
  return syscalls::Current<FilenoFn>(kFileno)(stream);
}
inline int Fclose(FILE* stream) {
  return syscalls::Current<FcloseFn>(kFclose)(stream);
}
inline int Stat(const char* path, struct stat* info) {
  return syscalls::Current<StatFn>(kStat)(path, info);
}
inline int Lstat(const char* path, struct stat* info) {
  return syscalls::Current<LstatFn>(kLstat)(path, info);
}
inline int Unlink(const char* path) {
  return syscalls::Current<UnlinkFn>(kUnlink)(path);
}
inline int Rename(const char* from, const char* to) {
  return syscalls::Current<RenameFn>(kRename)(from, to);
}
inline int Renameat2(int fromFolder, const char* from, int toFolder,
                     const char* to, unsigned flags) {
  return syscalls::Current<Renameat2Fn>(kRenameat2)(fromFolder, from, toFolder,
                                                    to, flags);
}
inline int Link(const char* from, const char* to) {
  return syscalls::Current<LinkFn>(kLink)(from, to);
}
inline char* Realpath(const char* path, char* out) {
  return syscalls::Current<RealpathFn>(kRealpath)(path, out);
}
inline int Mkdir(const char* path, mode_t mode) {
  return syscalls::Current<MkdirFn>(kMkdir)(path, mode);
}
inline int Rmdir(const char* path) {
  return syscalls::Current<RmdirFn>(kRmdir)(path);
}
inline int Chmod(const char* path, mode_t mode) {
  return syscalls::Current<ChmodFn>(kChmod)(path, mode);
}
inline int Fchmod(int fd, mode_t mode) {
  return syscalls::Current<FchmodFn>(kFchmod)(fd, mode);
}
inline int Mkostemp(char* pattern, int flags) {
  return syscalls::Current<MkostempFn>(kMkostemp)(pattern, flags);
}
inline DIR* Opendir(const char* path) {
  return syscalls::Current<OpendirFn>(kOpendir)(path);
}
inline struct dirent* Readdir(DIR* folder) {
  return syscalls::Current<ReaddirFn>(kReaddir)(folder);
}
inline int Fstatat(int folder, const char* name, struct stat* info, int flags) {
  return syscalls::Current<FstatatFn>(kFstatat)(folder, name, info, flags);
}
inline int Closedir(DIR* folder) {
  return syscalls::Current<ClosedirFn>(kClosedir)(folder);
}
inline int RandBytes(unsigned char* out, int size) {
  return syscalls::Current<RandBytesFn>(kRandBytes)(out, size);
}
inline struct passwd* Getpwuid(uid_t user) {
  return syscalls::Current<GetpwuidFn>(kGetpwuid)(user);
}
inline time_t Time(time_t* out) {
  return syscalls::Current<TimeFn>(kTime)(out);
}
inline ssize_t Readlink(const char* path, char* out, size_t size) {
  return syscalls::Current<ReadlinkFn>(kReadlink)(path, out, size);
}
inline void* Dlopen(const char* name, int flags) {
  return syscalls::Current<DlopenFn>(kDlopen)(name, flags);
}
inline void* Dlsym(void* module, const char* name) {
  return syscalls::Current<DlsymFn>(kDlsym)(module, name);
}
inline int Dlclose(void* module) {
  return syscalls::Current<DlcloseFn>(kDlclose)(module);
}
inline int Openat(int folder, const char* name, int flags, mode_t mode = 0) {
  return syscalls::Current<OpenatFn>(kOpenat)(folder, name, flags, mode);
}
inline int Unlinkat(int folder, const char* name, int flags) {
  return syscalls::Current<UnlinkatFn>(kUnlinkat)(folder, name, flags);
}
// The listing owns fd from then on, as closedir closes it.
inline DIR* Fdopendir(int fd) {
  return syscalls::Current<FdopendirFn>(kFdopendir)(fd);
}

// fcntl in its three forms.
inline int Fcntl(int fd, int command) {
  return Fcntl(fd, command, uintptr_t{0});
}
inline int Fcntl(int fd, int command, int value) {
  return Fcntl(fd, command, static_cast<uintptr_t>(value));
}
inline int FcntlLock(int fd, int command, struct flock* lock) {
  return Fcntl(fd, command, reinterpret_cast<uintptr_t>(lock));
}

}  // namespace lobbystore::platform::posix::sys

#endif  // LOBBYSTORE_PLATFORM_POSIX_SYSTEM_CALLS_H_
