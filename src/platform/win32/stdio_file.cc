// The C runtime's wide-character streams. _wfopen shares the file for
// reading and writing with other openers, as fopen does.
#include "platform/stdio_file.h"

#include <io.h>

#include <cstdio>

namespace lobbystore::platform {
namespace {

FILE* AsFile(StdioStream stream) { return static_cast<FILE*>(stream); }

StdioStream OpenStream(const char16_t* path, StdioMode mode) {
  const wchar_t* wideMode = mode == StdioMode::kReadBinary ? L"rb" : L"wb";
  return _wfopen(reinterpret_cast<const wchar_t*>(path), wideMode);
}

uint32_t ReadStream(StdioStream stream, void* buffer, uint32_t size) {
  return static_cast<uint32_t>(std::fread(buffer, 1, size, AsFile(stream)));
}

uint32_t WriteStream(StdioStream stream, const void* data, uint32_t size) {
  return static_cast<uint32_t>(std::fwrite(data, 1, size, AsFile(stream)));
}

bool FlushStream(StdioStream stream) {
  return std::fflush(AsFile(stream)) == 0;
}

bool SeekStream(StdioStream stream, int64_t offset, SeekOrigin origin) {
  const int whence = origin == SeekOrigin::kBegin ? SEEK_SET
                     : origin == SeekOrigin::kEnd ? SEEK_END
                                                  : SEEK_CUR;
  return _fseeki64(AsFile(stream), offset, whence) == 0;
}

bool TellStream(StdioStream stream, uint64_t* position) {
  const int64_t at = _ftelli64(AsFile(stream));
  if (at < 0) return false;
  *position = static_cast<uint64_t>(at);
  return true;
}

bool CloseStream(StdioStream stream) {
  return std::fclose(AsFile(stream)) == 0;
}

NativeHandle NativeOf(StdioStream stream) {
  const intptr_t handle = _get_osfhandle(_fileno(AsFile(stream)));
  return handle == -1 ? kInvalidHandle : static_cast<NativeHandle>(handle);
}

}  // namespace

const StdioCalls& DefaultStdioCalls() {
  static const StdioCalls calls = {OpenStream,  ReadStream, WriteStream,
                                   FlushStream, SeekStream, TellStream,
                                   CloseStream, NativeOf};
  return calls;
}

}  // namespace lobbystore::platform
