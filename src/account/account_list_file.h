// The account list file "Config\Dynamic\Account.cfg": no header, a sequence
// of 26-byte slots. A deleted slot is zeroed in place; new slots go at the
// end; the file never shrinks.
#ifndef LOBBYSTORE_ACCOUNT_ACCOUNT_LIST_FILE_H_
#define LOBBYSTORE_ACCOUNT_ACCOUNT_LIST_FILE_H_

#include <cstdint>

#include "platform/platform.h"

namespace lobbystore::account {

inline constexpr char16_t kAccountListFile[] = u"Config\\Dynamic\\Account.cfg";
// A number of this or less marks an empty slot.
inline constexpr uint32_t kNoAccountLimit = 10000;

#pragma pack(push, 1)
struct AccountSlot {
  uint32_t Uin;
  uint8_t SavedData[16];
  uint8_t SaveDataFlag;
  uint32_t LastTime;
  uint8_t SecondFlag;
};
#pragma pack(pop)

inline constexpr uint32_t kSlotSize = 26;
static_assert(sizeof(AccountSlot) == kSlotSize);

// Walks the slots of an open account list file from its start. A short last
// piece (a damaged file) reads as a slot padded with zeros, and a slot is
// always rewritten at its own start, so no write ever reaches the slot before
// such a piece. A read that comes back short before the end fails the scan.
class SlotScanner {
 public:
  explicit SlotScanner(platform::File& file) : file_(file) {}

  // The next slot; false at the end of the file or on a failed read, which
  // Failed() then tells apart.
  bool Next(AccountSlot* slot);
  // True once a read failed: the slots after it are unknown, so a scan that
  // ended this way proves nothing about what the file holds.
  bool Failed() const { return failed_; }
  // Writes slot over the one Next gave last; true when all of it is on
  // disk. A whole slot that would come out as it was read is left alone.
  bool Rewrite(const AccountSlot& slot);

 private:
  // Slots are read ahead a block at a time: a list is a few hundred bytes,
  // and each call costs more than the bytes it brings.
  static constexpr uint32_t kBlockSlots = 64;

  // Reads the block that starts at position_; false when the read failed.
  bool ReadBlock();
  // Whether the file ends before end.
  bool EndsWithin(uint32_t end);

  platform::File& file_;
  uint8_t block_[kBlockSlots * kSlotSize];
  uint32_t blockStart_ = 0;  // where block_ starts in the file
  uint32_t blockSize_ = 0;   // bytes of block_ that the file held
  uint32_t position_ = 0;    // where the next slot starts
  uint32_t slotStart_ = 0;   // start of the slot Next gave last
  uint32_t slotGot_ = 0;     // bytes of that slot the file held
  bool failed_ = false;
};

// Opens the file for reading and writing without sharing, creating it empty
// when it is missing. Not open when the path does not resolve or another
// handle holds the file; *held then tells a file that exists (or may) from
// one that is missing and could not be made.
platform::File OpenAccountList(bool* held);

// Appends a slot at the end. A damaged file is first padded to a whole slot,
// so that the new slot starts on a slot boundary. True when all of it was
// written.
bool AppendSlot(platform::File& file, const AccountSlot& slot);

}  // namespace lobbystore::account

#endif  // LOBBYSTORE_ACCOUNT_ACCOUNT_LIST_FILE_H_
