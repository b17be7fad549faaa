#include "account/account_list_file.h"

#include <cstring>

#include "frame/paths.h"

namespace lobbystore::account {

bool SlotScanner::Next(AccountSlot* slot) {
  if (position_ >= blockStart_ + blockSize_ && !ReadBlock()) {
    failed_ = true;
    return false;
  }
  const uint32_t inBlock = position_ - blockStart_;
  const uint32_t left = blockSize_ - inBlock;
  if (left == 0) return false;
  const uint32_t got = left < kSlotSize ? left : kSlotSize;
  // Only the end of the file may cut a slot short; a read that brought less
  // than the file holds failed, or the padded slot would be written back.
  if (got < kSlotSize && !EndsWithin(position_ + kSlotSize)) {
    failed_ = true;
    return false;
  }
  std::memset(slot, 0, kSlotSize);
  std::memcpy(slot, block_ + inBlock, got);
  slotStart_ = position_;
  slotGot_ = got;
  position_ += got;
  return true;
}

bool SlotScanner::ReadBlock() {
  blockStart_ = position_;
  blockSize_ = 0;
  return file_.ReadAt(position_, block_, sizeof(block_), &blockSize_);
}

bool SlotScanner::EndsWithin(uint32_t end) {
  uint64_t size = 0;
  return file_.Size(&size) && size < end;
}

bool SlotScanner::Rewrite(const AccountSlot& slot) {
  if (slotStart_ > 0x7FFFFFFFu - kSlotSize) return false;
  if (slotGot_ == kSlotSize &&
      std::memcmp(&slot, block_ + (slotStart_ - blockStart_), kSlotSize) == 0) {
    return true;
  }
  uint32_t at = 0;
  if (!file_.Seek(static_cast<int32_t>(slotStart_),
                  platform::SeekOrigin::kBegin, &at)) {
    return false;
  }
  uint32_t written = 0;
  const bool ok =
      file_.Write(&slot, kSlotSize, &written) && written == kSlotSize;
  // The scan goes on after the slot whatever the write did, so that it
  // neither reads the slot again nor loses its place.
  position_ = slotStart_ + kSlotSize;
  return ok;
}

platform::File OpenAccountList(bool* held) {
  *held = false;
  char16_t path[kPathCapacity] = {};
  if (!ResolveDataPath(kAccountListFile, path, kPathCapacity)) {
    return platform::File();
  }
  platform::File file = platform::File::Open(
      path, platform::Access::kReadWrite, platform::Share::kNone,
      platform::Disposition::kOpenAlways);
  if (!file.IsOpen()) {
    const uint32_t code = platform::LastError();
    // Only a list that is not there is an empty one; a file that could
    // not even be looked at may hold accounts too.
    *held = platform::PathExists(path) ||
            !platform::IsNotFoundError(platform::LastError());
    platform::SetLastError(code);
  }
  return file;
}

bool AppendSlot(platform::File& file, const AccountSlot& slot) {
  uint32_t end = 0;
  if (!file.Seek(0, platform::SeekOrigin::kEnd, &end)) return false;
  const uint32_t padding = (kSlotSize - end % kSlotSize) % kSlotSize;
  uint8_t buffer[2 * kSlotSize] = {};
  std::memcpy(buffer + padding, &slot, kSlotSize);
  uint32_t written = 0;
  return file.Write(buffer, padding + kSlotSize, &written) &&
         written == padding + kSlotSize;
}

}  // namespace lobbystore::account
