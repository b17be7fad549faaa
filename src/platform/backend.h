// What each backend provides to the shared half of the platform layer
// (file.cc, stdio_file.cc) beyond platform.h: the whole operations, each
// built on the backend's system-call table. Arguments have been checked.
// Not for use outside src/platform and its tests.
#ifndef LOBBYSTORE_PLATFORM_BACKEND_H_
#define LOBBYSTORE_PLATFORM_BACKEND_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "platform/stdio_file.h"

namespace lobbystore::platform::backend {

// Codes for refusals made before the system is asked.
uint32_t ErrorInvalidParameter();
uint32_t ErrorInvalidHandle();
uint32_t ErrorInsufficientBuffer();

// Files, with the contracts of File's members.
NativeHandle OpenFile(const char16_t* path, Access access, Share share,
                      Disposition disposition);
bool ReadFromFile(NativeHandle file, void* buffer, uint32_t size,
                  uint32_t* got);
bool ReadFromFileAt(NativeHandle file, uint64_t offset, void* buffer,
                    uint32_t size, uint32_t* got);
bool WriteToFile(NativeHandle file, const void* data, uint32_t size,
                 uint32_t* written);
bool SeekFile(NativeHandle file, int32_t distance, SeekOrigin origin,
              uint32_t* newPosition);
bool FileSize(NativeHandle file, uint64_t* size);
bool LockRange(NativeHandle file, uint32_t offset, uint32_t length);
bool UnlockRange(NativeHandle file, uint32_t offset, uint32_t length);
bool FlushFile(NativeHandle file);
bool CloseFile(NativeHandle file);

// Paths, with the contracts of the functions in platform.h.
bool DeletePath(const char16_t* path);
bool DeletePathIgnoringReadOnly(const char16_t* path);
bool MovePath(const char16_t* from, const char16_t* to, bool replace);
bool MakeFolder(const char16_t* path);
// Whether path names a folder (through a link, as the paths are followed).
bool IsFolder(const char16_t* path);
bool RemoveEmptyFolder(const char16_t* path);
bool RemoveEntryTree(const char16_t* folder, const char16_t* name);
bool SetReadOnlyAttribute(const char16_t* path, bool readOnly);
bool FlushFolderEntries(const char16_t* path);
bool FinalTarget(const char16_t* path, std::u16string* target);
bool CopyFileMode(NativeHandle source, NativeHandle copy);

// Process.
// The id of this process, unique among the running ones.
uint32_t CurrentProcessId();
// Ticks of a clock that moves on; only its low bits are used, as variety.
uint64_t ClockTicks();

void* FindModuleExport(const char16_t* moduleName, const char* exportName);
uint32_t CurrentUnixTime();
bool CurrentFileTimeSeconds(uint64_t* seconds);
// The real executable path, with the contract of platform::ExecutablePath.
uint32_t ExecutablePath(char16_t* out, uint32_t capacity);

// C runtime streams. Each backend opens them its own way and hands out
// its table's stream calls; what is done with them is shared
// (stdio_file.cc).
StdioStream OpenStdioStream(const char16_t* path, StdioMode mode);
NativeHandle StdioNativeHandle(StdioStream stream);
struct StdioCalls {
  size_t (*read)(void* buffer, size_t size, size_t count, FILE* stream);
  size_t (*write)(const void* data, size_t size, size_t count, FILE* stream);
  int (*flush)(FILE* stream);
  int (*seek)(FILE* stream, int64_t offset, int whence);
  int64_t (*tell)(FILE* stream);
  int (*close)(FILE* stream);
};
const StdioCalls& Stdio();

}  // namespace lobbystore::platform::backend

#endif  // LOBBYSTORE_PLATFORM_BACKEND_H_
