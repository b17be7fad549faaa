// The Windows backend's one table of system calls: every call that can fail
// goes through sys::X, which costs one indirect call, so that the test seam
// (system_call_seam.h) can fail it, shorten it or end the process there.
// Internal to src/platform.
#ifndef LOBBYSTORE_PLATFORM_WIN32_SYSTEM_CALLS_H_
#define LOBBYSTORE_PLATFORM_WIN32_SYSTEM_CALLS_H_

// wincrypt.h needs the types of windows.h first.
// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on
// <windows.h> renames these to their W forms; the platform's keep their own.
#undef DeleteFile
#undef MoveFile

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "platform/system_call_table.h"

namespace lobbystore::platform::win32::sys {

enum Call : size_t {
  kCreateFileW,
  kReadFile,
  kWriteFile,
  kSetFilePointer,
  kGetFileSizeEx,
  kLockFile,
  kUnlockFile,
  kCloseHandle,
  kFlushFileBuffers,
  kWfopen,
  kFread,
  kFwrite,
  kFflush,
  kFseeki64,
  kFtelli64,
  kFileno,
  kGetOsfhandle,
  kFclose,
  kGetFileAttributesW,
  kSetFileAttributesW,
  kDeleteFileW,
  kGetFileInformationByHandle,
  kSetFileInformationByHandle,
  kMoveFileExW,
  kCreateDirectoryW,
  kRemoveDirectoryW,
  kFindFirstFileW,
  kFindNextFileW,
  kFindClose,
  kGetPrivateProfileIntW,
  kGetPrivateProfileStringW,
  kWritePrivateProfileStringW,
  kCryptProtectData,
  kCryptUnprotectData,
  kTime,
  kGetSystemTime,
  kSystemTimeToFileTime,
  kGetModuleFileNameW,
  kGetModuleHandleW,
  kGetProcAddress,
  kGetFileType,
  kGetFinalPathNameByHandleW,
  kCallCount,
};

using CreateFileWFn = HANDLE (*)(const wchar_t*, DWORD, DWORD,
                                 SECURITY_ATTRIBUTES*, DWORD, DWORD, HANDLE);
using ReadFileFn = BOOL (*)(HANDLE, void*, DWORD, DWORD*, OVERLAPPED*);
using WriteFileFn = BOOL (*)(HANDLE, const void*, DWORD, DWORD*, OVERLAPPED*);
using SetFilePointerFn = DWORD (*)(HANDLE, LONG, LONG*, DWORD);
using GetFileSizeExFn = BOOL (*)(HANDLE, LARGE_INTEGER*);
using LockFileFn = BOOL (*)(HANDLE, DWORD, DWORD, DWORD, DWORD);
using UnlockFileFn = BOOL (*)(HANDLE, DWORD, DWORD, DWORD, DWORD);
using CloseHandleFn = BOOL (*)(HANDLE);
using FlushFileBuffersFn = BOOL (*)(HANDLE);
using WfopenFn = FILE* (*)(const wchar_t*, const wchar_t*);
using FreadFn = size_t (*)(void*, size_t, size_t, FILE*);
using FwriteFn = size_t (*)(const void*, size_t, size_t, FILE*);
using FflushFn = int (*)(FILE*);
using Fseeki64Fn = int (*)(FILE*, int64_t, int);
using Ftelli64Fn = int64_t (*)(FILE*);
using FilenoFn = int (*)(FILE*);
using GetOsfhandleFn = intptr_t (*)(int);
using FcloseFn = int (*)(FILE*);
using GetFileAttributesWFn = DWORD (*)(const wchar_t*);
using SetFileAttributesWFn = BOOL (*)(const wchar_t*, DWORD);
using DeleteFileWFn = BOOL (*)(const wchar_t*);
using GetFileInformationByHandleFn = BOOL (*)(HANDLE,
                                              BY_HANDLE_FILE_INFORMATION*);
using SetFileInformationByHandleFn = BOOL (*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS,
                                              void*, DWORD);
using MoveFileExWFn = BOOL (*)(const wchar_t*, const wchar_t*, DWORD);
using CreateDirectoryWFn = BOOL (*)(const wchar_t*, SECURITY_ATTRIBUTES*);
using RemoveDirectoryWFn = BOOL (*)(const wchar_t*);
using FindFirstFileWFn = HANDLE (*)(const wchar_t*, WIN32_FIND_DATAW*);
using FindNextFileWFn = BOOL (*)(HANDLE, WIN32_FIND_DATAW*);
using FindCloseFn = BOOL (*)(HANDLE);
using GetPrivateProfileIntWFn = UINT (*)(const wchar_t*, const wchar_t*, INT,
                                         const wchar_t*);
using GetPrivateProfileStringWFn = DWORD (*)(const wchar_t*, const wchar_t*,
                                             const wchar_t*, wchar_t*, DWORD,
                                             const wchar_t*);
using WritePrivateProfileStringWFn = BOOL (*)(const wchar_t*, const wchar_t*,
                                              const wchar_t*, const wchar_t*);
using CryptProtectDataFn = BOOL (*)(DATA_BLOB*, const wchar_t*, DATA_BLOB*,
                                    void*, CRYPTPROTECT_PROMPTSTRUCT*, DWORD,
                                    DATA_BLOB*);
using CryptUnprotectDataFn = BOOL (*)(DATA_BLOB*, wchar_t**, DATA_BLOB*, void*,
                                      CRYPTPROTECT_PROMPTSTRUCT*, DWORD,
                                      DATA_BLOB*);
using TimeFn = time_t (*)(time_t*);
using GetSystemTimeFn = void (*)(SYSTEMTIME*);
using SystemTimeToFileTimeFn = BOOL (*)(const SYSTEMTIME*, FILETIME*);
using GetModuleFileNameWFn = DWORD (*)(HMODULE, wchar_t*, DWORD);
using GetModuleHandleWFn = HMODULE (*)(const wchar_t*);
using GetProcAddressFn = FARPROC (*)(HMODULE, const char*);
using GetFileTypeFn = DWORD (*)(HANDLE);
using GetFinalPathNameByHandleWFn = DWORD (*)(HANDLE, wchar_t*, DWORD, DWORD);

inline HANDLE CreateFileW(const wchar_t* path, DWORD access, DWORD share,
                          SECURITY_ATTRIBUTES* security, DWORD creation,
                          DWORD flags, HANDLE model) {
  return syscalls::Current<CreateFileWFn>(kCreateFileW)(
      path, access, share, security, creation, flags, model);
}
inline BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* done,
                     OVERLAPPED* overlapped) {
  return syscalls::Current<ReadFileFn>(kReadFile)(file, buffer, size, done,
                                                  overlapped);
}
inline BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* done,
                      OVERLAPPED* overlapped) {
  return syscalls::Current<WriteFileFn>(kWriteFile)(file, data, size, done,
                                                    overlapped);
}
inline DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh,
                            DWORD method) {
  return syscalls::Current<SetFilePointerFn>(kSetFilePointer)(
      file, distance, distanceHigh, method);
}
inline BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
  return syscalls::Current<GetFileSizeExFn>(kGetFileSizeEx)(file, size);
}
inline BOOL LockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh,
                     DWORD lengthLow, DWORD lengthHigh) {
  return syscalls::Current<LockFileFn>(kLockFile)(file, offsetLow, offsetHigh,
                                                  lengthLow, lengthHigh);
}
inline BOOL UnlockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh,
                       DWORD lengthLow, DWORD lengthHigh) {
  return syscalls::Current<UnlockFileFn>(kUnlockFile)(
      file, offsetLow, offsetHigh, lengthLow, lengthHigh);
}
inline BOOL CloseHandle(HANDLE handle) {
  return syscalls::Current<CloseHandleFn>(kCloseHandle)(handle);
}
inline BOOL FlushFileBuffers(HANDLE file) {
  return syscalls::Current<FlushFileBuffersFn>(kFlushFileBuffers)(file);
}
inline FILE* Wfopen(const wchar_t* path, const wchar_t* mode) {
  return syscalls::Current<WfopenFn>(kWfopen)(path, mode);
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
inline int Fseeki64(FILE* stream, int64_t offset, int whence) {
  return syscalls::Current<Fseeki64Fn>(kFseeki64)(stream, offset, whence);
}
inline int64_t Ftelli64(FILE* stream) {
  return syscalls::Current<Ftelli64Fn>(kFtelli64)(stream);
}
inline int Fileno(FILE* stream) {
  return syscalls::Current<FilenoFn>(kFileno)(stream);
}
inline intptr_t GetOsfhandle(int descriptor) {
  return syscalls::Current<GetOsfhandleFn>(kGetOsfhandle)(descriptor);
}
inline int Fclose(FILE* stream) {
  return syscalls::Current<FcloseFn>(kFclose)(stream);
}
inline DWORD GetFileAttributesW(const wchar_t* path) {
  return syscalls::Current<GetFileAttributesWFn>(kGetFileAttributesW)(path);
}
inline BOOL SetFileAttributesW(const wchar_t* path, DWORD attributes) {
  return syscalls::Current<SetFileAttributesWFn>(kSetFileAttributesW)(
      path, attributes);
}
inline BOOL DeleteFileW(const wchar_t* path) {
  return syscalls::Current<DeleteFileWFn>(kDeleteFileW)(path);
}
inline BOOL GetFileInformationByHandle(HANDLE file,
                                       BY_HANDLE_FILE_INFORMATION* info) {
  return syscalls::Current<GetFileInformationByHandleFn>(
      kGetFileInformationByHandle)(file, info);
}
inline BOOL SetFileInformationByHandle(HANDLE file,
                                       FILE_INFO_BY_HANDLE_CLASS kind,
                                       void* info, DWORD size) {
  return syscalls::Current<SetFileInformationByHandleFn>(
      kSetFileInformationByHandle)(file, kind, info, size);
}
inline BOOL MoveFileExW(const wchar_t* from, const wchar_t* to, DWORD flags) {
  return syscalls::Current<MoveFileExWFn>(kMoveFileExW)(from, to, flags);
}
inline BOOL CreateDirectoryW(const wchar_t* path,
                             SECURITY_ATTRIBUTES* security) {
  return syscalls::Current<CreateDirectoryWFn>(kCreateDirectoryW)(path,
                                                                  security);
}
inline BOOL RemoveDirectoryW(const wchar_t* path) {
  return syscalls::Current<RemoveDirectoryWFn>(kRemoveDirectoryW)(path);
}
inline HANDLE FindFirstFileW(const wchar_t* pattern, WIN32_FIND_DATAW* data) {
  return syscalls::Current<FindFirstFileWFn>(kFindFirstFileW)(pattern, data);
}
inline BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data) {
  return syscalls::Current<FindNextFileWFn>(kFindNextFileW)(search, data);
}
inline BOOL FindClose(HANDLE search) {
  return syscalls::Current<FindCloseFn>(kFindClose)(search);
}
inline UINT GetPrivateProfileIntW(const wchar_t* section, const wchar_t* key,
                                  INT fallback, const wchar_t* path) {
  return syscalls::Current<GetPrivateProfileIntWFn>(kGetPrivateProfileIntW)(
      section, key, fallback, path);
}
inline DWORD GetPrivateProfileStringW(const wchar_t* section,
                                      const wchar_t* key,
                                      const wchar_t* fallback, wchar_t* out,
                                      DWORD capacity, const wchar_t* path) {
  return syscalls::Current<GetPrivateProfileStringWFn>(
      kGetPrivateProfileStringW)(section, key, fallback, out, capacity, path);
}
inline BOOL WritePrivateProfileStringW(const wchar_t* section,
                                       const wchar_t* key, const wchar_t* value,
                                       const wchar_t* path) {
  return syscalls::Current<WritePrivateProfileStringWFn>(
      kWritePrivateProfileStringW)(section, key, value, path);
}
inline BOOL CryptProtectData(DATA_BLOB* in, const wchar_t* description,
                             DATA_BLOB* entropy, void* reserved,
                             CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags,
                             DATA_BLOB* out) {
  return syscalls::Current<CryptProtectDataFn>(kCryptProtectData)(
      in, description, entropy, reserved, prompt, flags, out);
}
inline BOOL CryptUnprotectData(DATA_BLOB* in, wchar_t** description,
                               DATA_BLOB* entropy, void* reserved,
                               CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags,
                               DATA_BLOB* out) {
  return syscalls::Current<CryptUnprotectDataFn>(kCryptUnprotectData)(
      in, description, entropy, reserved, prompt, flags, out);
}
inline time_t Time(time_t* out) {
  return syscalls::Current<TimeFn>(kTime)(out);
}
inline void GetSystemTime(SYSTEMTIME* now) {
  syscalls::Current<GetSystemTimeFn>(kGetSystemTime)(now);
}
inline BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime) {
  return syscalls::Current<SystemTimeToFileTimeFn>(kSystemTimeToFileTime)(
      time, fileTime);
}
inline DWORD GetModuleFileNameW(HMODULE module, wchar_t* out, DWORD capacity) {
  return syscalls::Current<GetModuleFileNameWFn>(kGetModuleFileNameW)(
      module, out, capacity);
}
inline HMODULE GetModuleHandleW(const wchar_t* name) {
  return syscalls::Current<GetModuleHandleWFn>(kGetModuleHandleW)(name);
}
inline FARPROC GetProcAddress(HMODULE module, const char* name) {
  return syscalls::Current<GetProcAddressFn>(kGetProcAddress)(module, name);
}
// FILE_TYPE_UNKNOWN with the reason in GetLastError when it fails.
inline DWORD GetFileType(HANDLE file) {
  return syscalls::Current<GetFileTypeFn>(kGetFileType)(file);
}
inline DWORD GetFinalPathNameByHandleW(HANDLE file, wchar_t* out,
                                       DWORD capacity, DWORD flags) {
  return syscalls::Current<GetFinalPathNameByHandleWFn>(
      kGetFinalPathNameByHandleW)(file, out, capacity, flags);
}

}  // namespace lobbystore::platform::win32::sys

#endif  // LOBBYSTORE_PLATFORM_WIN32_SYSTEM_CALLS_H_
