// The Windows table: each entry's own function, how the seam checks it, and
// the values the seam can put in place of the system's. The entries' own
// functions call the system, so that every pointer in the table has the
// default calling convention.
#include "platform/win32/system_calls.h"

#include <io.h>

#include <cstdlib>
#include <cwchar>
#include <string>

#include "platform/ascii.h"

namespace lobbystore::platform {
namespace {

using syscalls::CallFacts;
using syscalls::Decision;
using syscalls::FailsWith;
using syscalls::Group;
using syscalls::MakeEntry;
using syscalls::Plain;
using syscalls::Release;
using syscalls::StdioTransfer;
using syscalls::Verdict;
using namespace win32::sys;  // NOLINT(build/namespaces): the entry names

// CreateFileW: an open that may create or empty the file changes the disk.
struct CreateFileShape : Plain<FailsWith::kAllOnes> {
  static CallFacts Facts(const wchar_t*, DWORD access, DWORD,
                         SECURITY_ATTRIBUTES*, DWORD creation, DWORD, HANDLE) {
    CallFacts facts;
    if (creation != OPEN_EXISTING) facts.classes |= seam::kChangesDisk;
    if ((access & GENERIC_WRITE) != 0) facts.classes |= seam::kOpensForWriting;
    return facts;
  }
};

// _wfopen: "wb" creates or empties the file.
struct WfopenShape : Plain<FailsWith::kZero> {
  static CallFacts Facts(const wchar_t*, const wchar_t* mode) {
    CallFacts facts;
    if (mode != nullptr && mode[0] != L'r') {
      facts.classes = seam::kChangesDisk | seam::kOpensForWriting;
    }
    return facts;
  }
};

template <bool kUnlock>
struct LockShape : Plain<FailsWith::kZero> {
  static CallFacts Facts(HANDLE, DWORD offsetLow, DWORD offsetHigh,
                         DWORD lengthLow, DWORD lengthHigh) {
    CallFacts facts;
    facts.offset = (uint64_t{offsetHigh} << 32) | offsetLow;
    facts.length = (uint64_t{lengthHigh} << 32) | lengthLow;
    facts.unlock = kUnlock;
    return facts;
  }
};

// GetPrivateProfileStringW reports a failure as no text at all.
struct ProfileTextShape {
  template <typename... A>
  static CallFacts Facts(A...) {
    return {};
  }
  static DWORD Apply(const Decision& decision,
                     DWORD (*next)(const wchar_t*, const wchar_t*,
                                   const wchar_t*, wchar_t*, DWORD,
                                   const wchar_t*),
                     const wchar_t* section, const wchar_t* key,
                     const wchar_t* fallback, wchar_t* out, DWORD capacity,
                     const wchar_t* path) {
    if (decision.verdict == Verdict::kPass) {
      return next(section, key, fallback, out, capacity, path);
    }
    if (out != nullptr && capacity != 0) out[0] = 0;
    ::SetLastError(decision.error);
    return 0;
  }
};

// A call that cannot fail.
struct NeverFails {
  template <typename... A>
  static CallFacts Facts(A...) {
    return {};
  }
  template <typename R, typename... A>
  static R Apply(const Decision&, R (*next)(A...), A... args) {
    return next(args...);
  }
};

// ReadFile and WriteFile: TRUE with the bytes moved, which may be fewer than
// asked, as the system reports them.
struct Transfer {
  template <typename B>
  static CallFacts Facts(HANDLE, B, DWORD size, DWORD*, OVERLAPPED*) {
    return {0, size};
  }
  template <typename B>
  static BOOL Apply(const Decision& decision,
                    BOOL (*next)(HANDLE, B, DWORD, DWORD*, OVERLAPPED*),
                    HANDLE file, B buffer, DWORD size, DWORD* done,
                    OVERLAPPED* overlapped) {
    switch (decision.verdict) {
      case Verdict::kPass:
        return next(file, buffer, size, done, overlapped);
      case Verdict::kShorten: {
        const BOOL ok = next(file, buffer, decision.kept, done, overlapped);
        if (!ok || !decision.thenFail) return ok;
        break;
      }
      case Verdict::kEndOfData:
        if (done != nullptr) *done = 0;
        return TRUE;
      case Verdict::kFail:
        if (done != nullptr) *done = 0;
        break;
    }
    ::SetLastError(decision.error);
    return FALSE;
  }
};

HANDLE SystemCreateFileW(const wchar_t* path, DWORD access, DWORD share,
                         SECURITY_ATTRIBUTES* security, DWORD creation,
                         DWORD flags, HANDLE model) {
  return ::CreateFileW(path, access, share, security, creation, flags, model);
}
BOOL SystemReadFile(HANDLE file, void* buffer, DWORD size, DWORD* done,
                    OVERLAPPED* overlapped) {
  return ::ReadFile(file, buffer, size, done, overlapped);
}
BOOL SystemWriteFile(HANDLE file, const void* data, DWORD size, DWORD* done,
                     OVERLAPPED* overlapped) {
  return ::WriteFile(file, data, size, done, overlapped);
}
DWORD SystemSetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh,
                           DWORD method) {
  return ::SetFilePointer(file, distance, distanceHigh, method);
}
BOOL SystemGetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
  return ::GetFileSizeEx(file, size);
}
BOOL SystemLockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh,
                    DWORD lengthLow, DWORD lengthHigh) {
  return ::LockFile(file, offsetLow, offsetHigh, lengthLow, lengthHigh);
}
BOOL SystemUnlockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh,
                      DWORD lengthLow, DWORD lengthHigh) {
  return ::UnlockFile(file, offsetLow, offsetHigh, lengthLow, lengthHigh);
}
BOOL SystemCloseHandle(HANDLE handle) { return ::CloseHandle(handle); }
BOOL SystemFlushFileBuffers(HANDLE file) { return ::FlushFileBuffers(file); }
FILE* SystemWfopen(const wchar_t* path, const wchar_t* mode) {
  return ::_wfopen(path, mode);
}
size_t SystemFread(void* buffer, size_t size, size_t count, FILE* stream) {
  return ::fread(buffer, size, count, stream);
}
size_t SystemFwrite(const void* data, size_t size, size_t count, FILE* stream) {
  return ::fwrite(data, size, count, stream);
}
int SystemFflush(FILE* stream) { return ::fflush(stream); }
int SystemFseeki64(FILE* stream, int64_t offset, int whence) {
  return ::_fseeki64(stream, offset, whence);
}
int64_t SystemFtelli64(FILE* stream) { return ::_ftelli64(stream); }
int SystemFileno(FILE* stream) { return ::_fileno(stream); }
intptr_t SystemGetOsfhandle(int descriptor) {
  return ::_get_osfhandle(descriptor);
}
int SystemFclose(FILE* stream) { return ::fclose(stream); }
DWORD SystemGetFileAttributesW(const wchar_t* path) {
  return ::GetFileAttributesW(path);
}
BOOL SystemSetFileAttributesW(const wchar_t* path, DWORD attributes) {
  return ::SetFileAttributesW(path, attributes);
}
BOOL SystemDeleteFileW(const wchar_t* path) { return ::DeleteFileW(path); }
BOOL SystemGetFileInformationByHandle(HANDLE file,
                                      BY_HANDLE_FILE_INFORMATION* info) {
  return ::GetFileInformationByHandle(file, info);
}
BOOL SystemSetFileInformationByHandle(HANDLE file,
                                      FILE_INFO_BY_HANDLE_CLASS kind,
                                      void* info, DWORD size) {
  return ::SetFileInformationByHandle(file, kind, info, size);
}
BOOL SystemMoveFileExW(const wchar_t* from, const wchar_t* to, DWORD flags) {
  return ::MoveFileExW(from, to, flags);
}
BOOL SystemCreateDirectoryW(const wchar_t* path,
                            SECURITY_ATTRIBUTES* security) {
  return ::CreateDirectoryW(path, security);
}
BOOL SystemRemoveDirectoryW(const wchar_t* path) {
  return ::RemoveDirectoryW(path);
}
HANDLE SystemFindFirstFileW(const wchar_t* pattern, WIN32_FIND_DATAW* data) {
  return ::FindFirstFileW(pattern, data);
}
BOOL SystemFindNextFileW(HANDLE search, WIN32_FIND_DATAW* data) {
  return ::FindNextFileW(search, data);
}
BOOL SystemFindClose(HANDLE search) { return ::FindClose(search); }
UINT SystemGetPrivateProfileIntW(const wchar_t* section, const wchar_t* key,
                                 INT fallback, const wchar_t* path) {
  return ::GetPrivateProfileIntW(section, key, fallback, path);
}
DWORD SystemGetPrivateProfileStringW(const wchar_t* section, const wchar_t* key,
                                     const wchar_t* fallback, wchar_t* out,
                                     DWORD capacity, const wchar_t* path) {
  return ::GetPrivateProfileStringW(section, key, fallback, out, capacity,
                                    path);
}
BOOL SystemWritePrivateProfileStringW(const wchar_t* section,
                                      const wchar_t* key, const wchar_t* value,
                                      const wchar_t* path) {
  return ::WritePrivateProfileStringW(section, key, value, path);
}
BOOL SystemCryptProtectData(DATA_BLOB* in, const wchar_t* description,
                            DATA_BLOB* entropy, void* reserved,
                            CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags,
                            DATA_BLOB* out) {
  return ::CryptProtectData(in, description, entropy, reserved, prompt, flags,
                            out);
}
BOOL SystemCryptUnprotectData(DATA_BLOB* in, wchar_t** description,
                              DATA_BLOB* entropy, void* reserved,
                              CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags,
                              DATA_BLOB* out) {
  return ::CryptUnprotectData(in, description, entropy, reserved, prompt, flags,
                              out);
}
time_t SystemTime(time_t* out) { return ::time(out); }
void SystemGetSystemTime(SYSTEMTIME* now) { ::GetSystemTime(now); }
BOOL SystemSystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime) {
  return ::SystemTimeToFileTime(time, fileTime);
}
DWORD SystemGetModuleFileNameW(HMODULE module, wchar_t* out, DWORD capacity) {
  return ::GetModuleFileNameW(module, out, capacity);
}
HMODULE SystemGetModuleHandleW(const wchar_t* name) {
  return ::GetModuleHandleW(name);
}
FARPROC SystemGetProcAddress(HMODULE module, const char* name) {
  return ::GetProcAddress(module, name);
}
DWORD SystemGetFileType(HANDLE file) { return ::GetFileType(file); }
DWORD SystemGetFinalPathNameByHandleW(HANDLE file, wchar_t* out, DWORD capacity,
                                      DWORD flags) {
  return ::GetFinalPathNameByHandleW(file, out, capacity, flags);
}

}  // namespace

syscalls::Entry syscalls::system_call_table[] = {
    MakeEntry<kCreateFileW, CreateFileShape, CreateFileWFn>(
        "CreateFileW", Group::kFiles, seam::kOpensFile | seam::kReadsDisk,
        SystemCreateFileW),
    MakeEntry<kReadFile, Transfer, ReadFileFn>(
        "ReadFile", Group::kFiles, seam::kReadsData | seam::kReadsDisk,
        SystemReadFile),
    MakeEntry<kWriteFile, Transfer, WriteFileFn>(
        "WriteFile", Group::kFiles, seam::kWritesData | seam::kChangesDisk,
        SystemWriteFile),
    MakeEntry<kSetFilePointer, Plain<FailsWith::kAllOnes>, SetFilePointerFn>(
        "SetFilePointer", Group::kFiles, seam::kMovesPosition,
        SystemSetFilePointer),
    MakeEntry<kGetFileSizeEx, Plain<FailsWith::kZero>, GetFileSizeExFn>(
        "GetFileSizeEx", Group::kFiles, seam::kReadsDisk, SystemGetFileSizeEx),
    MakeEntry<kLockFile, LockShape<false>, LockFileFn>(
        "LockFile", Group::kFiles, seam::kLocksRange, SystemLockFile),
    MakeEntry<kUnlockFile, LockShape<true>, UnlockFileFn>(
        "UnlockFile", Group::kFiles, seam::kLocksRange, SystemUnlockFile),
    MakeEntry<kCloseHandle, Release<FailsWith::kZero>, CloseHandleFn>(
        "CloseHandle", Group::kFiles, seam::kClosesFile, SystemCloseHandle),
    MakeEntry<kFlushFileBuffers, Plain<FailsWith::kZero>, FlushFileBuffersFn>(
        "FlushFileBuffers", Group::kFiles, seam::kChangesDisk,
        SystemFlushFileBuffers),
    MakeEntry<kWfopen, WfopenShape, WfopenFn>(
        "_wfopen", Group::kStreams, seam::kOpensFile | seam::kReadsDisk,
        SystemWfopen),
    MakeEntry<kFread, StdioTransfer, FreadFn>(
        "fread", Group::kStreams, seam::kReadsData | seam::kReadsDisk,
        SystemFread),
    MakeEntry<kFwrite, StdioTransfer, FwriteFn>(
        "fwrite", Group::kStreams, seam::kWritesData | seam::kChangesDisk,
        SystemFwrite),
    MakeEntry<kFflush, Plain<FailsWith::kAllOnes>, FflushFn>(
        "fflush", Group::kStreams, seam::kChangesDisk, SystemFflush),
    MakeEntry<kFseeki64, Plain<FailsWith::kAllOnes>, Fseeki64Fn>(
        "_fseeki64", Group::kStreams, seam::kMovesPosition, SystemFseeki64),
    MakeEntry<kFtelli64, Plain<FailsWith::kAllOnes>, Ftelli64Fn>(
        "_ftelli64", Group::kStreams, 0, SystemFtelli64),
    MakeEntry<kFileno, Plain<FailsWith::kAllOnes>, FilenoFn>(
        "_fileno", Group::kStreams, 0, SystemFileno),
    MakeEntry<kGetOsfhandle, Plain<FailsWith::kAllOnes>, GetOsfhandleFn>(
        "_get_osfhandle", Group::kStreams, 0, SystemGetOsfhandle),
    MakeEntry<kFclose, Release<FailsWith::kAllOnes>, FcloseFn>(
        "fclose", Group::kStreams, seam::kClosesFile | seam::kChangesDisk,
        SystemFclose),
    MakeEntry<kGetFileAttributesW, Plain<FailsWith::kAllOnes>,
              GetFileAttributesWFn>("GetFileAttributesW", Group::kPaths,
                                    seam::kReadsDisk, SystemGetFileAttributesW),
    MakeEntry<kSetFileAttributesW, Plain<FailsWith::kZero>,
              SetFileAttributesWFn>("SetFileAttributesW", Group::kPaths,
                                    seam::kChangesDisk,
                                    SystemSetFileAttributesW),
    MakeEntry<kDeleteFileW, Plain<FailsWith::kZero>, DeleteFileWFn>(
        "DeleteFileW", Group::kPaths, seam::kChangesDisk | seam::kDeletesFile,
        SystemDeleteFileW),
    MakeEntry<kGetFileInformationByHandle, Plain<FailsWith::kZero>,
              GetFileInformationByHandleFn>("GetFileInformationByHandle",
                                            Group::kFiles, seam::kReadsDisk,
                                            SystemGetFileInformationByHandle),
    // Sets attributes or marks the file for deletion.
    MakeEntry<kSetFileInformationByHandle, Plain<FailsWith::kZero>,
              SetFileInformationByHandleFn>(
        "SetFileInformationByHandle", Group::kFiles,
        seam::kChangesDisk | seam::kDeletesFile,
        SystemSetFileInformationByHandle),
    MakeEntry<kMoveFileExW, Plain<FailsWith::kZero>, MoveFileExWFn>(
        "MoveFileExW", Group::kPaths, seam::kChangesDisk | seam::kMovesFile,
        SystemMoveFileExW),
    MakeEntry<kCreateDirectoryW, Plain<FailsWith::kZero>, CreateDirectoryWFn>(
        "CreateDirectoryW", Group::kPaths, seam::kChangesDisk,
        SystemCreateDirectoryW),
    MakeEntry<kRemoveDirectoryW, Plain<FailsWith::kZero>, RemoveDirectoryWFn>(
        "RemoveDirectoryW", Group::kPaths, seam::kChangesDisk,
        SystemRemoveDirectoryW),
    MakeEntry<kFindFirstFileW, Plain<FailsWith::kAllOnes>, FindFirstFileWFn>(
        "FindFirstFileW", Group::kFolderSearch, seam::kReadsDisk,
        SystemFindFirstFileW),
    MakeEntry<kFindNextFileW, Plain<FailsWith::kZero>, FindNextFileWFn>(
        "FindNextFileW", Group::kFolderSearch, seam::kReadsDisk,
        SystemFindNextFileW),
    MakeEntry<kFindClose, Release<FailsWith::kZero>, FindCloseFn>(
        "FindClose", Group::kFolderSearch, seam::kClosesFile, SystemFindClose),
    MakeEntry<kGetPrivateProfileIntW, Plain<FailsWith::kZero>,
              GetPrivateProfileIntWFn>("GetPrivateProfileIntW",
                                       Group::kSettings, seam::kReadsDisk,
                                       SystemGetPrivateProfileIntW),
    MakeEntry<kGetPrivateProfileStringW, ProfileTextShape,
              GetPrivateProfileStringWFn>("GetPrivateProfileStringW",
                                          Group::kSettings, seam::kReadsDisk,
                                          SystemGetPrivateProfileStringW),
    MakeEntry<kWritePrivateProfileStringW, Plain<FailsWith::kZero>,
              WritePrivateProfileStringWFn>(
        "WritePrivateProfileStringW", Group::kSettings, seam::kChangesDisk,
        SystemWritePrivateProfileStringW),
    MakeEntry<kCryptProtectData, Plain<FailsWith::kZero>, CryptProtectDataFn>(
        "CryptProtectData", Group::kProtection, 0, SystemCryptProtectData),
    MakeEntry<kCryptUnprotectData, Plain<FailsWith::kZero>,
              CryptUnprotectDataFn>("CryptUnprotectData", Group::kProtection, 0,
                                    SystemCryptUnprotectData),
    MakeEntry<kTime, Plain<FailsWith::kAllOnes>, TimeFn>("time", Group::kClock,
                                                         0, SystemTime),
    MakeEntry<kGetSystemTime, NeverFails, GetSystemTimeFn>(
        "GetSystemTime", Group::kClock, 0, SystemGetSystemTime),
    MakeEntry<kSystemTimeToFileTime, Plain<FailsWith::kZero>,
              SystemTimeToFileTimeFn>("SystemTimeToFileTime", Group::kClock, 0,
                                      SystemSystemTimeToFileTime),
    MakeEntry<kGetModuleFileNameW, Plain<FailsWith::kZero>,
              GetModuleFileNameWFn>("GetModuleFileNameW",
                                    Group::kExecutablePath, 0,
                                    SystemGetModuleFileNameW),
    MakeEntry<kGetModuleHandleW, Plain<FailsWith::kZero>, GetModuleHandleWFn>(
        "GetModuleHandleW", Group::kModules, 0, SystemGetModuleHandleW),
    MakeEntry<kGetProcAddress, Plain<FailsWith::kZero>, GetProcAddressFn>(
        "GetProcAddress", Group::kModules, 0, SystemGetProcAddress),
    MakeEntry<kGetFileType, Plain<FailsWith::kZero>, GetFileTypeFn>(
        "GetFileType", Group::kFiles, seam::kReadsDisk, SystemGetFileType),
    MakeEntry<kGetFinalPathNameByHandleW, Plain<FailsWith::kZero>,
              GetFinalPathNameByHandleWFn>("GetFinalPathNameByHandleW",
                                           Group::kPaths, seam::kReadsDisk,
                                           SystemGetFinalPathNameByHandleW),
};
const size_t syscalls::kSystemCallCount = win32::sys::kCallCount;

void syscalls::EndProcessNow(int exitCode) {
  // No exit code of the C runtime runs, so no stream buffer is flushed.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
  _exit(exitCode);
}

// Values in place of the system's, for the seam.
namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kEpochDifference = 11644473600u;

uint64_t frozenSeconds = 0;
time_t FrozenTime(time_t* out) {
  const auto now = static_cast<time_t>(frozenSeconds);
  if (out != nullptr) *out = now;
  return now;
}
void FrozenSystemTime(SYSTEMTIME* now) {
  const uint64_t ticks = (frozenSeconds + kEpochDifference) * 10000000u;
  FILETIME fileTime;
  fileTime.dwLowDateTime = static_cast<DWORD>(ticks);
  fileTime.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  FileTimeToSystemTime(&fileTime, now);
}

uint64_t reportedSize = 0;
BOOL SizeReported(HANDLE file, LARGE_INTEGER* size) {
  if (!::GetFileSizeEx(file, size)) return FALSE;
  size->QuadPart = static_cast<LONGLONG>(reportedSize);
  return TRUE;
}

std::u16string hiddenModule;
HMODULE ModuleHandleHiding(const wchar_t* name) {
  if (name != nullptr) {
    const wchar_t* slash = std::wcsrchr(name, L'\\');
    const auto* base =
        reinterpret_cast<const char16_t*>(slash == nullptr ? name : slash + 1);
    if (ascii::EqualFolded(base, hiddenModule.c_str())) return nullptr;
  }
  return ::GetModuleHandleW(name);
}

template <typename Fn>
void Replace(const char* name, Fn fn) {
  seam::SetSystemCall(name, reinterpret_cast<seam::AnyCall>(fn));
}

}  // namespace

void seam::FreezeClock(uint64_t unixSeconds) {
  frozenSeconds = unixSeconds;
  Replace("time", &FrozenTime);
  Replace("GetSystemTime", &FrozenSystemTime);
}

void seam::ReportFileSize(uint64_t size) {
  reportedSize = size;
  Replace("GetFileSizeEx", &SizeReported);
}

void seam::HideLoadedModule(const char16_t* moduleName) {
  hiddenModule = moduleName != nullptr ? moduleName : u"";
  Replace("GetModuleHandleW", &ModuleHandleHiding);
}

}  // namespace lobbystore::platform
