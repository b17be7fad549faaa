// The section walk of Buddies.dat and the logged file calls that every
// operation shares.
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

bool BuddyServerDataStorage::ReadAtLogged(File& file, uint64_t offset,
                                          void* buffer, uint32_t size,
                                          uint32_t* got) {
  *got = 0;
  if (file.ReadAt(offset, buffer, size, got)) return true;
  LogError(log(), file_log::kReadFailed, file.NativeValue(), LastError());
  return false;
}

bool BuddyServerDataStorage::WriteLogged(File& file, const void* data,
                                         uint32_t size) {
  uint32_t written = 0;
  // Fewer bytes than asked is a full disk as much as a failed call is.
  if (file.Write(data, size, &written) && written == size) return true;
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
  return ReadHead(*file, size, uin) == HeadRead::kWhole ? 1 : 0;
}

bool BuddyServerDataStorage::EndsWithin(File& file, uint64_t start,
                                        uint32_t size) {
  uint64_t fileSize = 0;
  return file.Size(&fileSize) && fileSize < start + size;
}

BuddyServerDataStorage::HeadRead BuddyServerDataStorage::ReadHead(
    File& file, uint32_t* size, uint32_t* uin) {
  uint32_t start = 0;
  if (!PositionOf(file, &start)) return HeadRead::kFailed;
  uint8_t bytes[4] = {};
  uint32_t got = 0;
  // A read that brings less than the file holds there is a failed one, not
  // the end of the file: the walk must not take it for "no such user".
  bool readFailed = !ReadLogged(file, bytes, 4, &got) ||
                    (got < 4 && !EndsWithin(file, start, 4));
  *size = LoadLittleEndian32(bytes);
  LogInfo(log(), u"Read Section size from file, size: %d,read byte: %d", *size,
          got);
  if (got < 4) return readFailed ? HeadRead::kFailed : HeadRead::kEnd;

  std::memset(bytes, 0, sizeof(bytes));
  readFailed = !ReadLogged(file, bytes, 4, &got) ||
               (got < 4 && !EndsWithin(file, start + 4, 4));
  *uin = LoadLittleEndian32(bytes);
  LogInfo(log(), u"Read Section size from file, uin: %d,read byte: %d", *uin,
          got);
  if (got == 4) return HeadRead::kWhole;
  return readFailed ? HeadRead::kFailed : HeadRead::kEnd;
}

BuddyServerDataStorage::HeadRead BuddyServerDataStorage::ReadHeadAt(
    File& file, uint64_t start, uint32_t* size, uint32_t* uin, uint32_t* got) {
  // Both fields in one call. The lines are those of two reads in turn, and
  // a failed call is reported where the read of the field it broke in would
  // have reported it.
  uint8_t bytes[8] = {};
  *got = 0;
  const bool readOk = file.ReadAt(start, bytes, 8, got);
  const uint32_t error = readOk ? 0 : LastError();
  const uint32_t gotSize = *got < 4 ? *got : 4;
  const uint32_t gotUin = *got - gotSize;

  const bool failedInSize = !readOk && gotSize < 4;
  if (failedInSize) {
    LogError(log(), file_log::kReadFailed, file.NativeValue(), error);
  }
  // A read that brings less than the file holds there is a failed one, not
  // the end of the file: the walk must not take it for "no such user".
  bool readFailed =
      failedInSize || (gotSize < 4 && !EndsWithin(file, start, 4));
  *size = LoadLittleEndian32(bytes);
  LogInfo(log(), u"Read Section size from file, size: %d,read byte: %d", *size,
          gotSize);
  if (gotSize < 4) return readFailed ? HeadRead::kFailed : HeadRead::kEnd;

  if (!readOk) {
    LogError(log(), file_log::kReadFailed, file.NativeValue(), error);
  }
  readFailed = !readOk || (gotUin < 4 && !EndsWithin(file, start + 4, 4));
  *uin = LoadLittleEndian32(bytes + 4);
  LogInfo(log(), u"Read Section size from file, uin: %d,read byte: %d", *uin,
          gotUin);
  if (gotUin == 4) return HeadRead::kWhole;
  return readFailed ? HeadRead::kFailed : HeadRead::kEnd;
}

int32_t BuddyServerDataStorage::SeekRelationSectInFile(File* file,
                                                       uint32_t uin) {
  return FindSection(file, uin) == SectionSearch::kFound ? 1 : 0;
}

bool BuddyServerDataStorage::CanStepPast(uint32_t size) {
  // A size that cannot carry the walk forward ends it: a move by more than
  // 2^31 - 1 bytes would be taken as a move backwards, which can bring the
  // walk back to a section it has read and never end.
  return size > buddy::kSectionHeadSize &&
         size - buddy::kSectionHeadSize <= static_cast<uint32_t>(INT32_MAX);
}

BuddyServerDataStorage::SectionSearch BuddyServerDataStorage::FindSection(
    File* file, uint32_t uin, QuickStart* found) {
  if (found != nullptr) found->reset();
  const uint32_t handle = file == nullptr ? 0 : file->NativeValue();
  LogInfo(log(), u"SeekRelationSectInFile.. hFile: %d, uin: %d", handle, uin);
  if (uin == 0 || file == nullptr || !file->IsOpen()) {
    return SectionSearch::kFailed;
  }
  LogInfo(log(), u"Set file pointer OK, begin read and compare data..");

  // Each head is read where it lies, in one call, and the position is set
  // once, where moving from head to head would have left it.
  for (uint64_t at = 0;;) {
    uint32_t size = 0;
    uint32_t owner = 0;
    uint32_t got = 0;
    const HeadRead head = ReadHeadAt(*file, at, &size, &owner, &got);
    if (head != HeadRead::kWhole) {
      PlaceAt(*file, at + got);
      return head == HeadRead::kEnd ? SectionSearch::kAbsent
                                    : SectionSearch::kFailed;
    }
    LogInfo(log(), u"Get a section, size: %d, uin: %d", size, owner);
    if (owner == uin) {
      uint32_t position = 0;
      if (!file->Seek(static_cast<int32_t>(at), SeekOrigin::kBegin,
                      &position)) {
        LogError(log(), file_log::kSeekFailed, file->NativeValue(),
                 LastError());
      } else if (found != nullptr) {
        *found = static_cast<uint32_t>(at);
      }
      return SectionSearch::kFound;
    }
    if (!CanStepPast(size)) {
      PlaceAt(*file, at + buddy::kSectionHeadSize);
      return SectionSearch::kAbsent;
    }
    if (at + size > static_cast<uint64_t>(INT32_MAX)) {
      // Past 2 GiB the walk goes on by moves from the position, which the
      // system refuses past 4 GiB; their outcome decides what it reads next.
      PlaceAt(*file, at + buddy::kSectionHeadSize);
      StepLogged(*file, static_cast<int32_t>(size - buddy::kSectionHeadSize));
      return WalkOnFromPosition(*file, uin);
    }
    at += size;
  }
}

BuddyServerDataStorage::SectionSearch
BuddyServerDataStorage::WalkOnFromPosition(File& file, uint32_t uin) {
  uint32_t size = 0;
  uint32_t owner = 0;
  for (HeadRead head = ReadHead(file, &size, &owner);;
       head = ReadHead(file, &size, &owner)) {
    if (head == HeadRead::kFailed) return SectionSearch::kFailed;
    if (head == HeadRead::kEnd) return SectionSearch::kAbsent;
    LogInfo(log(), u"Get a section, size: %d, uin: %d", size, owner);
    if (owner == uin) {
      StepLogged(file, -static_cast<int32_t>(buddy::kSectionHeadSize));
      return SectionSearch::kFound;
    }
    if (!CanStepPast(size)) return SectionSearch::kAbsent;
    StepLogged(file, static_cast<int32_t>(size - buddy::kSectionHeadSize));
  }
}

void BuddyServerDataStorage::PlaceAt(File& file, uint64_t position) {
  // A move takes at most 2^31 - 1 bytes; the walk places at most a head
  // beyond that.
  const uint64_t first = position < INT32_MAX ? position : INT32_MAX;
  uint32_t now = 0;
  if (file.Seek(static_cast<int32_t>(first), SeekOrigin::kBegin, &now) &&
      position > first) {
    file.Seek(static_cast<int32_t>(position - first), SeekOrigin::kCurrent,
              &now);
  }
}

int32_t BuddyServerDataStorage::ReachSection(File* file, uint32_t uin,
                                             const QuickStart& known,
                                             QuickStart* found) {
  // A second walk would log its progress again; without those lines it
  // shows nothing the first one did not.
  if (known && !InfoOn() && file != nullptr && file->IsOpen()) {
    uint32_t position = 0;
    if (file->Seek(static_cast<int32_t>(*known), SeekOrigin::kBegin,
                   &position)) {
      if (found != nullptr) *found = known;
      return 1;
    }
  }
  return FindSection(file, uin, found) == SectionSearch::kFound ? 1 : 0;
}

}  // namespace lobbystore
