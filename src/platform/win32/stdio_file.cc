// The C runtime's wide-character streams. _wfopen shares the file for
// reading and writing with other openers, as fopen does.
#include "platform/stdio_file.h"

#include <io.h>

#include <cstdio>

#include "platform/backend.h"

namespace lobbystore::platform {
namespace {

FILE* AsFile(StdioStream stream) { return static_cast<FILE*>(stream); }

}  // namespace

StdioStream backend::OpenStdioStream(const char16_t* path, StdioMode mode) {
  const wchar_t* wideMode = mode == StdioMode::kReadBinary ? L"rb" : L"wb";
  return _wfopen(reinterpret_cast<const wchar_t*>(path), wideMode);
}

bool backend::SeekStdioStream(StdioStream stream, int64_t offset,
                              SeekOrigin origin) {
  const int whence = origin == SeekOrigin::kBegin ? SEEK_SET
                     : origin == SeekOrigin::kEnd ? SEEK_END
                                                  : SEEK_CUR;
  return _fseeki64(AsFile(stream), offset, whence) == 0;
}

bool backend::TellStdioStream(StdioStream stream, uint64_t* position) {
  const int64_t at = _ftelli64(AsFile(stream));
  if (at < 0) return false;
  *position = static_cast<uint64_t>(at);
  return true;
}

NativeHandle backend::StdioNativeHandle(StdioStream stream) {
  const intptr_t handle = _get_osfhandle(_fileno(AsFile(stream)));
  return handle == -1 ? kInvalidHandle : static_cast<NativeHandle>(handle);
}

}  // namespace lobbystore::platform
