#include "account/account_list_file.h"

#include <cstring>

#include "frame/paths.h"

namespace lobbystore::account {

bool SlotScanner::Next(AccountSlot* slot) {
  uint8_t buffer[kSlotSize] = {};
  uint32_t got = 0;
  if (!file_.Read(buffer, kSlotSize, &got)) {
    failed_ = true;
    return false;
  }
  if (got == 0) return false;
  // Only the end of the file may cut a slot short; a read that brought less
  // than the file holds failed, or the padded slot would be written back.
  if (got < kSlotSize && !EndsWithin(position_ + kSlotSize)) {
    failed_ = true;
    return false;
  }
  std::memcpy(slot, buffer, kSlotSize);
  slotStart_ = position_;
  position_ += got;
  return true;
}

bool SlotScanner::EndsWithin(uint32_t end) {
  uint64_t size = 0;
  return file_.Size(&size) && size < end;
}

bool SlotScanner::Rewrite(const AccountSlot& slot) {
  if (slotStart_ > 0x7FFFFFFFu - kSlotSize) return false;
  uint32_t at = 0;
  if (!file_.Seek(static_cast<int32_t>(slotStart_),
                  platform::SeekOrigin::kBegin, &at)) {
    return false;
  }
  uint32_t written = 0;
  const bool ok =
      file_.Write(&slot, kSlotSize, &written) && written == kSlotSize;
  // Go on after the slot whatever the write did, so that the scan neither
  // reads it again nor loses its place.
  position_ = slotStart_ + kSlotSize;
  file_.Seek(static_cast<int32_t>(position_), platform::SeekOrigin::kBegin,
             &at);
  return ok;
}

platform::File OpenAccountList() {
  char16_t path[kPathCapacity] = {};
  if (!ResolveDataPath(kAccountListFile, path, kPathCapacity)) {
    return platform::File();
  }
  return platform::File::Open(path, platform::Access::kReadWrite,
                              platform::Share::kNone,
                              platform::Disposition::kOpenAlways);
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
