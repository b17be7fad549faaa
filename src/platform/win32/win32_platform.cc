// The Windows backend: the real Win32 calls, nothing re-implemented. Paths
// and texts cross as wchar_t, which is 16-bit here like char16_t.
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/win32/system_calls.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t));

namespace lobbystore::platform {

namespace sys = win32::sys;

namespace {

const wchar_t* Wide(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}

HANDLE ToHandle(NativeHandle file) { return reinterpret_cast<HANDLE>(file); }

bool Fail(DWORD code) {
  ::SetLastError(code);
  return false;
}

// Windows refuses to change a file that carries the read-only attribute,
// but Wine run as root (as CI does) maps the attribute to permission bits
// that root ignores, and would truncate or overwrite the file. Asking first
// gives the same answer as the real system everywhere.
bool IsReadOnlyFile(const wchar_t* path) {
  DWORD attributes = sys::GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace

namespace {

// Only a file on a disk is a data file: a device (NUL, CON, COM1) or a pipe
// is refused before a read could hang or spin on it.
bool IsDiskFile(HANDLE handle) {
  const DWORD type = sys::GetFileType(handle);
  if (type == FILE_TYPE_DISK) return true;
  if (type != FILE_TYPE_UNKNOWN || ::GetLastError() == NO_ERROR) {
    ::SetLastError(ERROR_ACCESS_DENIED);
  }
  return false;
}

}  // namespace

NativeHandle backend::OpenFile(const char16_t* path, Access access, Share share,
                               Disposition disposition) {
  DWORD desired = 0;
  switch (access) {
    case Access::kRead:
      desired = GENERIC_READ;
      break;
    case Access::kWrite:
      desired = GENERIC_WRITE;
      break;
    case Access::kReadWrite:
      desired = GENERIC_READ | GENERIC_WRITE;
      break;
    default:
      Fail(ERROR_INVALID_PARAMETER);
      return kInvalidHandle;
  }
  DWORD creation = 0;
  switch (disposition) {
    case Disposition::kCreateAlways:
      creation = CREATE_ALWAYS;
      break;
    case Disposition::kCreateNew:
      creation = CREATE_NEW;
      break;
    case Disposition::kOpenAlways:
      creation = OPEN_ALWAYS;
      break;
    case Disposition::kOpenExisting:
      creation = OPEN_EXISTING;
      break;
    default:
      Fail(ERROR_INVALID_PARAMETER);
      return kInvalidHandle;
  }
  if ((desired & GENERIC_WRITE) != 0 || creation == CREATE_ALWAYS) {
    if (IsReadOnlyFile(Wide(path))) {
      Fail(ERROR_ACCESS_DENIED);
      return kInvalidHandle;
    }
  }
  DWORD shareMode = share == Share::kRead ? FILE_SHARE_READ : 0;
  HANDLE handle = sys::CreateFileW(Wide(path), desired, shareMode, nullptr,
                                   creation, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return kInvalidHandle;
  if (!IsDiskFile(handle)) {
    const DWORD code = ::GetLastError();
    sys::CloseHandle(handle);
    Fail(code);
    return kInvalidHandle;
  }
  return reinterpret_cast<NativeHandle>(handle);
}

bool backend::ReadFromFile(NativeHandle file, void* buffer, uint32_t size,
                           uint32_t* got) {
  DWORD count = 0;
  BOOL ok = sys::ReadFile(ToHandle(file), buffer, size, &count, nullptr);
  *got = count;
  return ok != FALSE;
}

bool backend::ReadFromFileAt(NativeHandle file, uint64_t offset, void* buffer,
                             uint32_t size, uint32_t* got) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD count = 0;
  BOOL ok = sys::ReadFile(ToHandle(file), buffer, size, &count, &at);
  *got = count;
  // At an offset, the end of the file is an error; it is a short read here
  // as for the plain read.
  return ok != FALSE || GetLastError() == ERROR_HANDLE_EOF;
}

bool backend::WriteToFile(NativeHandle file, const void* data, uint32_t size,
                          uint32_t* written) {
  DWORD count = 0;
  BOOL ok = sys::WriteFile(ToHandle(file), data, size, &count, nullptr);
  *written = count;
  return ok != FALSE;
}

bool backend::SeekFile(NativeHandle file, int32_t distance, SeekOrigin origin,
                       uint32_t* newPosition) {
  DWORD method = FILE_BEGIN;
  switch (origin) {
    case SeekOrigin::kBegin:
      method = FILE_BEGIN;
      break;
    case SeekOrigin::kCurrent:
      method = FILE_CURRENT;
      break;
    case SeekOrigin::kEnd:
      method = FILE_END;
      break;
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
  // 0xFFFFFFFF is also a valid position; only the error code tells.
  ::SetLastError(NO_ERROR);
  DWORD position =
      sys::SetFilePointer(ToHandle(file), distance, nullptr, method);
  if (position == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
    return false;
  }
  *newPosition = position;
  return true;
}

bool backend::FileSize(NativeHandle file, uint64_t* size) {
  LARGE_INTEGER value;
  if (!sys::GetFileSizeEx(ToHandle(file), &value)) return false;
  *size = static_cast<uint64_t>(value.QuadPart);
  return true;
}

bool backend::LockRange(NativeHandle file, uint32_t offset, uint32_t length) {
  return sys::LockFile(ToHandle(file), offset, 0, length, 0) != FALSE;
}

bool backend::UnlockRange(NativeHandle file, uint32_t offset, uint32_t length) {
  return sys::UnlockFile(ToHandle(file), offset, 0, length, 0) != FALSE;
}

bool backend::FlushFile(NativeHandle file) {
  return sys::FlushFileBuffers(ToHandle(file)) != FALSE;
}

bool backend::CloseFile(NativeHandle file) {
  return sys::CloseHandle(ToHandle(file)) != FALSE;
}

namespace {

// "\\?\C:\x" as "C:\x" while it is short enough for the calls without
// the prefix; a longer path keeps it.
std::u16string WithoutLongPrefix(std::u16string path) {
  if (path.size() > 6 && path.size() - 4 < MAX_PATH &&
      path.compare(0, 4, u"\\\\?\\") == 0 && path[5] == u':') {
    path.erase(0, 4);
  }
  return path;
}

}  // namespace

// A file link is followed to the file it ends at, so that the replacement is
// written beside that file and the link stays a link. A dangling link leads
// to no file and is replaced as itself.
bool backend::FinalTarget(const char16_t* path, std::u16string* target) {
  const DWORD attributes = sys::GetFileAttributesW(Wide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *target = path;
    return true;
  }
  HANDLE file = sys::CreateFileW(
      Wide(path), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
      return false;
    }
    *target = path;
    return true;
  }
  std::u16string final(32768, u'\0');
  const DWORD length = sys::GetFinalPathNameByHandleW(
      file, reinterpret_cast<wchar_t*>(final.data()),
      static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
  const DWORD code = ::GetLastError();
  sys::CloseHandle(file);
  if (length == 0 || length >= final.size()) return Fail(code);
  final.resize(length);
  *target = WithoutLongPrefix(std::move(final));
  return true;
}

bool backend::CopyFileMode(NativeHandle, NativeHandle) { return true; }

bool backend::DeletePath(const char16_t* path) {
  if (IsReadOnlyFile(Wide(path))) return Fail(ERROR_ACCESS_DENIED);
  return sys::DeleteFileW(Wide(path)) != FALSE;
}

namespace {

// The attributes SetFileAttributesW and FILE_BASIC_INFO can set; the others
// (folder, compressed, ...) are reported but refused.
constexpr DWORD kSettableAttributes =
    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;

bool SetAttributesThrough(HANDLE file, DWORD attributes) {
  FILE_BASIC_INFO info = {};  // times of zero stay as they are
  info.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return sys::SetFileInformationByHandle(file, FileBasicInfo, &info,
                                         sizeof(info)) != FALSE;
}

bool MarkForDeletion(HANDLE file) {
  FILE_DISPOSITION_INFO info = {TRUE};
  return sys::SetFileInformationByHandle(file, FileDispositionInfo, &info,
                                         sizeof(info)) != FALSE;
}

// Windows 10 1809 and later delete a read-only file through a handle
// without touching the attribute. The headers offer these names only to
// builds for that version, so they are spelled out here.
constexpr auto kFileDispositionInfoEx =
    static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionIgnoreReadOnly = 0x10;

bool MarkForDeletionIgnoringReadOnly(HANDLE file) {
  DWORD flags = kDispositionDelete | kDispositionIgnoreReadOnly;
  return sys::SetFileInformationByHandle(file, kFileDispositionInfoEx, &flags,
                                         sizeof(flags)) != FALSE;
}

// How a system or a file system without that flag says so.
bool IsUnknownRequest(DWORD code) {
  return code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED ||
         code == ERROR_INVALID_FUNCTION;
}

// Elsewhere the attribute comes off through the handle for the mark and,
// when other links share it (or the mark fails), goes back on at once.
bool MarkForDeletionClearingReadOnly(HANDLE file,
                                     const BY_HANDLE_FILE_INFORMATION& info) {
  const DWORD attributes = info.dwFileAttributes & kSettableAttributes;
  if (!SetAttributesThrough(file, attributes & ~FILE_ATTRIBUTE_READONLY)) {
    return false;
  }
  const bool marked = MarkForDeletion(file);
  if (!marked || info.nNumberOfLinks > 1) {
    const DWORD saved = GetLastError();
    SetAttributesThrough(file, attributes);
    ::SetLastError(saved);
  }
  return marked;
}

// Deletes a read-only file through a handle of its own: the name goes when
// the handle closes. DELETE access shares with no handle of ours, so a file
// held open is refused with a sharing violation as DeleteFileW refuses it.
bool DeleteReadOnlyFile(const wchar_t* path) {
  HANDLE file = sys::CreateFileW(
      path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = sys::GetFileInformationByHandle(file, &info) != FALSE;
  if (ok && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ok = Fail(ERROR_ACCESS_DENIED);
  }
  ok = ok && (MarkForDeletionIgnoringReadOnly(file) ||
              (IsUnknownRequest(GetLastError()) &&
               MarkForDeletionClearingReadOnly(file, info)));
  const DWORD saved = GetLastError();
  sys::CloseHandle(file);
  if (!ok) ::SetLastError(saved);
  return ok;
}

}  // namespace

bool backend::DeletePathIgnoringReadOnly(const char16_t* path) {
  if (!IsReadOnlyFile(Wide(path))) return sys::DeleteFileW(Wide(path)) != FALSE;
  return DeleteReadOnlyFile(Wide(path));
}

bool backend::MovePath(const char16_t* from, const char16_t* to, bool replace) {
  DWORD flags = MOVEFILE_COPY_ALLOWED;
  if (replace) {
    if (IsReadOnlyFile(Wide(to))) return Fail(ERROR_ACCESS_DENIED);
    flags |= MOVEFILE_REPLACE_EXISTING;
  }
  return sys::MoveFileExW(Wide(from), Wide(to), flags) != FALSE;
}

bool backend::MakeFolder(const char16_t* path) {
  return sys::CreateDirectoryW(Wide(path), nullptr) != FALSE;
}

bool backend::IsFolder(const char16_t* path) {
  const DWORD attributes = sys::GetFileAttributesW(Wide(path));
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool backend::RemoveEmptyFolder(const char16_t* path) {
  return sys::RemoveDirectoryW(Wide(path)) != FALSE;
}

// NTFS logs a rename itself; the folder needs no flush of its own.
bool backend::FlushFolderEntries(const char16_t*) { return true; }

uint32_t backend::CurrentProcessId() { return GetCurrentProcessId(); }

uint64_t backend::ClockTicks() {
  LARGE_INTEGER now = {};
  QueryPerformanceCounter(&now);
  return static_cast<uint64_t>(now.QuadPart);
}

bool backend::SetReadOnlyAttribute(const char16_t* path, bool readOnly) {
  DWORD attributes = sys::GetFileAttributesW(Wide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  attributes &= kSettableAttributes;
  if (readOnly) {
    attributes |= FILE_ATTRIBUTE_READONLY;
  } else {
    attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  }
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  return sys::SetFileAttributesW(Wide(path), attributes) != FALSE;
}

void* backend::FindModuleExport(const char16_t* moduleName,
                                const char* exportName) {
  HMODULE module = sys::GetModuleHandleW(Wide(moduleName));
  if (module == nullptr) return nullptr;
  return reinterpret_cast<void*>(sys::GetProcAddress(module, exportName));
}

uint32_t backend::CurrentUnixTime() {
  return static_cast<uint32_t>(sys::Time(nullptr));
}

bool backend::CurrentFileTimeSeconds(uint64_t* seconds) {
  SYSTEMTIME now;
  sys::GetSystemTime(&now);
  FILETIME fileTime;
  if (!sys::SystemTimeToFileTime(&now, &fileTime)) return false;
  uint64_t ticks = (static_cast<uint64_t>(fileTime.dwHighDateTime) << 32) |
                   fileTime.dwLowDateTime;
  *seconds = ticks / 10000000u;
  return true;
}

uint32_t ErrorSharingViolation() { return ERROR_SHARING_VIOLATION; }
uint32_t ErrorDiskFull() { return ERROR_DISK_FULL; }
uint32_t ErrorIo() { return ERROR_IO_DEVICE; }
uint32_t ErrorAccessDenied() { return ERROR_ACCESS_DENIED; }

bool IsNotFoundError(uint32_t code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

uint32_t LastError() { return GetLastError(); }
void SetLastError(uint32_t code) { ::SetLastError(code); }

bool PathExists(const char16_t* path) {
  if (path == nullptr || path[0] == 0) return false;
  return sys::GetFileAttributesW(Wide(path)) != INVALID_FILE_ATTRIBUTES;
}

bool IsReadOnly(const char16_t* path) {
  if (path == nullptr || path[0] == 0) return false;
  DWORD attributes = sys::GetFileAttributesW(Wide(path));
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool IsAbsolutePath(const char16_t* path) {
  if (path == nullptr) return false;
  if (path[0] == u'\\' && path[1] == u'\\') return true;
  for (const char16_t* c = path; *c != 0; ++c) {
    if (*c == u':') return true;
  }
  return false;
}

bool IsPathSeparator(char16_t c) { return c == u'\\'; }

namespace backend {

uint32_t ErrorInvalidParameter() { return ERROR_INVALID_PARAMETER; }
uint32_t ErrorInvalidHandle() { return ERROR_INVALID_HANDLE; }
uint32_t ErrorInsufficientBuffer() { return ERROR_INSUFFICIENT_BUFFER; }

uint32_t ExecutablePath(char16_t* out, uint32_t capacity) {
  DWORD length = sys::GetModuleFileNameW(
      nullptr, reinterpret_cast<wchar_t*>(out), capacity);
  // A full buffer means the path was cut (and, on older systems, left
  // unterminated); a cut path names the wrong folder, so refuse it.
  if (length == 0 || length >= capacity) {
    out[0] = 0;
    if (length != 0) ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  out[length] = 0;
  return length;
}

}  // namespace backend

}  // namespace lobbystore::platform
