// An open Buddies.dat as the operations work on it: the walk over its
// sections, the logged reads and writes of their fields, and the rewrite
// of a section's relation table.
#ifndef LOBBYSTORE_BUDDY_BUDDY_FILE_H_
#define LOBBYSTORE_BUDDY_BUDDY_FILE_H_

#include <cstdint>
#include <optional>
#include <span>

#include "buddy/buddy_layout.h"
#include "frame/log_switch.h"
#include "frame/logged_file.h"
#include "platform/platform.h"

namespace lobbystore {

// Where a user's section starts, as the operation's own walk found it on
// the file it holds without sharing. A later step of the same operation may
// go there without walking again, but only when no progress line is
// logged: a second walk would log its lines again, and shows nothing else.
using FoundSectionStart = std::optional<uint32_t>;

namespace buddy {

bool InfoOn(const LogSwitch& log);
// One record, or the first count records of a table, in the record log
// form. Cost nothing below the progress level.
void LogRecord(const LogSwitch& log, const RelationRecord& record);
void LogRecords(const LogSwitch& log, const RelationRecord* records,
                int32_t count);
// The first line of a walk and of a relation rewrite, which a call without
// a file writes too.
void LogWalkStart(const LogSwitch& log, uint32_t handle, uint32_t uin);
void LogUpdateStart(const LogSwitch& log, uint32_t handle, uint32_t selfUin,
                    const RelationRecord* records, int32_t count,
                    int32_t overwrite, int32_t onlylist);

}  // namespace buddy

// Borrows the file from the operation that opened it.
class BuddyFile {
 public:
  BuddyFile(const LogSwitch& log, platform::File& file) : io_(log, file) {}

  LoggedFile& io() { return io_; }
  const LogSwitch& log() const { return io_.log(); }
  bool IsOpen() const { return io_.IsOpen(); }
  uint32_t handle() const { return io_.handle(); }

  // How the reading of a section head ended: both fields whole, the end of
  // the file, or a failed read (nothing is known of what follows).
  enum class HeadRead { kWhole, kEnd, kFailed };
  // Reads SectionSize and OwnerUin at the position.
  HeadRead ReadHead(uint32_t* size, uint32_t* uin);

  // The walk from the start of the file to uin's section, telling a user
  // without a section from a walk that a failed read ended: only the first
  // may get a new one. Found leaves the position at the section's start.
  enum class Search { kFound, kAbsent, kFailed };
  Search FindSection(uint32_t uin);
  // Where the last walk found its section, when it put the position there.
  const FoundSectionStart& found() const { return found_; }
  // FindSection, or, when known and no progress is logged, the position set
  // at known.
  bool ReachSection(uint32_t uin, const FoundSectionStart& known);

  // Rewrites RelationCount and the relation table of selfUin's section from
  // count records: overwrite, list-only merge or record-by-record merge. On
  // success the position is just after the table. A section the walk found
  // is not walked to again unless a progress line would show it.
  int32_t UpdateRelationInfo(uint32_t selfUin, const RelationRecord* records,
                             int32_t count, int32_t overwrite,
                             int32_t onlylist);

  // The steps of the operations on the section found at the position.
  // RewriteSection rewrites a stored section for SaveBuddyList: its head
  // and trailer from the list, its relation table merged or overwritten;
  // readBackAt gets where the read-back finds it without a walk.
  bool RewriteSection(uint32_t uin, const BuddyList& list, int32_t listed,
                      bool onlyList, FoundSectionStart* readBackAt);
  // The fields into list; false when a read failed or the stored count is
  // one the table cannot hold, which leaves list as it was.
  bool ReadSection(BuddyList* list);
  // Takes buddyUin's record out of the table, closing the gap.
  bool RemoveRelation(uint32_t buddyUin);
  // The detail word of buddyUin's record, from any slot of the table.
  bool ReadDetailWord(uint32_t buddyUin, uint32_t* out);

  // Whether the section found (or at the position) reaches its full size
  // before the end of the file; a file whose size cannot be read counts as
  // whole, so that the merge and its checks decide.
  bool SectionIsWhole();
  // Puts the position where a new section goes: the end of the file, or the
  // start of a section an unfinished save left cut short there.
  void MoveToNewSectionPlace();
  // A whole section from the list, at the position.
  bool WriteNewSection(const BuddyList& list);
  // Whether the whole section at start came in one read.
  bool ReadSectionWhole(uint32_t start);

 private:
  // The section is no longer where a walk for its user would end.
  void ForgetFound() { found_.reset(); }
  // What the caller asked of a relation rewrite.
  struct RelationUpdate {
    const RelationRecord* records;
    int32_t count;
    bool overwrite;
    bool onlyList;
  };

  // ReadHead for the head at start, in one call and whatever the position;
  // got is the bytes of it that came.
  HeadRead ReadHeadAt(uint64_t start, uint32_t* size, uint32_t* uin,
                      uint32_t* got);
  // Whether the file ends before size bytes from start.
  bool EndsWithin(uint64_t start, uint32_t size);
  // Whether a section of size bytes lets the walk go on to the next.
  static bool CanStepPast(uint32_t size);
  // The walk from the head at the position on, one move per section.
  Search WalkOnFromPosition(uint32_t uin);
  // Sets the position, which may lie a little past 2^31 - 1.
  void PlaceAt(uint64_t position);
  bool WriteSectionSize();
  // SectionSize and the fields up to RelationCount, in one write.
  bool WriteSectionHead(const BuddyList& list);
  // Writes the fields one call each, in the order given; stops at the first
  // failed write.
  bool WriteFields(const BuddyList& list,
                   std::span<const buddy::ListField> fields);
  // Puts the position at offset of the section that starts at sectionStart.
  void MoveInSection(uint32_t sectionStart, int32_t offset);

  // The steps of UpdateRelationInfo once the section is reached: the
  // caller's table beside the stored one, combined as asked, written back.
  bool UpdateSectionAt(const FoundSectionStart& reached,
                       const RelationUpdate& update);
  bool CombineAndWrite(uint32_t sectionStart, const RelationUpdate& update,
                       RelationRecord* mine, RelationRecord* stored,
                       int32_t storedCount);
  // The stored count and table of the section at sectionStart, read where
  // they lie, whatever the position.
  bool ReadStoredRelations(uint32_t sectionStart, RelationRecord* table,
                           int32_t* count);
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
  bool WriteRelations(uint32_t sectionStart, const RelationRecord* table,
                      int32_t count);

  bool InfoOn() const { return buddy::InfoOn(log()); }

  LoggedFile io_;
  FoundSectionStart found_;
  // Set when the last read of a stored table found a RelationCount that the
  // table cannot hold: the section is damaged, and a save writes it whole.
  bool storedCountDamaged_ = false;
};

}  // namespace lobbystore

#endif  // LOBBYSTORE_BUDDY_BUDDY_FILE_H_
