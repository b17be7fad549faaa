// The reads and rewrites of one user's section that the operations make
// once the walk has found it.
#include <cstring>
#include <memory>
#include <new>

#include "buddy/buddy_file.h"
#include "buddy/buddy_layout.h"
#include "frame/little_endian.h"

namespace lobbystore {

bool BuddyFile::RewriteSection(uint32_t uin, const BuddyList& list,
                               int32_t listed, bool onlyList,
                               FoundSectionStart* readBackAt) {
  // A stored section is rewritten in place, its head and its trailer in one
  // write each: a call costs more than the few bytes it carries, and a
  // failed one leaves part of the run as a failure between fields did.
  uint32_t start = found_.value_or(0);
  if (!found_ && !io_.Position(&start)) return false;
  if (!WriteSectionHead(list)) return false;
  // The file is held, and the head names the same user again, so a walk
  // for that user ends where this one did; a list of another owner
  // renames the section, and the next walk goes past it.
  if (list.OwnerUin == uin) {
    *readBackAt = found_;
  } else {
    ForgetFound();
  }
  // The stored count stays until the relation table is merged.
  io_.Step(2);
  if (!WriteFields(list, {&buddy::kHeaderByte, 1})) return false;
  if (!UpdateRelationInfo(uin, list.Relations, listed, onlyList ? 0 : 1,
                          onlyList ? 1 : 0)) {
    // A stored count that the table cannot hold has nothing to merge with:
    // the section is written whole again from its start, as a torn one is.
    uint32_t at = 0;
    return storedCountDamaged_ &&
           io_.file().Seek(static_cast<int32_t>(start),
                           platform::SeekOrigin::kBegin, &at) &&
           WriteNewSection(list);
  }
  return WriteFields(list, {&buddy::kTrailerRun, 1});
}

bool BuddyFile::ReadSection(BuddyList* list) {
  // A read that delivers part of a field counts as done; one that fails or
  // delivers nothing ends the reading. The fields read so far keep their
  // new values. Those after SectionSize lie in the list as in the file, so
  // they come in one read, and all count as done when it brought a byte
  // of the last.
  // The fields come into a copy first: a stored count the table cannot
  // hold marks a damaged section, which leaves the caller's list as it was.
  constexpr size_t kFirst = buddy::kOwnerUin.offset;
  constexpr size_t kLast = buddy::kTrailerByte2.offset;
  constexpr uint32_t kFieldBytes = buddy::kSectionSize - 4;
  static_assert(kFirst + kFieldBytes == kLast + buddy::kTrailerByte2.size);
  std::unique_ptr<uint8_t[]> fields(new (std::nothrow) uint8_t[kFieldBytes]);
  uint32_t got = 0;
  uint8_t sectionSize[4] = {};
  const bool sizeRead = fields && io_.Read(sectionSize, 4, &got) && got > 0;
  bool ok = sizeRead;
  uint32_t fieldsGot = 0;
  if (ok) {
    ok = io_.Read(fields.get(), kFieldBytes, &fieldsGot) &&
         fieldsGot > kLast - kFirst;
  }
  constexpr size_t kCountAt = buddy::kRelationCount.offset - kFirst;
  const bool countFits =
      fieldsGot < kCountAt + 2 ||
      LoadLittleEndian16(fields.get() + kCountAt) <= kMaxRelations;
  if (sizeRead && countFits) {
    list->Size = LoadLittleEndian16(sectionSize);
    std::memcpy(buddy::FieldOf(*list, buddy::kOwnerUin), fields.get(),
                fieldsGot);
  }
  return ok && countFits;
}

bool BuddyFile::RemoveRelation(uint32_t buddyUin) {
  uint32_t sectionStart = 0;
  if (!io_.Position(&sectionStart)) return false;
  io_.Step(buddy::kCountOffset);
  uint8_t countBytes[2] = {};
  uint32_t got = 0;
  const bool countRead = io_.Read(countBytes, 2, &got) && got == 2;
  const int32_t count = LoadLittleEndian16(countBytes);
  LogInfo(log(), u"Relation count in file is : %d", count);
  if (!countRead || count > kMaxRelations) return false;

  io_.Step(buddy::kCountToRelations);
  std::unique_ptr<RelationRecord[]> table = buddy::NewUnfilledRelationTable();
  if (!table) return false;
  io_.Read(table.get(), buddy::kRelationTableSize, &got);
  if (got < buddy::kRelationTableSize) return false;

  int32_t slot = 0;
  while (slot < count && table[slot].BuddyUin != buddyUin) ++slot;
  if (slot == count) return false;
  std::memmove(&table[slot], &table[slot + 1],
               (count - 1 - slot) * sizeof(RelationRecord));
  std::memset(&table[count - 1], 0, sizeof(RelationRecord));
  LogInfo(log(), u"Found Buddy info, Remove it.");

  uint8_t newCountBytes[2];
  StoreLittleEndian16(newCountBytes, static_cast<uint16_t>(count - 1));
  MoveInSection(sectionStart, buddy::kCountOffset);
  if (!io_.Write(newCountBytes, 2)) return false;
  io_.Step(buddy::kCountToRelations);
  return io_.Write(table.get(), buddy::kRelationTableSize);
}

bool BuddyFile::ReadDetailWord(uint32_t buddyUin, uint32_t* out) {
  io_.Step(buddy::kRelationsOffset);
  std::unique_ptr<RelationRecord[]> table = buddy::NewUnfilledRelationTable();
  uint32_t got = 0;
  if (table) io_.Read(table.get(), buddy::kRelationTableSize, &got);
  if (got < buddy::kRelationTableSize) return false;
  // Every slot is looked through, not only the first RelationCount.
  for (int32_t i = 0; i < kMaxRelations; ++i) {
    if (table[i].BuddyUin != buddyUin) continue;
    *out = table[i].DetailWord;
    return true;
  }
  return false;
}

}  // namespace lobbystore
