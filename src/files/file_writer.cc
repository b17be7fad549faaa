#include "files/file_writer.h"

#include <cstring>

#include "frame/host_services.h"
#include "frame/paths.h"
#include "frame/text.h"

namespace lobbystore {
namespace {

constexpr int32_t kModeEmpty = 1;
constexpr int32_t kModeKeep = 2;

// The line end WriteLine appends: CR LF as UTF-16LE.
constexpr uint8_t kLineEnd[] = {0x0D, 0x00, 0x0A, 0x00};

}  // namespace

FileWriter::FileWriter() {}

int32_t LS_CALL FileWriter::Open(const char16_t* path, int32_t mode) {
  if (!IsValidFileName(path)) return 0;
  if (file_.IsOpen()) return 0;
  if (path[0] == 0) return 0;
  char16_t full[kPathCapacity] = {};
  if (!ResolveDataPath(path, full, kPathCapacity)) return 0;
  if (full[0] == 0) return 0;

  const char16_t* separator = FindLastBackslashOrSlash(full);
  if (separator == nullptr) return 0;
  char16_t folder[kPathCapacity] = {};
  if (!CopyTextCount(folder, kPathCapacity, full,
                     static_cast<int32_t>(separator - full))) {
    return 0;
  }
  if (!MakeFolderTree(folder)) return 0;

  // Any other mode names no disposition, so nothing is opened; the folders
  // made above stay.
  if (mode != kModeEmpty && mode != kModeKeep) return 0;
  file_ = platform::File::Open(
      full, platform::Access::kWrite, platform::Share::kNone,
      mode == kModeEmpty ? platform::Disposition::kCreateAlways
                         : platform::Disposition::kOpenAlways);
  if (!file_.IsOpen()) return 0;
  position_ = 0;
  return 1;
}

void LS_CALL FileWriter::Close() {
  if (file_.IsOpen()) file_.Close();
}

int32_t LS_CALL FileWriter::Write(const uint8_t* data, uint32_t size) {
  if (!file_.IsOpen() || data == nullptr) return 0;
  // An empty write has no range to lock.
  const bool lock = size > 0;
  if (lock) file_.Lock(position_, size);
  uint32_t written = 0;
  const bool wrote = file_.Write(data, size, &written);
  if (lock) file_.Unlock(position_, size);
  // A short write is no success: the caller's bytes did not all land.
  return wrote && written == size ? 1 : 0;
}

int32_t LS_CALL FileWriter::WriteLine(const char16_t* text) {
  if (!file_.IsOpen() || text == nullptr) return 0;
  const size_t length = TextLength(text);
  if (length > (0xFFFFFFFFu - sizeof(kLineEnd)) / 2) return 0;
  const uint32_t textBytes = static_cast<uint32_t>(length * 2);
  const uint32_t lineBytes = textBytes + sizeof(kLineEnd);
  auto* block = static_cast<uint8_t*>(AllocateBlock(this, lineBytes));
  if (block == nullptr) return 0;
  std::memset(block, 0, lineBytes);
  std::memcpy(block, text, textBytes);
  std::memcpy(block + textBytes, kLineEnd, sizeof(kLineEnd));
  const int32_t result = Write(block, lineBytes);
  FreeBlock(block);
  return result;
}

int32_t LS_CALL FileWriter::WriteAtStart(const uint8_t* data, uint32_t size) {
  return WriteFrom(0, platform::SeekOrigin::kBegin, data, size);
}

int32_t LS_CALL FileWriter::WriteAt(const uint8_t* data, uint32_t size,
                                    int32_t offset) {
  return WriteFrom(offset, platform::SeekOrigin::kBegin, data, size);
}

int32_t LS_CALL FileWriter::WriteAtEnd(const uint8_t* data, uint32_t size) {
  return WriteFrom(0, platform::SeekOrigin::kEnd, data, size);
}

// A positioning that fails (a negative offset among them) writes nothing:
// the data would otherwise land wherever the file position happened to
// stand. Neither the file position nor the remembered one moves then.
int32_t FileWriter::WriteFrom(int32_t distance, platform::SeekOrigin origin,
                              const uint8_t* data, uint32_t size) {
  if (!file_.IsOpen() || data == nullptr) return 0;
  uint32_t newPosition = 0;
  if (!file_.Seek(distance, origin, &newPosition)) return 0;
  position_ = newPosition;
  return Write(data, size);
}

}  // namespace lobbystore
