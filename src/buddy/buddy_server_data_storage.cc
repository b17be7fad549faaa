#include "buddy/buddy_server_data_storage.h"

#include <memory>
#include <new>

#include "buddy/buddy_layout.h"
#include "frame/file_log.h"
#include "frame/log_switch.h"
#include "frame/paths.h"

namespace lobbystore {

using platform::Access;
using platform::Disposition;
using platform::File;
using platform::LastError;
using platform::Share;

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

int32_t BuddyServerDataStorage::SeekRelationSectInFile(File* file,
                                                       uint32_t uin) {
  if (file == nullptr) {
    buddy::LogWalkStart(log(), 0, uin);
    return 0;
  }
  return BuddyFile(log(), *file).FindSection(uin) == BuddyFile::Search::kFound
             ? 1
             : 0;
}

int32_t BuddyServerDataStorage::ReadSectionHead(File* file, uint32_t* size,
                                                uint32_t* uin) {
  if (size != nullptr) *size = 0;
  if (uin != nullptr) *uin = 0;
  if (file == nullptr || size == nullptr || uin == nullptr) return 0;
  return BuddyFile(log(), *file).ReadHead(size, uin) ==
                 BuddyFile::HeadRead::kWhole
             ? 1
             : 0;
}

int32_t BuddyServerDataStorage::UpdateRelationInfo(
    File* file, uint32_t selfUin, const RelationRecord* records, int32_t count,
    int32_t overwrite, int32_t onlylist) {
  if (file == nullptr) {
    buddy::LogUpdateStart(log(), 0, selfUin, records, count, overwrite,
                          onlylist);
    return 0;
  }
  return BuddyFile(log(), *file)
      .UpdateRelationInfo(selfUin, records, count, overwrite, onlylist);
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
    buddy::LogRecords(log(), list->Relations,
                      listed > kMaxRelations ? kMaxRelations : listed);
  }

  int32_t result = 0;
  bool readBack = false;
  // A count above the table's capacity is refused before the file is
  // opened, so that no half-written section is left behind.
  if (list != nullptr && uin != 0 && listed <= kMaxRelations) {
    result = SaveSection(uin, *list, listed, onlyList != 0, &readBack) ? 1 : 0;
  }
  if (!readBack) ReadBack(uin, FoundSectionStart());
  return result;
}

bool BuddyServerDataStorage::SaveSection(uint32_t uin, const BuddyList& list,
                                         int32_t listed, bool onlyList,
                                         bool* readBack) {
  char16_t path[kPathCapacity];
  File opened = OpenForWriting(path);
  if (!opened.IsOpen()) return false;
  BuddyFile file(log(), opened);
  const BuddyFile::Search search = file.FindSection(uin);
  if (search == BuddyFile::Search::kFailed) {
    file.io().Close();
    return false;
  }
  const bool found = search == BuddyFile::Search::kFound;
  // A section that a save which never finished left cut short at the end
  // of the file has nothing to merge with: it is written whole again from
  // where it starts, as a new one would be.
  const bool old = found && file.SectionIsWhole();
  if (!found) file.MoveToNewSectionPlace();
  FoundSectionStart readBackAt;
  const uint32_t owner = list.OwnerUin;
  const uint32_t size = list.Size;
  LogInfo(log(), u"Section UIN: %d, Struct UIN: %d, Newone? : %d, size: %d",
          uin, owner, old ? 0 : 1, size);
  const bool written =
      old ? file.RewriteSection(uin, list, listed, onlyList, &readBackAt)
          : file.WriteNewSection(list);
  LogInfo(log(), u"SaveBuddyList Finished...");
  const bool closed = CloseThenReadBack(file, uin, readBackAt);
  *readBack = true;
  return written && closed;
}

bool BuddyServerDataStorage::CloseThenReadBack(BuddyFile& file, uint32_t uin,
                                               const FoundSectionStart& known) {
  // Held without sharing, the section reads on this handle as it would on
  // a new one opened after the close; without progress lines to show, the
  // second open is only cost. Anything short of a whole read and a clean
  // close takes the read-back its own way, so that it logs what it met.
  const bool readHeld =
      known && !InfoOn() && file.IsOpen() && file.ReadSectionWhole(*known);
  const bool closed = file.io().Close();
  if (!readHeld || !closed) ReadBack(uin, known);
  return closed;
}

void BuddyServerDataStorage::ReadBack(uint32_t uin,
                                      const FoundSectionStart& known) {
  // The read-back puts the stored state in the log; it does not change the
  // result. Nothing reads the scratch list, so it is not cleared first.
  std::unique_ptr<BuddyList> scratch(new (std::nothrow) BuddyList);
  if (scratch) LoadSection(uin, scratch.get(), known);
}

int32_t LS_CALL BuddyServerDataStorage::LoadBuddyList(uint32_t uin,
                                                      BuddyList* list) {
  return LoadSection(uin, list, FoundSectionStart());
}

int32_t BuddyServerDataStorage::LoadSection(uint32_t uin, BuddyList* list,
                                            const FoundSectionStart& known) {
  LogInfo(log(), u"LoadBuddyList...");
  if (list == nullptr) return 0;
  char16_t path[kPathCapacity];
  File opened = OpenForReading(path);
  if (!opened.IsOpen()) return 0;
  BuddyFile file(log(), opened);
  if (!file.ReachSection(uin, known)) return file.io().Close() ? 1 : 0;
  const bool read = file.ReadSection(list);
  LogInfo(log(), u"LoadBuddyList finished...");
  const bool closed = file.io().Close();
  return read && closed ? 1 : 0;
}

int32_t LS_CALL BuddyServerDataStorage::UpdateBuddies(
    uint32_t uin, const RelationRecord* records, int32_t count,
    int32_t overwrite) {
  LogInfo(log(), u"UpdateBuddies, MyUin: %d", uin);
  const bool countFits = count >= 0 && count <= kMaxRelations;
  if (records == nullptr || !countFits) {
    ReadBack(uin, FoundSectionStart());
    return 0;
  }
  // Only a count the table can hold is listed: a larger one would read past
  // the caller's records.
  buddy::LogRecords(log(), records, count);
  char16_t path[kPathCapacity];
  File opened = OpenForWriting(path);
  BuddyFile file(log(), opened);
  // Runs on a file that failed to open too, and fails there after its
  // first lines.
  const int32_t updated =
      file.UpdateRelationInfo(uin, records, count, overwrite, 0);
  const bool closed = CloseThenReadBack(file, uin, file.found());
  return updated != 0 && closed ? 1 : 0;
}

int32_t LS_CALL BuddyServerDataStorage::RemoveBuddy(uint32_t selfUin,
                                                    uint32_t buddyUin) {
  if (selfUin == 0 || buddyUin == 0) return 0;
  char16_t path[kPathCapacity];
  File opened = OpenForWriting(path);
  if (!opened.IsOpen()) return 0;
  BuddyFile file(log(), opened);
  const bool removed = file.FindSection(selfUin) == BuddyFile::Search::kFound &&
                       file.RemoveRelation(buddyUin);
  // A failed step still closes the file, but its result is the failure.
  const bool closed = file.io().Close();
  return removed && closed ? 1 : 0;
}

int32_t LS_CALL BuddyServerDataStorage::GetBuddyDetailWord(uint32_t selfUin,
                                                           uint32_t buddyUin,
                                                           uint32_t* out) {
  // A null out is refused with the other bad arguments, before the file is
  // touched.
  if (selfUin == 0 || buddyUin == 0 || out == nullptr) return 0;
  char16_t path[kPathCapacity];
  File opened = OpenForReading(path);
  if (!opened.IsOpen()) return 0;
  BuddyFile file(log(), opened);
  // A user without a section has no buddy to look up, and that is no error.
  if (file.FindSection(selfUin) != BuddyFile::Search::kFound) {
    return file.io().Close() ? 1 : 0;
  }
  const bool read = file.ReadDetailWord(buddyUin, out);
  const bool closed = file.io().Close();
  return read && closed ? 1 : 0;
}

}  // namespace lobbystore
