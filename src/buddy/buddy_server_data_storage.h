#ifndef LOBBYSTORE_BUDDY_BUDDY_SERVER_DATA_STORAGE_H_
#define LOBBYSTORE_BUDDY_BUDDY_SERVER_DATA_STORAGE_H_

#include <cstdint>
#include <optional>
#include <span>

#include "buddy/buddy_layout.h"
#include "frame/storage_object.h"
#include "frame/text.h"
#include "platform/platform.h"

namespace lobbystore {

// Keeps every user's buddy relation list in one file of fixed-size
// sections, "config\Dynamic\Buddies.dat". Each operation opens the file
// without sharing, works and closes it again before it returns.
class BuddyServerDataStorage final
    : public StorageObject<BuddyServerDataStorage, IBuddyServerDataStorage,
                           kBuddyServerDataStorageId>,
      public DestructibleBase {
 public:
  BuddyServerDataStorage();

  int32_t LS_CALL SaveBuddyList(uint32_t uin, const BuddyList* list,
                                int32_t onlyList) override;
  int32_t LS_CALL LoadBuddyList(uint32_t uin, BuddyList* list) override;
  int32_t LS_CALL UpdateBuddies(uint32_t uin, const RelationRecord* records,
                                int32_t count, int32_t overwrite) override;
  int32_t LS_CALL RemoveBuddy(uint32_t selfUin, uint32_t buddyUin) override;
  int32_t LS_CALL GetBuddyDetailWord(uint32_t selfUin, uint32_t buddyUin,
                                     uint32_t* out) override;

  // The work on an open Buddies.dat that the operations share.

  // Walks the sections from the start of the file; 1 with the position at
  // the first byte of uin's section, else 0.
  int32_t SeekRelationSectInFile(platform::File* file, uint32_t uin);
  // Reads SectionSize and OwnerUin at the current position; 1 when both
  // came whole. Both outputs are 0 first.
  int32_t ReadSectionHead(platform::File* file, uint32_t* size, uint32_t* uin);
  // Rewrites RelationCount and the relation table of selfUin's section from
  // count records: overwrite, list-only merge or record-by-record merge. On
  // success the position is just after the table.
  int32_t UpdateRelationInfo(platform::File* file, uint32_t selfUin,
                             const RelationRecord* records, int32_t count,
                             int32_t overwrite, int32_t onlylist);

 private:
  // How the reading of a section head ended: both fields whole, the end of
  // the file, or a failed read (nothing is known of what follows).
  enum class HeadRead { kWhole, kEnd, kFailed };
  HeadRead ReadHead(platform::File& file, uint32_t* size, uint32_t* uin);
  // As ReadHead, for the head at start, in one call and whatever the
  // position; got is the bytes of it that came.
  HeadRead ReadHeadAt(platform::File& file, uint64_t start, uint32_t* size,
                      uint32_t* uin, uint32_t* got);
  // Whether the file ends before size bytes from start.
  bool EndsWithin(platform::File& file, uint64_t start, uint32_t size);
  // Whether a section of size bytes lets the walk go on to the next.
  static bool CanStepPast(uint32_t size);

  // Where this operation's own walk found a section, when that walk logged
  // nothing but progress lines: a later step of the same operation may go
  // there without walking again.
  using QuickStart = std::optional<uint32_t>;
  // The walk of SeekRelationSectInFile, telling a user without a section
  // from a walk that a failed read ended: only the first may get a new one.
  enum class SectionSearch { kFound, kAbsent, kFailed };
  SectionSearch FindSection(platform::File* file, uint32_t uin,
                            QuickStart* found = nullptr);
  // The walk from the head at the position on, one move per section.
  SectionSearch WalkOnFromPosition(platform::File& file, uint32_t uin);
  // Sets the position, which may lie a little past 2^31 - 1.
  void PlaceAt(platform::File& file, uint64_t position);
  // SeekRelationSectInFile, or, when known and no progress is logged, the
  // position set at the section the operation found before.
  int32_t ReachSection(platform::File* file, uint32_t uin,
                       const QuickStart& known, QuickStart* found);

  // UpdateRelationInfo, reaching the section as ReachSection does; found
  // gets where its own walk found it.
  int32_t UpdateRelations(platform::File* file, uint32_t selfUin,
                          const RelationRecord* records, int32_t count,
                          int32_t overwrite, int32_t onlylist,
                          const QuickStart& known, QuickStart* found);
  // LoadBuddyList, going to the section as ReachSection does.
  int32_t LoadSection(uint32_t uin, BuddyList* list, const QuickStart& known);

  // The steps of UpdateRelationInfo. The stored count and table of the
  // section at sectionStart are read where they lie, whatever the position.
  bool ReadStoredRelations(platform::File& file, uint32_t sectionStart,
                           RelationRecord* table, int32_t* count);
  // List-only merge: the caller's list stands, and each of its buddies that
  // the section holds keeps the stored details. Lists every comparison.
  void KeepStoredDetails(RelationRecord* mine, int32_t count,
                         const RelationRecord* stored, int32_t storedCount);
  // The stored slot of mine[i]'s buddy, or -1; lists each comparison and the
  // caller's table after it.
  int32_t FindStoredListing(const RelationRecord* mine, int32_t count,
                            int32_t i, const RelationRecord* stored,
                            int32_t storedCount) const;
  // Record-by-record merge: each record replaces the stored one of its buddy
  // or is added after the last; false when a new one finds the table full.
  bool MergeRecords(const RelationRecord* records, int32_t count,
                    RelationRecord* stored, int32_t* storedCount);
  // Writes RelationCount and the whole table of the section at
  // sectionStart, leaving the position after the table.
  bool WriteRelations(platform::File& file, uint32_t sectionStart,
                      const RelationRecord* table, int32_t count);

  // Opens Buddies.dat as the writing operations do (created when missing)
  // or as the reading ones do (existing only). The full path lands in path;
  // a failure leaves the file closed after logging why.
  platform::File OpenForWriting(char16_t (&path)[kPathCapacity]);
  platform::File OpenForReading(char16_t (&path)[kPathCapacity]);
  // The steps of SaveBuddyList on an open file. A user without a section
  // gets a new one where MoveToNewSectionPlace puts it, written whole, and
  // so does one whose section was cut short; a stored section keeps its
  // RelationCount and merges its relation table. readBack tells whether
  // the save's read-back was made.
  bool SaveSection(uint32_t uin, const BuddyList& list, int32_t listed,
                   bool onlyList, bool* readBack);
  void MoveToNewSectionPlace(platform::File& file);
  // Whether the section at the position (where the walk found it, when
  // known) reaches its full size before the end of the file; a file whose
  // size cannot be read counts as whole, so that the merge and its checks
  // decide.
  bool SectionIsWhole(platform::File& file, const QuickStart& walked);
  bool WriteNewSection(platform::File& file, const BuddyList& list);
  bool RewriteOldSection(platform::File& file, uint32_t uin,
                         const BuddyList& list, int32_t listed, bool onlyList,
                         const QuickStart& walked, QuickStart* saved);
  bool WriteSectionSize(platform::File& file);
  // SectionSize and the fields up to RelationCount, in one write.
  bool WriteSectionHead(platform::File& file, const BuddyList& list);
  // Writes the fields one call each, in the order given; stops at the first
  // failed write.
  bool WriteFields(platform::File& file, const BuddyList& list,
                   std::span<const buddy::ListField> fields);

  // Closes the file; false, after logging, when the close failed.
  bool CloseFile(platform::File& file);
  // Closes a writing operation's file (when open) and reads uin's section
  // back for the log, on this handle before the close when known tells
  // where the section lies and no progress line would show the difference.
  // False when the close failed.
  bool CloseThenReadBack(platform::File& file, uint32_t uin,
                         const QuickStart& known);
  // Whether the whole section at start came in one read.
  bool ReadSectionWhole(platform::File& file, uint32_t start);
  // LoadBuddyList of uin into a scratch list, for its lines only.
  void ReadBack(uint32_t uin, const QuickStart& known);

  // Reads, writes and position moves that log a failed call.
  bool ReadLogged(platform::File& file, void* buffer, uint32_t size,
                  uint32_t* got);
  bool ReadAtLogged(platform::File& file, uint64_t offset, void* buffer,
                    uint32_t size, uint32_t* got);
  bool WriteLogged(platform::File& file, const void* data, uint32_t size);
  void StepLogged(platform::File& file, int32_t distance);
  bool PositionOf(platform::File& file, uint32_t* position);
  // Puts the position at offset of the section that starts at sectionStart.
  void MoveInSection(platform::File& file, uint32_t sectionStart,
                     int32_t offset);

  // One record, or the first count records of a table, in the record log
  // form. Costs nothing below the progress level.
  void LogRecord(const RelationRecord& record) const;
  void LogRecords(const RelationRecord* records, int32_t count) const;
  bool InfoOn() const;

  // Set when the last read of a stored table found a RelationCount that the
  // table cannot hold: the section is damaged, and a save writes it whole.
  bool storedCountDamaged_ = false;
};

}  // namespace lobbystore

#endif  // LOBBYSTORE_BUDDY_BUDDY_SERVER_DATA_STORAGE_H_
