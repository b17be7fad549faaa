// The section walk of Buddies.dat and the logged file calls that every
// operation shares.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#include "buddy/buddy_layout.h"
#include "buddy/buddy_server_data_storage.h"
#include "frame/file_log.h"
#include "frame/little_endian.h"
#include "frame/log_switch.h"

namespace lobbystore {

using platform::File;
using platform::LastError;
using platform::SeekOrigin;

namespace {

// Copies a text field of a record into a terminated buffer: a stored text
// need not be terminated within its field, and fields of the packed record
// need not be aligned.
template <size_t kUnits>
void CopyField(char16_t (&out)[kUnits + 1], const RelationRecord& record,
               size_t at) {
  std::memcpy(out, reinterpret_cast<const uint8_t*>(&record) + at,
              kUnits * sizeof(char16_t));
  out[kUnits] = 0;
}

}  // namespace

bool BuddyServerDataStorage::InfoOn() const {
  return log().level() >= kInfoLevel;
}

void BuddyServerDataStorage::LogRecord(const RelationRecord& record) const {
  if (!InfoOn()) return;
  char16_t shortText[33];
  char16_t longText[130];
  CopyField<32>(shortText, record, offsetof(RelationRecord, ShortText));
  CopyField<129>(longText, record, offsetof(RelationRecord, LongText));
  const uint32_t buddyUin = record.BuddyUin;
  const uint32_t listWord1 = record.ListWord1;
  const uint32_t listWord2 = record.ListWord2;
  const uint32_t detailWord = record.DetailWord;
  const uint32_t detailByte1 = record.DetailByte1;
  const uint32_t detailByte2 = record.DetailByte2;
  const uint32_t detailByte3 = record.DetailByte3;
  LogInfo(log(), u"%d, %d, %d, %d, %d, %d, %s, %s,%d.", buddyUin, listWord1,
          listWord2, detailWord, detailByte1, detailByte2, shortText, longText,
          detailByte3);
}

void BuddyServerDataStorage::LogRecords(const RelationRecord* records,
                                        int32_t count) const {
  if (!InfoOn() || records == nullptr) return;
  for (int32_t i = 0; i < count; ++i) LogRecord(records[i]);
}

bool BuddyServerDataStorage::ReadLogged(File& file, void* buffer, uint32_t size,
                                        uint32_t* got) {
  *got = 0;
  if (file.Read(buffer, size, got)) return true;
  LogError(log(), file_log::kReadFailed, file.NativeValue(), LastError());
  return false;
}

bool BuddyServerDataStorage::WriteLogged(File& file, const void* data,
                                         uint32_t size) {
  uint32_t written = 0;
  if (file.Write(data, size, &written)) return true;
  LogError(log(), file_log::kWriteFailed, file.NativeValue(), LastError());
  return false;
}

void BuddyServerDataStorage::StepLogged(File& file, int32_t distance) {
  uint32_t position = 0;
  if (file.Seek(distance, SeekOrigin::kCurrent, &position)) return;
  LogError(log(), file_log::kSeekFailed, file.NativeValue(), LastError());
}

bool BuddyServerDataStorage::PositionOf(File& file, uint32_t* position) {
  if (file.Seek(0, SeekOrigin::kCurrent, position)) return true;
  LogError(log(), file_log::kSeekFailed, file.NativeValue(), LastError());
  return false;
}

void BuddyServerDataStorage::MoveInSection(File& file, uint32_t sectionStart,
                                           int32_t offset) {
  uint32_t position = 0;
  if (!file.Seek(static_cast<int32_t>(sectionStart), SeekOrigin::kBegin,
                 &position)) {
    LogError(log(), u"Set file pointer error: Handle:%u ErrorCode:%u",
             file.NativeValue(), LastError());
  }
  StepLogged(file, offset);
}

bool BuddyServerDataStorage::CloseFile(File& file) {
  const uint32_t handle = file.NativeValue();
  if (file.Close()) return true;
  LogError(log(), file_log::kCloseFailed, handle, LastError());
  return false;
}

int32_t BuddyServerDataStorage::ReadSectionHead(File* file, uint32_t* size,
                                                uint32_t* uin) {
  if (size != nullptr) *size = 0;
  if (uin != nullptr) *uin = 0;
  if (file == nullptr || size == nullptr || uin == nullptr) return 0;
  // Both fields in one read.
  uint8_t bytes[buddy::kSectionHeadSize] = {};
  uint32_t got = 0;
  ReadLogged(*file, bytes, buddy::kSectionHeadSize, &got);
  return TakeSectionHead(bytes, got, size, uin);
}

int32_t BuddyServerDataStorage::TakeSectionHead(
    const uint8_t (&bytes)[buddy::kSectionHeadSize], uint32_t got,
    uint32_t* size, uint32_t* uin) {
  // Each field is logged with the bytes of it that came.
  const uint32_t sizeGot = got < 4 ? got : 4;
  *size = LoadLittleEndian32(bytes);
  LogInfo(log(), u"Read Section size from file, size: %d,read byte: %d", *size,
          sizeGot);
  if (sizeGot < 4) return 0;
  *uin = LoadLittleEndian32(bytes + 4);
  LogInfo(log(), u"Read Section size from file, uin: %d,read byte: %d", *uin,
          got - 4);
  return got < buddy::kSectionHeadSize ? 0 : 1;
}

int32_t BuddyServerDataStorage::SeekRelationSectInFile(File* file,
                                                       uint32_t uin) {
  const uint32_t handle = file == nullptr ? 0 : file->NativeValue();
  LogInfo(log(), u"SeekRelationSectInFile.. hFile: %d, uin: %d", handle, uin);
  if (uin == 0 || file == nullptr || !file->IsOpen()) return 0;
  uint32_t position = 0;
  file->Seek(0, SeekOrigin::kBegin, &position);
  LogInfo(log(), u"Set file pointer OK, begin read and compare data..");
  // Each head is read where it lies, and the position is set once, where
  // reading and stepping would have left it.
  uint64_t at = position;
  for (;;) {
    uint8_t bytes[buddy::kSectionHeadSize] = {};
    uint32_t got = 0;
    if (!file->ReadAt(at, bytes, buddy::kSectionHeadSize, &got)) {
      LogError(log(), file_log::kReadFailed, file->NativeValue(), LastError());
    }
    uint32_t size = 0;
    uint32_t owner = 0;
    if (!TakeSectionHead(bytes, got, &size, &owner)) {
      PlaceAt(*file, at + got);
      return 0;
    }
    LogInfo(log(), u"Get a section, size: %d, uin: %d", size, owner);
    if (owner == uin) {
      PlaceAt(*file, at);
      return 1;
    }
    // A size that cannot carry the walk forward ends it: a move by more
    // than 2^31 - 1 bytes would be taken as a move backwards, which can
    // bring the walk back to a section it has read and never end.
    if (size <= buddy::kSectionHeadSize ||
        size - buddy::kSectionHeadSize > static_cast<uint32_t>(INT32_MAX)) {
      PlaceAt(*file, at + buddy::kSectionHeadSize);
      return 0;
    }
    at = StepPast(*file, at, size);
  }
}

int32_t BuddyServerDataStorage::FindSection(
    File* file, uint32_t uin, const std::optional<uint32_t>& knownStart) {
  if (!knownStart || InfoOn() || file == nullptr || !file->IsOpen()) {
    return SeekRelationSectInFile(file, uin);
  }
  PlaceAt(*file, *knownStart);
  return 1;
}

uint64_t BuddyServerDataStorage::StepPast(File& file, uint64_t sectionStart,
                                          uint32_t size) {
  if (sectionStart + size <= UINT32_MAX) return sectionStart + size;
  // No position lies past 4 GiB: the step fails, logged, as a move there
  // does, and the walk goes on after the head it has read.
  const uint64_t afterHead = sectionStart + buddy::kSectionHeadSize;
  PlaceAt(file, afterHead);
  StepLogged(file, static_cast<int32_t>(size - buddy::kSectionHeadSize));
  return afterHead;
}

void BuddyServerDataStorage::PlaceAt(File& file, uint64_t position) {
  // A seek moves by at most 2^31 - 1 bytes at a time.
  uint64_t step = std::min<uint64_t>(position, INT32_MAX);
  uint32_t now = 0;
  if (!file.Seek(static_cast<int32_t>(step), SeekOrigin::kBegin, &now)) {
    LogError(log(), file_log::kSeekFailed, file.NativeValue(), LastError());
    return;
  }
  for (uint64_t left = position - step; left > 0; left -= step) {
    step = std::min<uint64_t>(left, INT32_MAX);
    StepLogged(file, static_cast<int32_t>(step));
  }
}

}  // namespace lobbystore
