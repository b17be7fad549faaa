// The section walk of Buddies.dat, the record log form and the section
// writes that the operations share.
#include "buddy/buddy_file.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "frame/file_log.h"
#include "frame/little_endian.h"

namespace lobbystore {

using platform::SeekOrigin;

namespace {

constexpr char16_t kSeekEndFailed[] =
    u"step pointer to ends error: Handle:%u ErrorCode:%u";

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

namespace buddy {

bool InfoOn(const LogSwitch& log) { return log.level() >= kInfoLevel; }

void LogRecord(const LogSwitch& log, const RelationRecord& record) {
  if (!InfoOn(log)) return;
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
  LogInfo(log, u"%d, %d, %d, %d, %d, %d, %s, %s,%d.", buddyUin, listWord1,
          listWord2, detailWord, detailByte1, detailByte2, shortText, longText,
          detailByte3);
}

void LogRecords(const LogSwitch& log, const RelationRecord* records,
                int32_t count) {
  if (!InfoOn(log) || records == nullptr) return;
  for (int32_t i = 0; i < count; ++i) LogRecord(log, records[i]);
}

void LogWalkStart(const LogSwitch& log, uint32_t handle, uint32_t uin) {
  LogInfo(log, u"SeekRelationSectInFile.. hFile: %d, uin: %d", handle, uin);
}

}  // namespace buddy

BuddyFile::HeadRead BuddyFile::ReadHead(uint32_t* size, uint32_t* uin) {
  uint32_t start = 0;
  if (!io_.Position(&start)) return HeadRead::kFailed;
  uint8_t bytes[4] = {};
  uint32_t got = 0;
  // A read that brings less than the file holds there is a failed one, not
  // the end of the file: the walk must not take it for "no such user".
  bool readFailed =
      !io_.Read(bytes, 4, &got) || (got < 4 && !EndsWithin(start, 4));
  *size = LoadLittleEndian32(bytes);
  LogInfo(log(), u"Read Section size from file, size: %d,read byte: %d", *size,
          got);
  if (got < 4) return readFailed ? HeadRead::kFailed : HeadRead::kEnd;

  std::memset(bytes, 0, sizeof(bytes));
  readFailed =
      !io_.Read(bytes, 4, &got) || (got < 4 && !EndsWithin(start + 4, 4));
  *uin = LoadLittleEndian32(bytes);
  LogInfo(log(), u"Read Section size from file, uin: %d,read byte: %d", *uin,
          got);
  if (got == 4) return HeadRead::kWhole;
  return readFailed ? HeadRead::kFailed : HeadRead::kEnd;
}

BuddyFile::HeadRead BuddyFile::ReadHeadAt(uint64_t start, uint32_t* size,
                                          uint32_t* uin, uint32_t* got) {
  // Both fields in one call. The lines are those of two reads in turn, and
  // a failed call is reported where the read of the field it broke in would
  // have reported it.
  uint8_t bytes[8] = {};
  *got = 0;
  const bool readOk = io_.file().ReadAt(start, bytes, 8, got);
  const uint32_t error = readOk ? 0 : platform::LastError();
  const uint32_t gotSize = *got < 4 ? *got : 4;
  const uint32_t gotUin = *got - gotSize;

  const bool failedInSize = !readOk && gotSize < 4;
  if (failedInSize) io_.LogFailure(file_log::kReadFailed, error);
  // A read that brings less than the file holds there is a failed one, not
  // the end of the file: the walk must not take it for "no such user".
  bool readFailed = failedInSize || (gotSize < 4 && !EndsWithin(start, 4));
  *size = LoadLittleEndian32(bytes);
  LogInfo(log(), u"Read Section size from file, size: %d,read byte: %d", *size,
          gotSize);
  if (gotSize < 4) return readFailed ? HeadRead::kFailed : HeadRead::kEnd;

  if (!readOk) io_.LogFailure(file_log::kReadFailed, error);
  readFailed = !readOk || (gotUin < 4 && !EndsWithin(start + 4, 4));
  *uin = LoadLittleEndian32(bytes + 4);
  LogInfo(log(), u"Read Section size from file, uin: %d,read byte: %d", *uin,
          gotUin);
  if (gotUin == 4) return HeadRead::kWhole;
  return readFailed ? HeadRead::kFailed : HeadRead::kEnd;
}

bool BuddyFile::EndsWithin(uint64_t start, uint32_t size) {
  uint64_t fileSize = 0;
  return io_.file().Size(&fileSize) && fileSize < start + size;
}

bool BuddyFile::CanStepPast(uint32_t size) {
  // A size that cannot carry the walk forward ends it: a move by more than
  // 2^31 - 1 bytes would be taken as a move backwards, which can bring the
  // walk back to a section it has read and never end.
  return size > buddy::kSectionHeadSize &&
         size - buddy::kSectionHeadSize <= static_cast<uint32_t>(INT32_MAX);
}

BuddyFile::Search BuddyFile::FindSection(uint32_t uin) {
  found_.reset();
  buddy::LogWalkStart(log(), handle(), uin);
  if (uin == 0 || !IsOpen()) return Search::kFailed;
  LogInfo(log(), u"Set file pointer OK, begin read and compare data..");

  // Each head is read where it lies, in one call, and the position is set
  // once, where moving from head to head would have left it.
  for (uint64_t at = 0;;) {
    uint32_t size = 0;
    uint32_t owner = 0;
    uint32_t got = 0;
    const HeadRead head = ReadHeadAt(at, &size, &owner, &got);
    if (head != HeadRead::kWhole) {
      PlaceAt(at + got);
      return head == HeadRead::kEnd ? Search::kAbsent : Search::kFailed;
    }
    LogInfo(log(), u"Get a section, size: %d, uin: %d", size, owner);
    if (owner == uin) {
      uint32_t position = 0;
      if (!io_.file().Seek(static_cast<int32_t>(at), SeekOrigin::kBegin,
                           &position)) {
        io_.LogFailure(file_log::kSeekFailed);
      } else {
        found_ = static_cast<uint32_t>(at);
      }
      return Search::kFound;
    }
    if (!CanStepPast(size)) {
      PlaceAt(at + buddy::kSectionHeadSize);
      return Search::kAbsent;
    }
    if (at + size > static_cast<uint64_t>(INT32_MAX)) {
      // Past 2 GiB the walk goes on by moves from the position, which the
      // system refuses past 4 GiB; their outcome decides what it reads next.
      PlaceAt(at + buddy::kSectionHeadSize);
      io_.Step(static_cast<int32_t>(size - buddy::kSectionHeadSize));
      return WalkOnFromPosition(uin);
    }
    at += size;
  }
}

BuddyFile::Search BuddyFile::WalkOnFromPosition(uint32_t uin) {
  uint32_t size = 0;
  uint32_t owner = 0;
  for (HeadRead head = ReadHead(&size, &owner);;
       head = ReadHead(&size, &owner)) {
    if (head == HeadRead::kFailed) return Search::kFailed;
    if (head == HeadRead::kEnd) return Search::kAbsent;
    LogInfo(log(), u"Get a section, size: %d, uin: %d", size, owner);
    if (owner == uin) {
      io_.Step(-static_cast<int32_t>(buddy::kSectionHeadSize));
      return Search::kFound;
    }
    if (!CanStepPast(size)) return Search::kAbsent;
    io_.Step(static_cast<int32_t>(size - buddy::kSectionHeadSize));
  }
}

void BuddyFile::PlaceAt(uint64_t position) {
  // A move takes at most 2^31 - 1 bytes; the walk places at most a head
  // beyond that.
  const uint64_t first = position < INT32_MAX ? position : INT32_MAX;
  uint32_t now = 0;
  platform::File& file = io_.file();
  if (file.Seek(static_cast<int32_t>(first), SeekOrigin::kBegin, &now) &&
      position > first) {
    file.Seek(static_cast<int32_t>(position - first), SeekOrigin::kCurrent,
              &now);
  }
}

bool BuddyFile::ReachSection(uint32_t uin, const FoundSectionStart& known) {
  if (known && !InfoOn() && IsOpen()) {
    uint32_t position = 0;
    if (io_.file().Seek(static_cast<int32_t>(*known), SeekOrigin::kBegin,
                        &position)) {
      found_ = known;
      return true;
    }
  }
  return FindSection(uin) == Search::kFound;
}

bool BuddyFile::SectionIsWhole() {
  // Where the walk put the position, it need not be asked for.
  uint32_t start = found_.value_or(0);
  uint64_t size = 0;
  if (!found_ && !io_.Position(&start)) return true;
  if (!io_.file().Size(&size)) return true;
  return start + uint64_t{buddy::kSectionSize} <= size;
}

void BuddyFile::MoveToNewSectionPlace() {
  uint32_t end = 0;
  platform::File& file = io_.file();
  if (!file.Seek(0, SeekOrigin::kEnd, &end)) {
    io_.LogFailure(kSeekEndFailed);
    return;
  }
  if (end % buddy::kSectionSize == 0) return;
  // The file ends inside a section that an earlier save left unfinished.
  // The walk stops there, so a section appended after it could never be
  // found again: the new one takes its place.
  const uint32_t whole = end - end % buddy::kSectionSize;
  if (!file.Seek(static_cast<int32_t>(whole), SeekOrigin::kBegin, &end)) {
    io_.LogFailure(kSeekEndFailed);
  }
}

bool BuddyFile::WriteNewSection(const BuddyList& list) {
  return WriteSectionSize() && WriteFields(list, buddy::kFieldsInFileOrder);
}

bool BuddyFile::WriteSectionHead(const BuddyList& list) {
  uint8_t head[4 + buddy::kSectionHeadRun.size];
  StoreLittleEndian32(head, buddy::kSectionSize);
  std::memcpy(head + 4, buddy::FieldOf(list, buddy::kSectionHeadRun),
              buddy::kSectionHeadRun.size);
  return io_.Write(head, sizeof(head));
}

bool BuddyFile::WriteSectionSize() {
  uint8_t sectionSize[4];
  StoreLittleEndian32(sectionSize, buddy::kSectionSize);
  return io_.Write(sectionSize, 4);
}

bool BuddyFile::WriteFields(const BuddyList& list,
                            std::span<const buddy::ListField> fields) {
  for (const buddy::ListField& field : fields) {
    if (!io_.Write(buddy::FieldOf(list, field), field.size)) return false;
  }
  return true;
}

bool BuddyFile::ReadSectionWhole(uint32_t start) {
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow)
                                       uint8_t[buddy::kSectionSize]);
  uint32_t got = 0;
  return bytes &&
         io_.file().ReadAt(start, bytes.get(), buddy::kSectionSize, &got) &&
         got == buddy::kSectionSize;
}

void BuddyFile::MoveInSection(uint32_t sectionStart, int32_t offset) {
  uint32_t position = 0;
  if (!io_.file().Seek(static_cast<int32_t>(sectionStart), SeekOrigin::kBegin,
                       &position)) {
    io_.LogFailure(u"Set file pointer error: Handle:%u ErrorCode:%u");
  }
  io_.Step(offset);
}

}  // namespace lobbystore
