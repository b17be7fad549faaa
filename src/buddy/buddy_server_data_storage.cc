#include "buddy/buddy_server_data_storage.h"

#include <cstring>
#include <memory>
#include <new>

#include "buddy/buddy_layout.h"
#include "frame/file_log.h"
#include "frame/little_endian.h"
#include "frame/log_switch.h"
#include "frame/paths.h"

namespace lobbystore {

using platform::Access;
using platform::Disposition;
using platform::File;
using platform::LastError;
using platform::SeekOrigin;
using platform::Share;

namespace {

using buddy::ListField;

constexpr char16_t kSeekEndFailed[] =
    u"step pointer to ends error: Handle:%u ErrorCode:%u";

}  // namespace

BuddyServerDataStorage::BuddyServerDataStorage() {
  log().RegisterChannel(u"BuddyServerDataStorage");
}

File BuddyServerDataStorage::OpenForWriting(char16_t (&path)[kPathCapacity]) {
  if (!ResolveIntoCleared(buddy::kBuddyFilePath, path)) return File();
  // Whether the file exists only picks the progress line; below that level
  // the look costs two system calls and shows nothing.
  if (InfoOn() && DataPathExists(path)) {
    LogInfo(log(), u"Create file to READ and WRITE, file exists, %s", path);
  } else if (InfoOn()) {
    LogInfo(log(),
            u"Create file to READ and WRITE, file not exists, create a new "
            u"one:%s",
            path);
  }
  File file = File::Open(path, Access::kReadWrite, Share::kNone,
                         Disposition::kOpenAlways);
  if (!file.IsOpen()) {
    LogError(log(), u"Failed to open file : %s ErrorCode:%u", path,
             LastError());
  }
  return file;
}

File BuddyServerDataStorage::OpenForReading(char16_t (&path)[kPathCapacity]) {
  if (!ResolveIntoCleared(buddy::kBuddyFilePath, path)) return File();
  return OpenForReadingLogged(log(), path, kReadOpenTexts);
}

int32_t LS_CALL BuddyServerDataStorage::SaveBuddyList(uint32_t uin,
                                                      const BuddyList* list,
                                                      int32_t onlyList) {
  LogInfo(log(), u"SaveBuddyList: SelfUin: %d, OnlyList: %d... ", uin,
          onlyList);
  // The list holds kMaxRelations records; a larger count must not take the
  // listing past its end.
  const int32_t listed = list == nullptr ? 0 : list->RelationCount;
  if (list != nullptr) {
    LogRecords(list->Relations,
               listed > kMaxRelations ? kMaxRelations : listed);
  }

  int32_t result = 0;
  bool readBack = false;
  // A count above the table's capacity is refused before the file is
  // opened, so that no half-written section is left behind.
  if (list != nullptr && uin != 0 && listed <= kMaxRelations) {
    result = SaveSection(uin, *list, listed, onlyList != 0, &readBack) ? 1 : 0;
  }
  if (!readBack) ReadBack(uin, QuickStart());
  return result;
}

bool BuddyServerDataStorage::SaveSection(uint32_t uin, const BuddyList& list,
                                         int32_t listed, bool onlyList,
                                         bool* readBack) {
  char16_t path[kPathCapacity];
  File file = OpenForWriting(path);
  if (!file.IsOpen()) return false;
  QuickStart walked;
  const SectionSearch search = FindSection(&file, uin, &walked);
  if (search == SectionSearch::kFailed) {
    CloseFile(file);
    return false;
  }
  QuickStart saved;
  const bool found = search == SectionSearch::kFound;
  // A section that a save which never finished left cut short at the end
  // of the file has nothing to merge with: it is written whole again from
  // where it starts, as a new one would be.
  const bool old = found && SectionIsWhole(file, walked);
  if (!found) MoveToNewSectionPlace(file);
  const uint32_t owner = list.OwnerUin;
  const uint32_t size = list.Size;
  LogInfo(log(), u"Section UIN: %d, Struct UIN: %d, Newone? : %d, size: %d",
          uin, owner, old ? 0 : 1, size);
  const bool written =
      old ? RewriteOldSection(file, uin, list, listed, onlyList, walked, &saved)
          : WriteNewSection(file, list);
  LogInfo(log(), u"SaveBuddyList Finished...");
  const bool closed = CloseThenReadBack(file, uin, saved);
  *readBack = true;
  return written && closed;
}

bool BuddyServerDataStorage::CloseThenReadBack(File& file, uint32_t uin,
                                               const QuickStart& known) {
  // Held without sharing, the section reads on this handle as it would on
  // a new one opened after the close; without progress lines to show, the
  // second open is only cost. Anything short of a whole read and a clean
  // close takes the read-back its own way, so that it logs what it met.
  const bool readHeld =
      known && !InfoOn() && file.IsOpen() && ReadSectionWhole(file, *known);
  const bool closed = !file.IsOpen() || CloseFile(file);
  if (!readHeld || !closed) ReadBack(uin, known);
  return closed;
}

bool BuddyServerDataStorage::ReadSectionWhole(File& file, uint32_t start) {
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow)
                                       uint8_t[buddy::kSectionSize]);
  uint32_t got = 0;
  return bytes && file.ReadAt(start, bytes.get(), buddy::kSectionSize, &got) &&
         got == buddy::kSectionSize;
}

void BuddyServerDataStorage::ReadBack(uint32_t uin, const QuickStart& known) {
  // The read-back puts the stored state in the log; it does not change the
  // result. Nothing reads the scratch list, so it is not cleared first.
  std::unique_ptr<BuddyList> scratch(new (std::nothrow) BuddyList);
  if (scratch) LoadSection(uin, scratch.get(), known);
}

bool BuddyServerDataStorage::SectionIsWhole(File& file,
                                            const QuickStart& walked) {
  // Where the walk put the position, it need not be asked for.
  uint32_t start = walked.value_or(0);
  uint64_t size = 0;
  if (!walked && !PositionOf(file, &start)) return true;
  if (!file.Size(&size)) return true;
  return start + uint64_t{buddy::kSectionSize} <= size;
}

void BuddyServerDataStorage::MoveToNewSectionPlace(File& file) {
  uint32_t end = 0;
  if (!file.Seek(0, SeekOrigin::kEnd, &end)) {
    LogError(log(), kSeekEndFailed, file.NativeValue(), LastError());
    return;
  }
  if (end % buddy::kSectionSize == 0) return;
  // The file ends inside a section that an earlier save left unfinished.
  // The walk stops there, so a section appended after it could never be
  // found again: the new one takes its place.
  const uint32_t whole = end - end % buddy::kSectionSize;
  if (!file.Seek(static_cast<int32_t>(whole), SeekOrigin::kBegin, &end)) {
    LogError(log(), kSeekEndFailed, file.NativeValue(), LastError());
  }
}

bool BuddyServerDataStorage::WriteNewSection(File& file,
                                             const BuddyList& list) {
  return WriteSectionSize(file) &&
         WriteFields(file, list, buddy::kFieldsInFileOrder);
}

bool BuddyServerDataStorage::RewriteOldSection(File& file, uint32_t uin,
                                               const BuddyList& list,
                                               int32_t listed, bool onlyList,
                                               const QuickStart& walked,
                                               QuickStart* saved) {
  // A stored section is rewritten in place, its head and its trailer in one
  // write each: a call costs more than the few bytes it carries, and a
  // failed one leaves part of the run as a failure between fields did.
  uint32_t start = walked.value_or(0);
  if (!walked && !PositionOf(file, &start)) return false;
  if (!WriteSectionHead(file, list)) return false;
  // The file is held, and the head names the same user again, so a walk
  // for that user ends where this one did; a list of another owner
  // renames the section, and the next walk goes past it.
  if (list.OwnerUin == uin) *saved = walked;
  // The stored count stays until the relation table is merged.
  StepLogged(file, 2);
  if (!WriteFields(file, list, {&buddy::kHeaderByte, 1})) return false;
  storedCountDamaged_ = false;
  if (!UpdateRelations(&file, uin, list.Relations, listed, onlyList ? 0 : 1,
                       onlyList ? 1 : 0, *saved, nullptr)) {
    // A stored count that the table cannot hold has nothing to merge with:
    // the section is written whole again from its start, as a torn one is.
    uint32_t at = 0;
    return storedCountDamaged_ &&
           file.Seek(static_cast<int32_t>(start), SeekOrigin::kBegin, &at) &&
           WriteNewSection(file, list);
  }
  return WriteFields(file, list, {&buddy::kTrailerRun, 1});
}

bool BuddyServerDataStorage::WriteSectionHead(File& file,
                                              const BuddyList& list) {
  uint8_t head[4 + buddy::kSectionHeadRun.size];
  StoreLittleEndian32(head, buddy::kSectionSize);
  std::memcpy(head + 4, buddy::FieldOf(list, buddy::kSectionHeadRun),
              buddy::kSectionHeadRun.size);
  return WriteLogged(file, head, sizeof(head));
}

bool BuddyServerDataStorage::WriteSectionSize(File& file) {
  uint8_t sectionSize[4];
  StoreLittleEndian32(sectionSize, buddy::kSectionSize);
  return WriteLogged(file, sectionSize, 4);
}

bool BuddyServerDataStorage::WriteFields(
    File& file, const BuddyList& list,
    std::span<const buddy::ListField> fields) {
  for (const ListField& field : fields) {
    if (!WriteLogged(file, buddy::FieldOf(list, field), field.size))
      return false;
  }
  return true;
}

int32_t LS_CALL BuddyServerDataStorage::LoadBuddyList(uint32_t uin,
                                                      BuddyList* list) {
  return LoadSection(uin, list, QuickStart());
}

int32_t BuddyServerDataStorage::LoadSection(uint32_t uin, BuddyList* list,
                                            const QuickStart& known) {
  LogInfo(log(), u"LoadBuddyList...");
  if (list == nullptr) return 0;
  char16_t path[kPathCapacity];
  File file = OpenForReading(path);
  if (!file.IsOpen()) return 0;
  if (!ReachSection(&file, uin, known, nullptr)) {
    return CloseFile(file) ? 1 : 0;
  }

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
  const bool sizeRead =
      fields && ReadLogged(file, sectionSize, 4, &got) && got > 0;
  bool ok = sizeRead;
  uint32_t fieldsGot = 0;
  if (ok) {
    ok = ReadLogged(file, fields.get(), kFieldBytes, &fieldsGot) &&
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
  LogInfo(log(), u"LoadBuddyList finished...");
  const bool closed = CloseFile(file);
  return ok && countFits && closed ? 1 : 0;
}

int32_t LS_CALL BuddyServerDataStorage::UpdateBuddies(
    uint32_t uin, const RelationRecord* records, int32_t count,
    int32_t overwrite) {
  LogInfo(log(), u"UpdateBuddies, MyUin: %d", uin);
  const bool countFits = count >= 0 && count <= kMaxRelations;
  // Only a count the table can hold is listed: a larger one would read past
  // the caller's records.
  if (records != nullptr && countFits) LogRecords(records, count);

  if (records != nullptr && countFits) {
    QuickStart found;
    char16_t path[kPathCapacity];
    File file = OpenForWriting(path);
    // Runs on a file that failed to open too, and fails there after its
    // first lines.
    const int32_t updated = UpdateRelations(&file, uin, records, count,
                                            overwrite, 0, QuickStart(), &found);
    const bool closed = CloseThenReadBack(file, uin, found);
    return updated != 0 && closed ? 1 : 0;
  }
  ReadBack(uin, QuickStart());
  return 0;
}

int32_t LS_CALL BuddyServerDataStorage::RemoveBuddy(uint32_t selfUin,
                                                    uint32_t buddyUin) {
  if (selfUin == 0 || buddyUin == 0) return 0;
  char16_t path[kPathCapacity];
  File file = OpenForWriting(path);
  if (!file.IsOpen()) return 0;
  const auto fail = [&]() {
    CloseFile(file);
    return 0;
  };
  if (!SeekRelationSectInFile(&file, selfUin)) return fail();
  uint32_t sectionStart = 0;
  if (!PositionOf(file, &sectionStart)) return fail();

  StepLogged(file, buddy::kCountOffset);
  uint8_t countBytes[2] = {};
  uint32_t got = 0;
  const bool countRead = ReadLogged(file, countBytes, 2, &got) && got == 2;
  const int32_t count = LoadLittleEndian16(countBytes);
  LogInfo(log(), u"Relation count in file is : %d", count);
  if (!countRead || count > kMaxRelations) return fail();

  StepLogged(file, buddy::kCountToRelations);
  std::unique_ptr<RelationRecord[]> table = buddy::NewUnfilledRelationTable();
  if (!table) return fail();
  ReadLogged(file, table.get(), buddy::kRelationTableSize, &got);
  if (got < buddy::kRelationTableSize) return fail();

  int32_t slot = 0;
  while (slot < count && table[slot].BuddyUin != buddyUin) ++slot;
  if (slot == count) return fail();
  std::memmove(&table[slot], &table[slot + 1],
               (count - 1 - slot) * sizeof(RelationRecord));
  std::memset(&table[count - 1], 0, sizeof(RelationRecord));
  LogInfo(log(), u"Found Buddy info, Remove it.");

  const int32_t newCount = count - 1;
  uint8_t newCountBytes[2];
  StoreLittleEndian16(newCountBytes, static_cast<uint16_t>(newCount));
  MoveInSection(file, sectionStart, buddy::kCountOffset);
  if (!WriteLogged(file, newCountBytes, 2)) return fail();
  StepLogged(file, buddy::kCountToRelations);
  if (!WriteLogged(file, table.get(), buddy::kRelationTableSize)) {
    return fail();
  }
  return CloseFile(file) ? 1 : 0;
}

int32_t LS_CALL BuddyServerDataStorage::GetBuddyDetailWord(uint32_t selfUin,
                                                           uint32_t buddyUin,
                                                           uint32_t* out) {
  // A null out is refused with the other bad arguments, before the file is
  // touched.
  if (selfUin == 0 || buddyUin == 0 || out == nullptr) return 0;
  char16_t path[kPathCapacity];
  File file = OpenForReading(path);
  if (!file.IsOpen()) return 0;
  if (!SeekRelationSectInFile(&file, selfUin)) return CloseFile(file) ? 1 : 0;

  StepLogged(file, buddy::kRelationsOffset);
  std::unique_ptr<RelationRecord[]> table = buddy::NewUnfilledRelationTable();
  uint32_t got = 0;
  if (table) ReadLogged(file, table.get(), buddy::kRelationTableSize, &got);
  if (got < buddy::kRelationTableSize) {
    CloseFile(file);
    return 0;
  }
  // Every slot is looked through, not only the first RelationCount.
  for (int32_t i = 0; i < kMaxRelations; ++i) {
    if (table[i].BuddyUin != buddyUin) continue;
    *out = table[i].DetailWord;
    return CloseFile(file) ? 1 : 0;
  }
  CloseFile(file);
  return 0;
}

}  // namespace lobbystore
