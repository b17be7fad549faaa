// The only interface to the operating system. Its functions keep Win32
// semantics on both backends (access and share modes, dispositions, 32-bit
// file pointer moves, byte-range locks, last-error codes), because the
// storage code is written in those terms. Paths are UTF-16.
#ifndef LOBBYSTORE_PLATFORM_PLATFORM_H_
#define LOBBYSTORE_PLATFORM_PLATFORM_H_

#include <cstdint>
#include <string>

namespace lobbystore::platform {

enum class Access { kRead, kWrite, kReadWrite };
enum class Share { kNone, kRead };
enum class Disposition {
  kCreateAlways,
  kCreateNew,
  kOpenAlways,
  kOpenExisting
};
enum class SeekOrigin { kBegin, kCurrent, kEnd };

// A native file handle as a number: a HANDLE on Windows, a descriptor on
// POSIX. kInvalidHandle never names an open file.
using NativeHandle = intptr_t;
constexpr NativeHandle kInvalidHandle = -1;

// Last-error codes the library and its tests name. On Windows they are the
// system's own codes; on POSIX the backend reports errno values and uses
// these where the Windows meaning has no errno of its own (a sharing
// violation is EBUSY; disk full ENOSPC, I/O EIO, access denied EACCES).
uint32_t ErrorSharingViolation();
uint32_t ErrorDiskFull();
uint32_t ErrorIo();
uint32_t ErrorAccessDenied();

// Whether a failed look-up or open found nothing there (no such file or
// folder on the way), as opposed to failing to look.
bool IsNotFoundError(uint32_t code);

uint32_t LastError();
void SetLastError(uint32_t code);

// Move-only owner of one open file. Every call reports failure through its
// result and leaves the reason in LastError(). Out-parameters may be null;
// byte counts are written on failure too (0 or the part done). Calls on a
// File that holds no handle fail, except Close.
class File {
 public:
  File() = default;
  explicit File(NativeHandle handle) : handle_(handle) {}
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Share kNone keeps every other opener out, in this and other processes;
  // kRead lets other readers in. As on Windows nobody shares write access,
  // so a handle that may write keeps everyone out whatever its share mode,
  // and two handles coexist only when both read and both share reading.
  // Folders do not open (access denied); a read-only file does not open for
  // writing or with kCreateAlways (access denied).
  static File Open(const char16_t* path, Access access, Share share,
                   Disposition disposition);

  bool IsOpen() const { return handle_ != kInvalidHandle; }
  bool Read(void* buffer, uint32_t size, uint32_t* bytesRead);
  // Reads at offset whatever the position, which is unspecified afterwards
  // (Windows moves it, POSIX does not): a caller that goes on at the
  // position seeks first.
  bool ReadAt(uint64_t offset, void* buffer, uint32_t size,
              uint32_t* bytesRead);
  bool Write(const void* data, uint32_t size, uint32_t* bytesWritten);
  // Moves the position by a signed 32-bit distance. A move whose result
  // would be negative fails and leaves the position where it was (on POSIX
  // so does one past 4 GiB).
  bool Seek(int32_t distance, SeekOrigin origin, uint32_t* newPosition);
  bool Size(uint64_t* size);
  // Byte-range locks, exclusive between handles (read-only ones too) and
  // processes; they do not stop reads and writes on POSIX. Unlock names the
  // range that Lock took.
  bool Lock(uint32_t offset, uint32_t length);
  bool Unlock(uint32_t offset, uint32_t length);
  // Asks the system to put what was written on the disk itself (fsync,
  // FlushFileBuffers), so that a power cut after it loses none of it.
  bool Flush();
  // Closes the handle; false when the system reports a failed close. The
  // handle is given up either way. True when there is nothing to close. The
  // destructor closes too, keeping LastError() as it was.
  bool Close();
  // The handle's value for log lines.
  uint32_t NativeValue() const { return static_cast<uint32_t>(handle_); }
  NativeHandle Native() const { return handle_; }

 private:
  NativeHandle handle_ = kInvalidHandle;
};

// Paths and folders. On POSIX each existing component of a path is found
// without regard to ASCII case and a missing one is created as spelled.
// Code that includes <windows.h> beside this header must #undef DeleteFile
// and MoveFile, which <windows.h> defines as macros.
// False with LastError() telling whether the path is missing
// (IsNotFoundError) or could not be looked at.
bool PathExists(const char16_t* path);
bool CreateFolder(const char16_t* path);  // parent must exist, folder not
// As CreateFolder, and true also when a folder of that name is there by
// then, as when another thread or process made it at the same moment. A
// file of that name still makes it fail.
bool EnsureFolder(const char16_t* path);
bool RemoveFolder(const char16_t* path);  // must be empty
// Fails for a folder, a read-only file (access denied) and a file that any
// handle holds open (sharing violation).
bool DeleteFile(const char16_t* path);
// Deletes a file whatever its read-only attribute, as removing a folder tree
// does, and leaves the attribute as it was for the file's other links (hard
// links share it on Windows, so it is never cleared by name). Fails for a
// folder and a file that any handle holds open, as DeleteFile does.
bool DeleteFileEvenIfReadOnly(const char16_t* path);
// Removes the entry called name in folder with everything below it. The
// name is taken whole, as a listing gives it, and never split at a
// separator. A folder is emptied depth first and removed, a file goes
// whatever its read-only attribute (as DeleteFileEvenIfReadOnly does), and a
// link or mount point, the entry itself included, is removed as a link and
// never entered; links on the way to folder are followed. Stops at the first
// entry that cannot go (a file held open, a tree too deep) and fails.
bool RemoveTree(const char16_t* folder, const char16_t* name);
// Moves a file (or a folder within one volume); with replaceExisting an
// existing target is replaced in one step, without it an existing target
// makes the move fail. A source or target held open, and a read-only target,
// make it fail too. Between volumes the file is copied and the source
// removed.
bool MoveFile(const char16_t* from, const char16_t* to, bool replaceExisting);
// The file that a whole-file replacement of path writes beside and moves
// over: where the links at path lead when path names a link to a file that
// exists, so that the link stays a link; else path itself.
bool ReplacementTarget(const char16_t* path, std::u16string* target);
// Gives copy the permission bits of source, so that a replacement keeps the
// mode of the file it replaces (POSIX; Windows needs nothing, as a new file
// takes its folder's access rules and a read-only file is never replaced).
bool CopyPermissions(const File& source, const File& copy);
// Makes the folder's entries (a rename, a new or deleted file in it) last
// through a power cut. POSIX flushes the folder itself; on Windows a flushed
// file's move needs nothing more, so it only checks the argument.
bool FlushFolder(const char16_t* path);
// A name beside path (path plus a suffix) that no other writer uses at the
// same time, in this process or another: the process id, a counter of this
// process and a few bits of the clock, so that a name left behind by a
// process that ended is not met again soon either.
std::u16string SideFileName(const char16_t* path);
bool IsReadOnly(const char16_t* path);
bool SetReadOnly(const char16_t* path, bool readOnly);

// Path rules. On Windows a path is absolute when it holds a colon or begins
// with two backslashes and only the backslash separates; on POSIX a path is
// absolute when it begins with '/', and both '\' and '/' separate.
bool IsAbsolutePath(const char16_t* path);
bool IsPathSeparator(char16_t c);

// Process.
// Writes the full path of the process's main executable into out (capacity
// counts UTF-16 units including the terminator); returns its length, or 0
// with an empty out when it fails or does not fit (never a cut path).
uint32_t ExecutablePath(char16_t* out, uint32_t capacity);
// The same path, asked of the system only until a call finds it: the
// running executable does not move, so later calls copy what was found.
// Safe to call from several threads at once.
uint32_t KnownExecutablePath(char16_t* out, uint32_t capacity);
// Looks up an export of a module that is already loaded; never loads one.
// "X.dll" is found as X.dll on Windows and as libX.so on POSIX.
void* FindLoadedModuleExport(const char16_t* moduleName,
                             const char* exportName);

// Clocks: Unix seconds (the C library's time()) and whole seconds since
// 1601-01-01 UTC (a FILETIME divided by 10,000,000). False when the system
// time cannot be converted.
uint32_t UnixTime();
bool FileTimeSeconds(uint64_t* seconds);

// Every call that can fail reaches the system through the backend's one
// table of system calls (system_call_seam.h); tests reach it through the
// testing library's platform/testing/test_seam.h.

}  // namespace lobbystore::platform

#endif  // LOBBYSTORE_PLATFORM_PLATFORM_H_
