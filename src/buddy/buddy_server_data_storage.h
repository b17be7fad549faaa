#ifndef LOBBYSTORE_BUDDY_BUDDY_SERVER_DATA_STORAGE_H_
#define LOBBYSTORE_BUDDY_BUDDY_SERVER_DATA_STORAGE_H_

#include <cstdint>

#include "buddy/buddy_file.h"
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

  // The work on an open Buddies.dat that the operations share, for a file
  // the caller holds; each is BuddyFile's, with a null file refused.
  int32_t SeekRelationSectInFile(platform::File* file, uint32_t uin);
  // Reads SectionSize and OwnerUin at the current position; 1 when both
  // came whole. Both outputs are 0 first.
  int32_t ReadSectionHead(platform::File* file, uint32_t* size, uint32_t* uin);
  int32_t UpdateRelationInfo(platform::File* file, uint32_t selfUin,
                             const RelationRecord* records, int32_t count,
                             int32_t overwrite, int32_t onlylist);

 private:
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

  // LoadBuddyList, going to the section as BuddyFile::ReachSection does.
  int32_t LoadSection(uint32_t uin, BuddyList* list,
                      const FoundSectionStart& known);

  // Closes a writing operation's file (when open) and reads uin's section
  // back for the log, on this handle before the close when known tells
  // where the section lies and no progress line would show the difference.
  // False when the close failed.
  bool CloseThenReadBack(BuddyFile& file, uint32_t uin,
                         const FoundSectionStart& known);
  // LoadBuddyList of uin into a scratch list, for its lines only.
  void ReadBack(uint32_t uin, const FoundSectionStart& known);

  bool InfoOn() const { return buddy::InfoOn(log()); }
};

}  // namespace lobbystore

#endif  // LOBBYSTORE_BUDDY_BUDDY_SERVER_DATA_STORAGE_H_
