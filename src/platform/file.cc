// The backend-neutral half of the platform layer: File and the thin
// wrappers over the backend's operations.
// Bad arguments are refused here, before any system call, so that no backend
// (and no test replacement) ever sees a null path or buffer.
#include <atomic>
#include <string>

#include "platform/backend.h"
#include "platform/executable_path.h"
#include "platform/platform.h"

namespace lobbystore::platform {

namespace {

bool Refuse(uint32_t code) {
  SetLastError(code);
  return false;
}

// Longer than any path either system hands out.
constexpr uint32_t kLongestPath = 32768;

const std::u16string* FindExecutablePathOnce() {
  std::atomic<const std::u16string*>& found = TheExecutablePath().found;
  const std::u16string* known = found.load(std::memory_order_acquire);
  if (known != nullptr) return known;
  std::u16string buffer(kLongestPath, u'\0');
  const uint32_t length = backend::ExecutablePath(buffer.data(), kLongestPath);
  if (length == 0) return nullptr;
  buffer.resize(length);
  const std::u16string* forgotten =
      TheExecutablePath().lastForgotten.load(std::memory_order_acquire);
  const bool reused = forgotten != nullptr && *forgotten == buffer;
  // A copy holds only the path, not the room it was asked with.
  const std::u16string* fresh = reused ? forgotten : new std::u16string(buffer);
  // Two first callers at once: one path stays, the other goes.
  if (found.compare_exchange_strong(known, fresh, std::memory_order_acq_rel)) {
    return fresh;
  }
  if (!reused) delete fresh;
  return known;
}

// Copies path into out, or refuses it whole when it does not fit: a cut
// path would name some other folder.
uint32_t CopyWholePath(const std::u16string& path, char16_t* out,
                       uint32_t capacity) {
  if (path.size() >= capacity) {
    out[0] = 0;
    SetLastError(backend::ErrorInsufficientBuffer());
    return 0;
  }
  path.copy(out, path.size());
  out[path.size()] = 0;
  return static_cast<uint32_t>(path.size());
}

}  // namespace

File::~File() {
  if (IsOpen()) {
    // A close at scope end must not overwrite the error of the call that
    // failed just before, which the caller may still want to log.
    uint32_t saved = LastError();
    backend::CloseFile(handle_);
    SetLastError(saved);
  }
}

File::File(File&& other) noexcept : handle_(other.handle_) {
  other.handle_ = kInvalidHandle;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (IsOpen()) {
      uint32_t saved = LastError();
      backend::CloseFile(handle_);
      SetLastError(saved);
    }
    handle_ = other.handle_;
    other.handle_ = kInvalidHandle;
  }
  return *this;
}

File File::Open(const char16_t* path, Access access, Share share,
                Disposition disposition) {
  if (path == nullptr || path[0] == 0) {
    SetLastError(backend::ErrorInvalidParameter());
    return File();
  }
  return File(backend::OpenFile(path, access, share, disposition));
}

bool File::Read(void* buffer, uint32_t size, uint32_t* bytesRead) {
  if (bytesRead != nullptr) *bytesRead = 0;
  if (!IsOpen()) return Refuse(backend::ErrorInvalidHandle());
  if (buffer == nullptr && size != 0) {
    return Refuse(backend::ErrorInvalidParameter());
  }
  uint32_t got = 0;
  bool ok = backend::ReadFromFile(handle_, buffer, size, &got);
  if (bytesRead != nullptr) *bytesRead = got;
  return ok;
}

bool File::ReadAt(uint64_t offset, void* buffer, uint32_t size,
                  uint32_t* bytesRead) {
  if (bytesRead != nullptr) *bytesRead = 0;
  if (!IsOpen()) return Refuse(backend::ErrorInvalidHandle());
  if (buffer == nullptr && size != 0) {
    return Refuse(backend::ErrorInvalidParameter());
  }
  uint32_t got = 0;
  bool ok = backend::ReadFromFileAt(handle_, offset, buffer, size, &got);
  if (bytesRead != nullptr) *bytesRead = got;
  return ok;
}

bool File::Write(const void* data, uint32_t size, uint32_t* bytesWritten) {
  if (bytesWritten != nullptr) *bytesWritten = 0;
  if (!IsOpen()) return Refuse(backend::ErrorInvalidHandle());
  if (data == nullptr && size != 0) {
    return Refuse(backend::ErrorInvalidParameter());
  }
  uint32_t written = 0;
  bool ok = backend::WriteToFile(handle_, data, size, &written);
  if (bytesWritten != nullptr) *bytesWritten = written;
  return ok;
}

bool File::Seek(int32_t distance, SeekOrigin origin, uint32_t* newPosition) {
  if (!IsOpen()) return Refuse(backend::ErrorInvalidHandle());
  uint32_t position = 0;
  if (!backend::SeekFile(handle_, distance, origin, &position)) return false;
  if (newPosition != nullptr) *newPosition = position;
  return true;
}

bool File::Size(uint64_t* size) {
  if (!IsOpen()) return Refuse(backend::ErrorInvalidHandle());
  uint64_t value = 0;
  if (!backend::FileSize(handle_, &value)) return false;
  if (size != nullptr) *size = value;
  return true;
}

bool File::Lock(uint32_t offset, uint32_t length) {
  if (!IsOpen()) return Refuse(backend::ErrorInvalidHandle());
  return backend::LockRange(handle_, offset, length);
}

bool File::Unlock(uint32_t offset, uint32_t length) {
  if (!IsOpen()) return Refuse(backend::ErrorInvalidHandle());
  return backend::UnlockRange(handle_, offset, length);
}

bool File::Flush() {
  if (!IsOpen()) return Refuse(backend::ErrorInvalidHandle());
  return backend::FlushFile(handle_);
}

bool File::Close() {
  if (!IsOpen()) return true;
  NativeHandle handle = handle_;
  handle_ = kInvalidHandle;
  return backend::CloseFile(handle);
}

bool DeleteFile(const char16_t* path) {
  if (path == nullptr || path[0] == 0) {
    return Refuse(backend::ErrorInvalidParameter());
  }
  return backend::DeletePath(path);
}

bool DeleteFileEvenIfReadOnly(const char16_t* path) {
  if (path == nullptr || path[0] == 0) {
    return Refuse(backend::ErrorInvalidParameter());
  }
  return backend::DeletePathIgnoringReadOnly(path);
}

bool MoveFile(const char16_t* from, const char16_t* to, bool replaceExisting) {
  if (from == nullptr || from[0] == 0 || to == nullptr || to[0] == 0) {
    return Refuse(backend::ErrorInvalidParameter());
  }
  return backend::MovePath(from, to, replaceExisting);
}

bool ReplacementTarget(const char16_t* path, std::u16string* target) {
  if (path == nullptr || path[0] == 0 || target == nullptr) {
    return Refuse(backend::ErrorInvalidParameter());
  }
  return backend::FinalTarget(path, target);
}

bool CopyPermissions(const File& source, const File& copy) {
  if (!source.IsOpen() || !copy.IsOpen()) {
    return Refuse(backend::ErrorInvalidHandle());
  }
  return backend::CopyFileMode(source.Native(), copy.Native());
}

bool FlushFolder(const char16_t* path) {
  if (path == nullptr || path[0] == 0) {
    return Refuse(backend::ErrorInvalidParameter());
  }
  return backend::FlushFolderEntries(path);
}

namespace {

void AppendHex(uint64_t value, std::u16string* out) {
  char16_t digits[16];
  int count = 0;
  do {
    digits[count++] = u"0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (count > 0) out->push_back(digits[--count]);
}

}  // namespace

std::u16string SideFileName(const char16_t* path) {
  static std::atomic<uint32_t> counter{0};
  std::u16string name = path == nullptr ? u"" : path;
  name += u".~";
  AppendHex(backend::CurrentProcessId(), &name);
  name += u'-';
  AppendHex(counter.fetch_add(1, std::memory_order_relaxed), &name);
  name += u'-';
  AppendHex(backend::ClockTicks() & 0xFFFFF, &name);
  return name;
}

bool CreateFolder(const char16_t* path) {
  if (path == nullptr || path[0] == 0) {
    return Refuse(backend::ErrorInvalidParameter());
  }
  return backend::MakeFolder(path);
}

bool EnsureFolder(const char16_t* path) {
  if (CreateFolder(path)) return true;
  const uint32_t code = LastError();
  if (path != nullptr && path[0] != 0 && backend::IsFolder(path)) return true;
  SetLastError(code);
  return false;
}

bool RemoveFolder(const char16_t* path) {
  if (path == nullptr || path[0] == 0) {
    return Refuse(backend::ErrorInvalidParameter());
  }
  return backend::RemoveEmptyFolder(path);
}

bool RemoveTree(const char16_t* folder, const char16_t* name) {
  if (folder == nullptr || folder[0] == 0 || name == nullptr || name[0] == 0) {
    return Refuse(backend::ErrorInvalidParameter());
  }
  return backend::RemoveEntryTree(folder, name);
}

bool SetReadOnly(const char16_t* path, bool readOnly) {
  if (path == nullptr || path[0] == 0) {
    return Refuse(backend::ErrorInvalidParameter());
  }
  return backend::SetReadOnlyAttribute(path, readOnly);
}

void* FindLoadedModuleExport(const char16_t* moduleName,
                             const char* exportName) {
  if (moduleName == nullptr || moduleName[0] == 0 || exportName == nullptr ||
      exportName[0] == 0) {
    SetLastError(backend::ErrorInvalidParameter());
    return nullptr;
  }
  return backend::FindModuleExport(moduleName, exportName);
}

uint32_t UnixTime() { return backend::CurrentUnixTime(); }

bool FileTimeSeconds(uint64_t* seconds) {
  if (seconds == nullptr) return Refuse(backend::ErrorInvalidParameter());
  return backend::CurrentFileTimeSeconds(seconds);
}

uint32_t ExecutablePath(char16_t* out, uint32_t capacity) {
  if (out == nullptr || capacity == 0) {
    SetLastError(backend::ErrorInvalidParameter());
    return 0;
  }
  const std::u16string& standIn = TheExecutablePath().standIn;
  if (standIn.empty()) return backend::ExecutablePath(out, capacity);
  return CopyWholePath(standIn, out, capacity);
}

uint32_t KnownExecutablePath(char16_t* out, uint32_t capacity) {
  if (out == nullptr || capacity == 0) {
    SetLastError(backend::ErrorInvalidParameter());
    return 0;
  }
  const std::u16string& standIn = TheExecutablePath().standIn;
  if (!standIn.empty()) return CopyWholePath(standIn, out, capacity);
  const std::u16string* found = FindExecutablePathOnce();
  if (found == nullptr) {
    out[0] = 0;
    return 0;
  }
  return CopyWholePath(*found, out, capacity);
}

ExecutablePathState& TheExecutablePath() {
  static auto* state = new ExecutablePathState();  // never destroyed
  return *state;
}

}  // namespace lobbystore::platform
