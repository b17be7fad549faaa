// The C runtime's wide-character streams. _wfopen shares the file for
// reading and writing with other openers, as fopen does.
#include "platform/stdio_file.h"

#include <io.h>

#include "platform/backend.h"
#include "platform/win32/system_calls.h"

namespace lobbystore::platform {

namespace sys = win32::sys;

namespace {

// Carries out the backend's stream operations on C runtime FILE objects, casting the opaque
// StdioStream back to FILE* for each call. A stream from OpenStdioStream serves the other
// functions until CloseStdioStream; after that neither the stream nor a handle taken from it with
// StdioNativeHandle may be used. The calls go through the system-call table, and the runtime's
// results are turned into booleans, byte counts or kInvalidHandle.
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

const backend::StdioCalls& backend::Stdio() {
  static constexpr StdioCalls calls{sys::Fread,    sys::Fwrite,   sys::Fflush,
                                    sys::Fseeki64, sys::Ftelli64, sys::Fclose};
  return calls;
}

NativeHandle backend::StdioNativeHandle(StdioStream stream) {
  const intptr_t handle = sys::GetOsfhandle(sys::Fileno(AsFile(stream)));
  return handle == -1 ? kInvalidHandle : static_cast<NativeHandle>(handle);
}

}  // namespace lobbystore::platform
