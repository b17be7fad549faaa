// Every system call of the Windows backend, one row each:
//
//   X(Name, "name", result, (parameters), (arguments), the system's own,
//     group, classes, shape)
//
// system_calls.h makes of a row the index sys::kName, the type sys::NameFn
// and the wrapper sys::Name; system_calls.cc the function that calls the
// system (so that every pointer in the table has the default calling
// convention) and the table's entry; the testing library the checking
// wrapper from the last three columns (the seam's group, the classes of
// every such call, and the shape that says how it fails and is shortened).
// A new call is one row here, in the order of the table.
#ifndef LOBBYSTORE_PLATFORM_WIN32_SYSTEM_CALL_LIST_H_
#define LOBBYSTORE_PLATFORM_WIN32_SYSTEM_CALL_LIST_H_

// clang-format off
#define LOBBYSTORE_WIN32_SYSTEM_CALLS(X)                                       \
  X(CreateFileW, "CreateFileW", HANDLE,                                        \
    (const wchar_t* path, DWORD access, DWORD share,                           \
     SECURITY_ATTRIBUTES* security, DWORD creation, DWORD flags,               \
     HANDLE model),                                                            \
    (path, access, share, security, creation, flags, model), ::CreateFileW,    \
    Files, kOpensFile | kReadsDisk, CreateFileShape)                           \
  X(ReadFile, "ReadFile", BOOL,                                                \
    (HANDLE file, void* buffer, DWORD size, DWORD* done,                       \
     OVERLAPPED* overlapped),                                                  \
    (file, buffer, size, done, overlapped), ::ReadFile, Files,                 \
    kReadsData | kReadsDisk, Transfer)                                         \
  X(WriteFile, "WriteFile", BOOL,                                              \
    (HANDLE file, const void* data, DWORD size, DWORD* done,                   \
     OVERLAPPED* overlapped),                                                  \
    (file, data, size, done, overlapped), ::WriteFile, Files,                  \
    kWritesData | kChangesDisk, Transfer)                                      \
  X(SetFilePointer, "SetFilePointer", DWORD,                                   \
    (HANDLE file, LONG distance, LONG* distanceHigh, DWORD method),            \
    (file, distance, distanceHigh, method), ::SetFilePointer, Files,           \
    kMovesPosition, FailsAllOnes)                                              \
  X(GetFileSizeEx, "GetFileSizeEx", BOOL, (HANDLE file, LARGE_INTEGER* size),  \
    (file, size), ::GetFileSizeEx, Files, kReadsDisk, FailsZero)               \
  X(LockFile, "LockFile", BOOL,                                                \
    (HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow,          \
     DWORD lengthHigh),                                                        \
    (file, offsetLow, offsetHigh, lengthLow, lengthHigh), ::LockFile, Files,   \
    kLocksRange, LockShape<false>)                                             \
  X(UnlockFile, "UnlockFile", BOOL,                                            \
    (HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow,          \
     DWORD lengthHigh),                                                        \
    (file, offsetLow, offsetHigh, lengthLow, lengthHigh), ::UnlockFile, Files, \
    kLocksRange, LockShape<true>)                                              \
  X(CloseHandle, "CloseHandle", BOOL, (HANDLE handle), (handle),               \
    ::CloseHandle, Files, kClosesFile, ReleaseFailsZero)                       \
  X(FlushFileBuffers, "FlushFileBuffers", BOOL, (HANDLE file), (file),         \
    ::FlushFileBuffers, Files, kChangesDisk, FailsZero)                        \
  X(Wfopen, "_wfopen", FILE*, (const wchar_t* path, const wchar_t* mode),      \
    (path, mode), ::_wfopen, Streams, kOpensFile | kReadsDisk, WfopenShape)    \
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
  X(Fseeki64, "_fseeki64", int, (FILE* stream, int64_t offset, int whence),    \
    (stream, offset, whence), ::_fseeki64, Streams, kMovesPosition,            \
    FailsAllOnes)                                                              \
  X(Ftelli64, "_ftelli64", int64_t, (FILE* stream), (stream), ::_ftelli64,     \
    Streams, 0, FailsAllOnes)                                                  \
  X(Fileno, "_fileno", int, (FILE* stream), (stream), ::_fileno, Streams, 0,   \
    FailsAllOnes)                                                              \
  X(GetOsfhandle, "_get_osfhandle", intptr_t, (int descriptor), (descriptor),  \
    ::_get_osfhandle, Streams, 0, FailsAllOnes)                                \
  X(Fclose, "fclose", int, (FILE* stream), (stream), ::fclose, Streams,        \
    kClosesFile | kChangesDisk, ReleaseFailsAllOnes)                           \
  X(GetFileAttributesW, "GetFileAttributesW", DWORD, (const wchar_t* path),    \
    (path), ::GetFileAttributesW, Paths, kReadsDisk, FailsAllOnes)             \
  X(SetFileAttributesW, "SetFileAttributesW", BOOL,                            \
    (const wchar_t* path, DWORD attributes), (path, attributes),               \
    ::SetFileAttributesW, Paths, kChangesDisk, FailsZero)                      \
  X(DeleteFileW, "DeleteFileW", BOOL, (const wchar_t* path), (path),           \
    ::DeleteFileW, Paths, kChangesDisk | kDeletesFile, FailsZero)              \
  X(GetFileInformationByHandle, "GetFileInformationByHandle", BOOL,            \
    (HANDLE file, BY_HANDLE_FILE_INFORMATION* info), (file, info),             \
    ::GetFileInformationByHandle, Files, kReadsDisk, FailsZero)                \
  /* Sets attributes or marks the file for deletion. */                       \
  X(SetFileInformationByHandle, "SetFileInformationByHandle", BOOL,            \
    (HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* info, DWORD size),     \
    (file, kind, info, size), ::SetFileInformationByHandle, Files,             \
    kChangesDisk | kDeletesFile, FailsZero)                                    \
  X(MoveFileExW, "MoveFileExW", BOOL,                                          \
    (const wchar_t* from, const wchar_t* to, DWORD flags), (from, to, flags),  \
    ::MoveFileExW, Paths, kChangesDisk | kMovesFile, FailsZero)                \
  X(CreateDirectoryW, "CreateDirectoryW", BOOL,                                \
    (const wchar_t* path, SECURITY_ATTRIBUTES* security), (path, security),    \
    ::CreateDirectoryW, Paths, kChangesDisk, FailsZero)                        \
  X(RemoveDirectoryW, "RemoveDirectoryW", BOOL, (const wchar_t* path), (path), \
    ::RemoveDirectoryW, Paths, kChangesDisk, FailsZero)                        \
  X(FindFirstFileW, "FindFirstFileW", HANDLE,                                  \
    (const wchar_t* pattern, WIN32_FIND_DATAW* data), (pattern, data),         \
    ::FindFirstFileW, FolderSearch, kReadsDisk, FailsAllOnes)                  \
  X(FindNextFileW, "FindNextFileW", BOOL,                                      \
    (HANDLE search, WIN32_FIND_DATAW* data), (search, data), ::FindNextFileW,  \
    FolderSearch, kReadsDisk, FailsZero)                                       \
  X(FindClose, "FindClose", BOOL, (HANDLE search), (search), ::FindClose,      \
    FolderSearch, kClosesFile, ReleaseFailsZero)                               \
  X(GetPrivateProfileIntW, "GetPrivateProfileIntW", UINT,                      \
    (const wchar_t* section, const wchar_t* key, INT fallback,                 \
     const wchar_t* path),                                                     \
    (section, key, fallback, path), ::GetPrivateProfileIntW, Settings,         \
    kReadsDisk, FailsZero)                                                     \
  X(GetPrivateProfileStringW, "GetPrivateProfileStringW", DWORD,               \
    (const wchar_t* section, const wchar_t* key, const wchar_t* fallback,      \
     wchar_t* out, DWORD capacity, const wchar_t* path),                       \
    (section, key, fallback, out, capacity, path),                             \
    ::GetPrivateProfileStringW, Settings, kReadsDisk, ProfileTextShape)        \
  X(WritePrivateProfileStringW, "WritePrivateProfileStringW", BOOL,            \
    (const wchar_t* section, const wchar_t* key, const wchar_t* value,         \
     const wchar_t* path),                                                     \
    (section, key, value, path), ::WritePrivateProfileStringW, Settings,       \
    kChangesDisk, FailsZero)                                                   \
  X(CryptProtectData, "CryptProtectData", BOOL,                                \
    (DATA_BLOB* in, const wchar_t* description, DATA_BLOB* entropy,            \
     void* reserved, CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags,           \
     DATA_BLOB* out),                                                          \
    (in, description, entropy, reserved, prompt, flags, out),                  \
    ::CryptProtectData, Protection, 0, FailsZero)                              \
  X(CryptUnprotectData, "CryptUnprotectData", BOOL,                            \
    (DATA_BLOB* in, wchar_t** description, DATA_BLOB* entropy,                 \
     void* reserved, CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags,           \
     DATA_BLOB* out),                                                          \
    (in, description, entropy, reserved, prompt, flags, out),                  \
    ::CryptUnprotectData, Protection, 0, FailsZero)                            \
  X(Time, "time", time_t, (time_t* out), (out), ::time, Clock, 0,              \
    FailsAllOnes)                                                              \
  X(GetSystemTime, "GetSystemTime", void, (SYSTEMTIME* now), (now),            \
    ::GetSystemTime, Clock, 0, NeverFails)                                     \
  X(SystemTimeToFileTime, "SystemTimeToFileTime", BOOL,                        \
    (const SYSTEMTIME* time, FILETIME* fileTime), (time, fileTime),            \
    ::SystemTimeToFileTime, Clock, 0, FailsZero)                               \
  X(GetModuleFileNameW, "GetModuleFileNameW", DWORD,                           \
    (HMODULE module, wchar_t* out, DWORD capacity), (module, out, capacity),   \
    ::GetModuleFileNameW, ExecutablePath, 0, FailsZero)                        \
  X(GetModuleHandleW, "GetModuleHandleW", HMODULE, (const wchar_t* name),      \
    (name), ::GetModuleHandleW, Modules, 0, FailsZero)                         \
  X(GetProcAddress, "GetProcAddress", FARPROC,                                 \
    (HMODULE module, const char* name), (module, name), ::GetProcAddress,      \
    Modules, 0, FailsZero)                                                     \
  /* FILE_TYPE_UNKNOWN with the reason in GetLastError when it fails. */       \
  X(GetFileType, "GetFileType", DWORD, (HANDLE file), (file), ::GetFileType,   \
    Files, kReadsDisk, FailsZero)                                              \
  X(GetFinalPathNameByHandleW, "GetFinalPathNameByHandleW", DWORD,             \
    (HANDLE file, wchar_t* out, DWORD capacity, DWORD flags),                  \
    (file, out, capacity, flags), ::GetFinalPathNameByHandleW, Paths,          \
    kReadsDisk, FailsZero)
// clang-format on

#endif  // LOBBYSTORE_PLATFORM_WIN32_SYSTEM_CALL_LIST_H_
