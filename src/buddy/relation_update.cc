// UpdateRelationInfo: the relation table of an existing section rewritten
// from the caller's records in one of three ways, each a step of its own
// between the shared read and write of the table.
#include <cstddef>
#include <cstring>
#include <memory>

#include "buddy/buddy_layout.h"
#include "buddy/buddy_server_data_storage.h"
#include "frame/little_endian.h"
#include "frame/log_switch.h"

namespace lobbystore {

using platform::File;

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

}  // namespace

int32_t BuddyServerDataStorage::UpdateRelationInfo(
    File* file, uint32_t selfUin, const RelationRecord* records, int32_t count,
    int32_t overwrite, int32_t onlylist) {
  return UpdateRelations(file, selfUin, records, count, overwrite, onlylist,
                         QuickStart(), nullptr);
}

int32_t BuddyServerDataStorage::UpdateRelations(
    File* file, uint32_t selfUin, const RelationRecord* records, int32_t count,
    int32_t overwrite, int32_t onlylist, const QuickStart& known,
    QuickStart* found) {
  // An empty list is a real list (the last buddy removed), and a full one
  // fits the table: 0 to kMaxRelations records are all accepted.
  const bool countFits = count >= 0 && count <= kMaxRelations;
  const bool valid = records != nullptr && countFits && selfUin != 0;
  const uint32_t handle = file == nullptr ? 0 : file->NativeValue();
  LogInfo(log(),
          u"UpdateRelationInfo..hFile: %d, selfuin: %d, nCount: %d, "
          u"Overwrite: %d, onlylist: %d",
          handle, selfUin, count, overwrite, onlylist);
  // Only a count the table can hold is listed: a larger one would read past
  // the caller's records.
  if (records != nullptr && countFits) LogRecords(records, count);

  const bool open = file != nullptr && file->IsOpen();
  if (!valid || !open) return 0;
  // The merge reads and writes where the fields lie, so a section that the
  // operation's own walk found needs no move to it; a walk logs progress
  // lines, and without them shows nothing more.
  QuickStart reached = known && !InfoOn() ? known : QuickStart();
  if (!reached && !ReachSection(file, selfUin, QuickStart(), &reached)) {
    return 0;
  }
  if (found != nullptr) *found = reached;
  // Both tables are filled whole below: the caller's records and zeros
  // after them, the stored table and zeros for what its read did not bring.
  std::unique_ptr<RelationRecord[]> newTable =
      buddy::NewUnfilledRelationTable();
  std::unique_ptr<RelationRecord[]> storedTable =
      buddy::NewUnfilledRelationTable();
  if (!newTable || !storedTable) return 0;

  LogInfo(log(), u"Found My Section...");
  // Where the section was reached by a position set at it, the position
  // need not be asked for.
  uint32_t sectionStart = reached.value_or(0);
  if (!reached && !PositionOf(*file, &sectionStart)) return 0;
  LogInfo(log(), u"Got current file pointer position: %d ...", sectionStart);

  if (count > 0) {
    std::memcpy(newTable.get(), records, count * sizeof(RelationRecord));
  }
  std::memset(static_cast<void*>(newTable.get() + count), 0,
              (kMaxRelations - count) * sizeof(RelationRecord));
  LogRecords(newTable.get(), count);
  int32_t storedCount = 0;
  if (!ReadStoredRelations(*file, sectionStart, storedTable.get(),
                           &storedCount)) {
    return 0;
  }
  LogInfo(log(), u"Read Old relation info OK, begin to write..");

  if (overwrite != 0) {
    LogInfo(log(),
            u"Remove all old data, overwrite with new info, count : %d..",
            count);
    return WriteRelations(*file, sectionStart, newTable.get(), count) ? 1 : 0;
  }
  LogInfo(log(), u"Update relation info one by one, count: %d..", count);
  if (onlylist != 0) {
    KeepStoredDetails(newTable.get(), count, storedTable.get(), storedCount);
    return WriteRelations(*file, sectionStart, newTable.get(), count) ? 1 : 0;
  }
  if (!MergeRecords(records, count, storedTable.get(), &storedCount)) return 0;
  return WriteRelations(*file, sectionStart, storedTable.get(), storedCount)
             ? 1
             : 0;
}

bool BuddyServerDataStorage::ReadStoredRelations(File& file,
                                                 uint32_t sectionStart,
                                                 RelationRecord* table,
                                                 int32_t* count) {
  // Each read goes where its field lies: the table is written from the
  // section's start again afterwards, so the position is not needed.
  uint8_t countBytes[2] = {};
  uint32_t got = 0;
  ReadAtLogged(file, uint64_t{sectionStart} + buddy::kCountOffset, countBytes,
               2, &got);
  *count = LoadLittleEndian16(countBytes);
  LogInfo(log(), u"Relation count in file is : %d", *count);
  storedCountDamaged_ = got == 2 && *count > kMaxRelations;
  // Part of the count would leave the table read from the wrong place.
  if (got != 2 || *count > kMaxRelations) return false;

  LogInfo(log(), u"Found Relation position, begin to read old info...");
  ReadAtLogged(file, uint64_t{sectionStart} + buddy::kRelationsOffset, table,
               buddy::kRelationTableSize, &got);
  std::memset(reinterpret_cast<uint8_t*>(table) + got, 0,
              buddy::kRelationTableSize - got);
  LogRecords(table, *count);
  return got >= buddy::kRelationTableSize;
}

void BuddyServerDataStorage::KeepStoredDetails(RelationRecord* mine,
                                               int32_t count,
                                               const RelationRecord* stored,
                                               int32_t storedCount) {
  LogRecords(mine, count);
  for (int32_t i = 0; i < count; ++i) {
    LogRecords(mine, count);
    const int32_t slot = FindStoredListing(mine, count, i, stored, storedCount);
    if (slot < 0) continue;
    const uint32_t found = stored[slot].BuddyUin;
    LogInfo(log(), u"Found old one:%d,  update it..", found);
    TakeStoredDetails(mine[i], stored[slot]);
    LogRecords(mine, count);
  }
}

int32_t BuddyServerDataStorage::FindStoredListing(const RelationRecord* mine,
                                                  int32_t count, int32_t i,
                                                  const RelationRecord* stored,
                                                  int32_t storedCount) const {
  for (int32_t j = 0; j < storedCount; ++j) {
    if (InfoOn()) {
      const uint32_t storedUin = stored[j].BuddyUin;
      const uint32_t myUin = mine[i].BuddyUin;
      LogInfo(log(), u"%d =? %d", storedUin, myUin);
      LogRecords(mine, count);
    }
    if (stored[j].BuddyUin == mine[i].BuddyUin) return j;
  }
  return -1;
}

bool BuddyServerDataStorage::MergeRecords(const RelationRecord* records,
                                          int32_t count, RelationRecord* stored,
                                          int32_t* storedCount) {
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

bool BuddyServerDataStorage::WriteRelations(File& file, uint32_t sectionStart,
                                            const RelationRecord* table,
                                            int32_t count) {
  MoveInSection(file, sectionStart, buddy::kCountOffset);
  LogInfo(log(), u"begin to write,the new count of relation is : %d", count);
  uint8_t countBytes[2];
  StoreLittleEndian16(countBytes, static_cast<uint16_t>(count));
  if (!WriteLogged(file, countBytes, 2)) return false;

  StepLogged(file, buddy::kCountToRelations);
  LogInfo(log(), u"Begin write relation data to file..");
  const bool written = WriteLogged(file, table, buddy::kRelationTableSize);
  LogRecords(table, count);
  return written;
}

}  // namespace lobbystore
