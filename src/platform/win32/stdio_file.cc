// The C runtime's wide-character streams. _wfopen shares the file for
// reading and writing with other openers, as fopen does.
#include "platform/stdio_file.h"

#include <io.h>

#include "platform/backend.h"
#include "platform/win32/system_calls.h"

namespace lobbystore::platform {

namespace sys = win32::sys;

namespace {

FILE* AsFile(StdioStream stream) { return static_cast<FILE*>(stream); }

}  // namespace

StdioStream backend::OpenStdioStream(const char16_t* path, StdioMode mode) {
  const wchar_t* wideMode = mode == StdioMode::kReadBinary ? L"rb" : L"wb";
  FILE* file = sys::Wfopen(reinterpret_cast<const wchar_t*>(path), wideMode);
  if (file == nullptr) return nullptr;
  // Only a file on a disk is a data file, as for every other open.
  const DWORD type = sys::GetFileType(
      reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file))));
  if (type != FILE_TYPE_DISK) {
    sys::Fclose(file);
    ::SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return file;
}

bool backend::SeekStdioStream(StdioStream stream, int64_t offset,
                              SeekOrigin origin) {
  const int whence = origin == SeekOrigin::kBegin ? SEEK_SET
                     : origin == SeekOrigin::kEnd ? SEEK_END
                                                  : SEEK_CUR;
  return sys::Fseeki64(AsFile(stream), offset, whence) == 0;
}

bool backend::TellStdioStream(StdioStream stream, uint64_t* position) {
  const int64_t at = sys::Ftelli64(AsFile(stream));
  if (at < 0) return false;
  *position = static_cast<uint64_t>(at);
  return true;
}

uint32_t backend::ReadStdioStream(StdioStream stream, void* buffer,
                                  uint32_t size) {
  return static_cast<uint32_t>(sys::Fread(buffer, 1, size, AsFile(stream)));
}

uint32_t backend::WriteStdioStream(StdioStream stream, const void* data,
                                   uint32_t size) {
  return static_cast<uint32_t>(sys::Fwrite(data, 1, size, AsFile(stream)));
}

bool backend::FlushStdioStream(StdioStream stream) {
  return sys::Fflush(AsFile(stream)) == 0;
}

bool backend::CloseStdioStream(StdioStream stream) {
  return sys::Fclose(AsFile(stream)) == 0;
}

NativeHandle backend::StdioNativeHandle(StdioStream stream) {
  const intptr_t handle = sys::GetOsfhandle(sys::Fileno(AsFile(stream)));
  return handle == -1 ? kInvalidHandle : static_cast<NativeHandle>(handle);
}

}  // namespace lobbystore::platform
