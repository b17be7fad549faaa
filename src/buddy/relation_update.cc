// UpdateRelationInfo: the relation table of an existing section rewritten
// from the caller's records in one of three ways, each a step of its own
// between the shared read and write of the table.
#include <cstddef>
#include <cstring>
#include <memory>

#include "buddy/buddy_file.h"
#include "buddy/buddy_layout.h"
#include "frame/little_endian.h"
#include "frame/log_switch.h"

namespace lobbystore {

namespace {

// Length of a text field of a record, which need not be terminated within
// the field: units when it is not. Fields of the packed record are reached
// as bytes, since they need not be aligned.
size_t FieldLength(const RelationRecord& record, size_t at, size_t units) {
  const auto* field = reinterpret_cast<const uint8_t*>(&record) + at;
  size_t length = 0;
  while (length < units && (field[2 * length] | field[2 * length + 1]) != 0) {
    ++length;
  }
  return length;
}

// Copies a stored text over the caller's when it has at most maxLength
// characters, terminator included in the copy; else the caller's stays.
void KeepStoredText(RelationRecord& target, const RelationRecord& stored,
                    size_t at, size_t units, size_t maxLength) {
  const size_t length = FieldLength(stored, at, units);
  if (length > maxLength) return;
  std::memcpy(reinterpret_cast<uint8_t*>(&target) + at,
              reinterpret_cast<const uint8_t*>(&stored) + at,
              (length + 1) * sizeof(char16_t));
}

// The list-only merge keeps what the section knows of a buddy: its details
// and the stored texts that fit.
void TakeStoredDetails(RelationRecord& mine, const RelationRecord& stored) {
  mine.DetailWord = stored.DetailWord;
  mine.DetailByte1 = stored.DetailByte1;
  mine.DetailByte2 = stored.DetailByte2;
  mine.DetailByte3 = stored.DetailByte3;
  KeepStoredText(mine, stored, offsetof(RelationRecord, ShortText), 32, 30);
  KeepStoredText(mine, stored, offsetof(RelationRecord, LongText), 129, 128);
}

// Both tables of a rewrite are filled whole: the caller's records and zeros
// after them here, the stored table and zeros for what its read did not
// bring when it is read.
void FillTable(RelationRecord* table, const RelationRecord* records,
               int32_t count) {
  if (count > 0) std::memcpy(table, records, count * sizeof(RelationRecord));
  std::memset(static_cast<void*>(table + count), 0,
              (kMaxRelations - count) * sizeof(RelationRecord));
}

}  // namespace

namespace buddy {

void LogUpdateStart(const LogSwitch& log, uint32_t handle, uint32_t selfUin,
                    const RelationRecord* records, int32_t count,
                    int32_t overwrite, int32_t onlylist) {
  LogInfo(log,
          u"UpdateRelationInfo..hFile: %d, selfuin: %d, nCount: %d, "
          u"Overwrite: %d, onlylist: %d",
          handle, selfUin, count, overwrite, onlylist);
  // Only a count the table can hold is listed: a larger one would read past
  // the caller's records.
  if (records != nullptr && count >= 0 && count <= kMaxRelations) {
    LogRecords(log, records, count);
  }
}

}  // namespace buddy

int32_t BuddyFile::UpdateRelationInfo(uint32_t selfUin,
                                      const RelationRecord* records,
                                      int32_t count, int32_t overwrite,
                                      int32_t onlylist) {
  buddy::LogUpdateStart(log(), handle(), selfUin, records, count, overwrite,
                        onlylist);
  // An empty list is a real list (the last buddy removed), and a full one
  // fits the table: 0 to kMaxRelations records are all accepted.
  const bool countFits = count >= 0 && count <= kMaxRelations;
  if (records == nullptr || !countFits || selfUin == 0 || !IsOpen()) return 0;
  // The merge reads and writes where the fields lie, so a section that the
  // operation's own walk found needs no move to it.
  FoundSectionStart reached = InfoOn() ? FoundSectionStart() : found_;
  if (!reached) {
    if (FindSection(selfUin) != Search::kFound) return 0;
    reached = found_;
  }
  const RelationUpdate update = {records, count, overwrite != 0, onlylist != 0};
  return UpdateSectionAt(reached, update) ? 1 : 0;
}

bool BuddyFile::UpdateSectionAt(const FoundSectionStart& reached,
                                const RelationUpdate& update) {
  std::unique_ptr<RelationRecord[]> mine = buddy::NewUnfilledRelationTable();
  std::unique_ptr<RelationRecord[]> stored = buddy::NewUnfilledRelationTable();
  if (!mine || !stored) return false;

  LogInfo(log(), u"Found My Section...");
  // Where the section was reached by a position set at it, the position
  // need not be asked for.
  uint32_t sectionStart = reached.value_or(0);
  if (!reached && !io_.Position(&sectionStart)) return false;
  LogInfo(log(), u"Got current file pointer position: %d ...", sectionStart);

  FillTable(mine.get(), update.records, update.count);
  buddy::LogRecords(log(), mine.get(), update.count);
  int32_t storedCount = 0;
  if (!ReadStoredRelations(sectionStart, stored.get(), &storedCount)) {
    return false;
  }
  LogInfo(log(), u"Read Old relation info OK, begin to write..");
  return CombineAndWrite(sectionStart, update, mine.get(), stored.get(),
                         storedCount);
}

bool BuddyFile::CombineAndWrite(uint32_t sectionStart,
                                const RelationUpdate& update,
                                RelationRecord* mine, RelationRecord* stored,
                                int32_t storedCount) {
  const int32_t count = update.count;
  if (update.overwrite) {
    LogInfo(log(),
            u"Remove all old data, overwrite with new info, count : %d..",
            count);
    return WriteRelations(sectionStart, mine, count);
  }
  LogInfo(log(), u"Update relation info one by one, count: %d..", count);
  if (update.onlyList) {
    KeepStoredDetails(mine, count, stored, storedCount);
    return WriteRelations(sectionStart, mine, count);
  }
  if (!MergeRecords(update.records, count, stored, &storedCount)) return false;
  return WriteRelations(sectionStart, stored, storedCount);
}

bool BuddyFile::ReadStoredRelations(uint32_t sectionStart,
                                    RelationRecord* table, int32_t* count) {
  // Each read goes where its field lies: the table is written from the
  // section's start again afterwards, so the position is not needed.
  uint8_t countBytes[2] = {};
  uint32_t got = 0;
  io_.ReadAt(uint64_t{sectionStart} + buddy::kCountOffset, countBytes, 2, &got);
  *count = LoadLittleEndian16(countBytes);
  LogInfo(log(), u"Relation count in file is : %d", *count);
  storedCountDamaged_ = got == 2 && *count > kMaxRelations;
  // Part of the count would leave the table read from the wrong place.
  if (got != 2 || *count > kMaxRelations) return false;

  LogInfo(log(), u"Found Relation position, begin to read old info...");
  io_.ReadAt(uint64_t{sectionStart} + buddy::kRelationsOffset, table,
             buddy::kRelationTableSize, &got);
  std::memset(reinterpret_cast<uint8_t*>(table) + got, 0,
              buddy::kRelationTableSize - got);
  buddy::LogRecords(log(), table, *count);
  return got >= buddy::kRelationTableSize;
}

void BuddyFile::KeepStoredDetails(RelationRecord* mine, int32_t count,
                                  const RelationRecord* stored,
                                  int32_t storedCount) {
  buddy::LogRecords(log(), mine, count);
  for (int32_t i = 0; i < count; ++i) {
    buddy::LogRecords(log(), mine, count);
    const int32_t slot = FindStoredListing(mine, count, i, stored, storedCount);
    if (slot < 0) continue;
    const uint32_t found = stored[slot].BuddyUin;
    LogInfo(log(), u"Found old one:%d,  update it..", found);
    TakeStoredDetails(mine[i], stored[slot]);
    buddy::LogRecords(log(), mine, count);
  }
}

int32_t BuddyFile::FindStoredListing(const RelationRecord* mine, int32_t count,
                                     int32_t i, const RelationRecord* stored,
                                     int32_t storedCount) const {
  for (int32_t j = 0; j < storedCount; ++j) {
    if (InfoOn()) {
      const uint32_t storedUin = stored[j].BuddyUin;
      const uint32_t myUin = mine[i].BuddyUin;
      LogInfo(log(), u"%d =? %d", storedUin, myUin);
      buddy::LogRecords(log(), mine, count);
    }
    if (stored[j].BuddyUin == mine[i].BuddyUin) return j;
  }
  return -1;
}

bool BuddyFile::MergeRecords(const RelationRecord* records, int32_t count,
                             RelationRecord* stored, int32_t* storedCount) {
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t uin = records[i].BuddyUin;
    int32_t slot = 0;
    while (slot < *storedCount && stored[slot].BuddyUin != uin) ++slot;
    if (slot < *storedCount) {
      LogInfo(log(), u"Found old one:%d,  update it..", uin);
    } else if (*storedCount < kMaxRelations) {
      LogInfo(log(), u"Can not find this one: %d, add a new one..", uin);
      ++*storedCount;
    } else {
      LogInfo(log(),
              u"Can not find this one: %d, and add new one error :  List "
              u"if full!",
              uin);
      return false;
    }
    stored[slot] = records[i];
  }
  return true;
}

bool BuddyFile::WriteRelations(uint32_t sectionStart,
                               const RelationRecord* table, int32_t count) {
  MoveInSection(sectionStart, buddy::kCountOffset);
  LogInfo(log(), u"begin to write,the new count of relation is : %d", count);
  uint8_t countBytes[2];
  StoreLittleEndian16(countBytes, static_cast<uint16_t>(count));
  if (!io_.Write(countBytes, 2)) return false;

  io_.Step(buddy::kCountToRelations);
  LogInfo(log(), u"Begin write relation data to file..");
  const bool written = io_.Write(table, buddy::kRelationTableSize);
  buddy::LogRecords(log(), table, count);
  return written;
}

}  // namespace lobbystore
