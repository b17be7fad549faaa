// The three ways of rewriting a relation table, the removal of one buddy
// and the detail-word lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "buddy_fixture.h"

namespace lobbystore::test {
namespace {

// Each test writes the raw bytes of a section with PutFile, runs an operation of the storage on
// them and judges the outcome by the bytes FileBytes returns, so a fault in loading cannot hide
// one in writing. UpdateBuddies overwrites the table when its last argument is 1 and merges by
// buddy number when it is 0, while SaveBuddyList with a last argument of 1 merges the caller's
// list with stored details. Tests of refused calls keep the bytes they stored and expect them back
// unchanged.
class UpdateTest : public BuddyTest {
 protected:
  // A stored section of user 7 with count records for buddies 1, 2, ...
  std::vector<uint8_t> StoreList(int count) {
    std::vector<RelationRecord> records;
    // Slot i holds buddy i + 1, so buddy 10 sits in slot 9; later checks rely on this.
    for (int i = 0; i < count; ++i) records.push_back(Record(1 + i));
    std::vector<uint8_t> bytes =
        SectionBytes(7, static_cast<uint16_t>(count), records);
    PutFile(bytes);
    return bytes;
  }
};

TEST_F(UpdateTest, OverwriteReplacesTheWholeTable) {
  StoreList(100);
  Storage storage = Make();
  std::vector<RelationRecord> records;
  for (uint32_t b = 500; b < 505; ++b) records.push_back(Record(b));
  ASSERT_EQ(1, storage->UpdateBuddies(7, records.data(), 5, 1));

  const std::vector<uint8_t> bytes = FileBytes();
  ASSERT_EQ(kSection, bytes.size());
  EXPECT_EQ(5u, Le16(bytes, kCountAt));
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(SameRecord(records[i], SlotOf(bytes, i)));
  // Slots 5 to 99 held buddies 6 to 100. Lowering the count is not enough: GetBuddyDetailWord also
  // searches slots after the count and would still find them.
  EXPECT_TRUE(AllZero(bytes, kRelationsAt + 5 * kRecordSize, kTrailerAt));

  // Overwriting with nothing empties the list.
  ASSERT_EQ(1, storage->UpdateBuddies(7, records.data(), 0, 1));
  EXPECT_EQ(0u, Le16(FileBytes(), kCountAt));
  EXPECT_TRUE(AllZero(FileBytes(), kRelationsAt, kTrailerAt));
}

// Merging 50, 3, 60 and 60 into buddies 1 to 4: 50 takes slot 4, 3 is replaced in slot 2, the
// first 60 takes slot 5 and the second replaces it there. Two buddies are new, so the count goes
// from 4 to 6.
TEST_F(UpdateTest, RecordMergeReplacesInPlaceAndAddsAfter) {
  const std::vector<uint8_t> before = StoreList(4);
  Storage storage = Make();
  RelationRecord changed = Record(3);
  changed.DetailWord = 0xCAFE;
  RelationRecord added = Record(60);
  RelationRecord addedAgain = Record(60);
  // The differing word tells the two records for buddy 60 apart, so the test sees that the later
  // one wins.
  addedAgain.ListWord1 = 0xBEEF;
  const RelationRecord records[] = {Record(50), changed, added, addedAgain};
  ASSERT_EQ(1, storage->UpdateBuddies(7, records, 4, 0));

  const std::vector<uint8_t> bytes = FileBytes();
  EXPECT_EQ(6u, Le16(bytes, kCountAt));
  EXPECT_TRUE(SameRecord(Record(1), SlotOf(bytes, 0)));
  EXPECT_TRUE(SameRecord(changed, SlotOf(bytes, 2)));
  EXPECT_TRUE(SameRecord(Record(4), SlotOf(bytes, 3)));
  EXPECT_TRUE(SameRecord(Record(50), SlotOf(bytes, 4)));
  // A record added earlier in the call is found by a later one.
  EXPECT_TRUE(SameRecord(addedAgain, SlotOf(bytes, 5)));
  EXPECT_TRUE(AllZero(bytes, kRelationsAt + 6 * kRecordSize, kTrailerAt));
  // Nothing but the count and the table changes.
  EXPECT_TRUE(
      std::equal(before.begin(), before.begin() + kCountAt, bytes.begin()));
  EXPECT_TRUE(std::equal(before.begin() + kTrailerAt, before.end(),
                         bytes.begin() + kTrailerAt));
}

// With the last argument 0, a count of zero succeeds and keeps the list; the same count with 1
// empties it.
TEST_F(UpdateTest, RecordMergeOfNothingChangesNothing) {
  const std::vector<uint8_t> before = StoreList(3);
  Storage storage = Make();
  const RelationRecord unused = Record(9);
  EXPECT_EQ(1, storage->UpdateBuddies(7, &unused, 0, 0));
  EXPECT_EQ(before, FileBytes());
}

TEST_F(UpdateTest, RecordMergeIntoAFullListRefusesNewOnes) {
  const std::vector<uint8_t> before = StoreList(302);
  Storage storage = Make(kInfoLevel);
  RelationRecord stored = Record(10);
  // Record(10) would carry 13 here, so a replaced record can be told from the one already stored.
  stored.DetailWord = 1;
  const RelationRecord records[] = {stored, Record(5000)};
  // Buddy 10 could be replaced, but 5000 has no free slot among the 302. The call fails as a
  // whole: the replacement that comes first must not reach the file either.
  EXPECT_EQ(0, storage->UpdateBuddies(7, records, 2, 0));
  EXPECT_EQ(before, FileBytes());
  EXPECT_EQ(
      1, CountLogLines(u"Can not find this one: 5000, and add new one error :  "
                       u"List if full!"));

  // Records that are all stored fit, however full the list.
  EXPECT_EQ(1, storage->UpdateBuddies(7, records, 1, 0));
  EXPECT_EQ(302u, Le16(FileBytes(), kCountAt));
  EXPECT_TRUE(SameRecord(stored, SlotOf(FileBytes(), 9)));
}

TEST_F(UpdateTest, FullTableOfRecordsIsAccepted) {
  StoreList(2);
  Storage storage = Make();
  std::vector<RelationRecord> records;
  // Buddies 10001 to 10302 fill the table exactly; one record more is refused, as the next test
  // shows.
  for (uint32_t b = 1; b <= 302; ++b) records.push_back(Record(b + 10000));
  ASSERT_EQ(1, storage->UpdateBuddies(7, records.data(), 302, 1));
  EXPECT_EQ(302u, Le16(FileBytes(), kCountAt));
  EXPECT_TRUE(SameRecord(records[301], SlotOf(FileBytes(), 301)));
}

TEST_F(UpdateTest, UpdateBuddiesRefusesBadArguments) {
  const std::vector<uint8_t> before = StoreList(2);
  Storage storage = Make(kInfoLevel);
  // There really are 303 records, so the count alone is the reason for refusal and the pointer
  // covers all it claims.
  std::vector<RelationRecord> records(303, Record(77));
  struct Case {
    uint32_t uin;
    const RelationRecord* records;
    int32_t count;
  };
  // A null pointer is refused even with a count of zero, so emptying a list takes a valid pointer.
  const Case cases[] = {{7, records.data(), 303},
                        {7, records.data(), -1},
                        {7, nullptr, 1},
                        {7, nullptr, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // Without clearing, lines logged by an earlier case would count against this one.
    hostkit_log_clear_lines();
    EXPECT_EQ(0, storage->UpdateBuddies(c.uin, c.records, c.count, 1));
    EXPECT_EQ(before, FileBytes());
    // Refused before the file is opened for writing.
    EXPECT_EQ(0, CountLogLines(u"Create file to READ and WRITE, file exists, " +
                               BuddyFile()));
  }
  // A user without a section gets none, nor does user 0.
  EXPECT_EQ(0, storage->UpdateBuddies(8, records.data(), 1, 1));
  EXPECT_EQ(0, storage->UpdateBuddies(0, records.data(), 1, 1));
  EXPECT_EQ(before, FileBytes());
}

TEST_F(UpdateTest, UpdateRelationInfoRefusesBadCalls) {
  const std::vector<uint8_t> before = StoreList(2);
  Storage storage = Make();
  platform::File file = platform::File::Open(
      BuddyFile().c_str(), platform::Access::kReadWrite, platform::Share::kNone,
      platform::Disposition::kOpenExisting);
  ASSERT_TRUE(file.IsOpen());
  const RelationRecord record = Record(2);
  // Each refused call has one bad argument. Most ask for an overwrite with a single record, so if
  // one were let through, the comparison at the end would show a changed table.
  EXPECT_EQ(0, storage->UpdateRelationInfo(&file, 7, nullptr, 1, 1, 0));
  EXPECT_EQ(0, storage->UpdateRelationInfo(&file, 7, &record, 303, 1, 0));
  EXPECT_EQ(0, storage->UpdateRelationInfo(&file, 7, &record, -1, 1, 0));
  EXPECT_EQ(0, storage->UpdateRelationInfo(&file, 0, &record, 1, 1, 0));
  EXPECT_EQ(0, storage->UpdateRelationInfo(nullptr, 7, &record, 1, 1, 0));
  EXPECT_EQ(0, storage->UpdateRelationInfo(&file, 8, &record, 1, 1, 0));

  // On success the position is just after the table.
  ASSERT_EQ(1, storage->UpdateRelationInfo(&file, 7, &record, 1, 0, 0));
  uint32_t position = 0;
  // Moving by 0 from the current position only reports it. The section starts at offset 0, so the
  // position in the file equals the offset in the section.
  ASSERT_TRUE(file.Seek(0, platform::SeekOrigin::kCurrent, &position));
  EXPECT_EQ(kTrailerAt, position);
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(before, FileBytes());  // record 2 replaced by itself
}

TEST_F(UpdateTest, ListOnlyMergeKeepsStoredDetails) {
  RelationRecord stored = Record(2);
  stored.DetailWord = 0xD00D;
  stored.DetailByte1 = 1;
  stored.DetailByte2 = 2;
  stored.DetailByte3 = 3;
  PutText(stored, kShortTextAt, 32, u"stored short");
  PutText(stored, kLongTextAt, 129, u"stored long");
  PutFile(SectionBytes(7, 3, {Record(1), stored, Record(3)}));

  Storage storage = Make();
  auto list = List(7, 2, 2);  // buddies 2 and 3... then replaced below
  // The stored record of buddy 2 is in slot 1 and the caller's in slot 0, so the merge has to
  // match by buddy number, and the result follows the caller's order.
  list->Relations[0] = Record(2);
  list->Relations[0].ListWord1 = 0x1111;
  list->Relations[0].ListWord2 = 0x2222;
  list->Relations[1] = Record(40);
  ASSERT_EQ(1, storage->SaveBuddyList(7, list.get(), 1));

  const std::vector<uint8_t> bytes = FileBytes();
  // The count is the caller's 2, not the stored 3: buddies 1 and 3 are dropped.
  EXPECT_EQ(2u, Le16(bytes, kCountAt));
  const RelationRecord merged = SlotOf(bytes, 0);
  EXPECT_EQ(2u, Val(merged.BuddyUin));
  EXPECT_EQ(0x1111u, Val(merged.ListWord1));
  EXPECT_EQ(0x2222u, Val(merged.ListWord2));
  // Record(2) from the caller carries 5 here, so 0xD00D can only come from the stored record.
  EXPECT_EQ(0xD00Du, Val(merged.DetailWord));
  EXPECT_EQ(1u, Val(merged.DetailByte1));
  EXPECT_EQ(2u, Val(merged.DetailByte2));
  EXPECT_EQ(3u, Val(merged.DetailByte3));
  EXPECT_EQ(u"stored short", TextOf(merged, kShortTextAt, 32));
  EXPECT_EQ(u"stored long", TextOf(merged, kLongTextAt, 129));
  // A record without a stored partner stays the caller's; stored records
  // the caller did not give are gone.
  EXPECT_TRUE(SameRecord(Record(40), SlotOf(bytes, 1)));
  EXPECT_TRUE(AllZero(bytes, kRelationsAt + 2 * kRecordSize, kTrailerAt));
}

// A stored short text is taken up to 30 characters and a long one up to 128; beyond that the
// caller's text stays. Each text is decided on its own: with 31 and 127, only the long one is
// taken.
TEST_F(UpdateTest, ListOnlyMergeTakesStoredTextsThatFit) {
  struct Case {
    size_t shortLength;  // 32: the field holds no terminator
    size_t longLength;   // 129: likewise
    bool shortKept;
    bool longKept;
  };
  const Case cases[] = {{30, 128, true, true},
                        {31, 127, false, true},
                        {0, 129, true, false},
                        {32, 0, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shortLength << "/" << c.longLength);
    RelationRecord stored = Record(2);
    const std::u16string shortText(c.shortLength, u'S');
    const std::u16string longText(c.longLength, u'L');
    PutText(stored, kShortTextAt, 32, shortText);
    PutText(stored, kLongTextAt, 129, longText);
    PutFile(SectionBytes(7, 1, {stored}));

    Storage storage = Make();
    auto list = List(7, 1, 2);
    ASSERT_EQ(1, storage->SaveBuddyList(7, list.get(), 1));
    const RelationRecord merged = SlotOf(FileBytes(), 0);
    // A stored text of length 0 counts as fitting, so it replaces the caller's "s2" or "l2" with
    // an empty text.
    EXPECT_EQ(c.shortKept ? shortText : u"s2",
              TextOf(merged, kShortTextAt, 32));
    EXPECT_EQ(c.longKept ? longText : u"l2", TextOf(merged, kLongTextAt, 129));
  }
}

TEST_F(UpdateTest, RemoveBuddyClosesTheGap) {
  StoreList(3);
  Storage storage = Make();
  ASSERT_EQ(1, storage->RemoveBuddy(7, 2));
  std::vector<uint8_t> bytes = FileBytes();
  EXPECT_EQ(2u, Le16(bytes, kCountAt));
  EXPECT_TRUE(SameRecord(Record(1), SlotOf(bytes, 0)));
  // Buddy 3 moves from slot 2 to slot 1, and the slot it leaves is cleared.
  EXPECT_TRUE(SameRecord(Record(3), SlotOf(bytes, 1)));
  EXPECT_TRUE(AllZero(bytes, kRelationsAt + 2 * kRecordSize, kTrailerAt));

  ASSERT_EQ(1, storage->RemoveBuddy(7, 3));
  ASSERT_EQ(1, storage->RemoveBuddy(7, 1));
  bytes = FileBytes();
  EXPECT_EQ(0u, Le16(bytes, kCountAt));
  EXPECT_TRUE(AllZero(bytes, kRelationsAt, kTrailerAt));
  // Removing the last buddy leaves an empty section of full size; the file does not shrink.
  EXPECT_EQ(kSection, bytes.size());
}

TEST_F(UpdateTest, RemoveBuddyThatIsNotListedChangesNothing) {
  // Buddy 9 sits in a slot after the count: not part of the list.
  std::vector<uint8_t> before =
      SectionBytes(7, 2, {Record(1), Record(2), Record(9)});
  PutFile(before);
  Storage storage = Make();
  EXPECT_EQ(0, storage->RemoveBuddy(7, 9));
  EXPECT_EQ(0, storage->RemoveBuddy(7, 4));
  EXPECT_EQ(0, storage->RemoveBuddy(8, 1));
  EXPECT_EQ(0, storage->RemoveBuddy(0, 1));
  EXPECT_EQ(0, storage->RemoveBuddy(7, 0));
  EXPECT_EQ(before, FileBytes());

  // Buddy 1 is still in slot 0, but a count of 0 puts it outside the list, so the removal must not
  // find it.
  PutLe16(before, kCountAt, 0);
  PutFile(before);
  EXPECT_EQ(0, storage->RemoveBuddy(7, 1));
  EXPECT_EQ(before, FileBytes());
}

TEST_F(UpdateTest, DetailWordIsFoundInAnySlot) {
  std::vector<RelationRecord> records;
  for (uint32_t b = 1; b <= 302; ++b) records.push_back(Record(b));
  // The count says 1 while all 302 slots are filled: unlike RemoveBuddy, the lookup ignores the
  // count.
  PutFile(SectionBytes(7, 1, records));
  Storage storage = Make();
  uint32_t out = 0;
  ASSERT_EQ(1, storage->GetBuddyDetailWord(7, 302, &out));
  // Record(b) carries b + 3 as its detail word: 305 for buddy 302, 4 for buddy 1.
  EXPECT_EQ(305u, out);
  ASSERT_EQ(1, storage->GetBuddyDetailWord(7, 1, &out));
  EXPECT_EQ(4u, out);

  out = 42;
  EXPECT_EQ(0, storage->GetBuddyDetailWord(7, 303, &out));
  // A user without a section gives 1 and leaves out at 42, so a result of 1 does not prove that a
  // word was written. An unknown buddy in an existing section gives 0.
  EXPECT_EQ(1, storage->GetBuddyDetailWord(8, 1, &out));  // no section
  EXPECT_EQ(0, storage->GetBuddyDetailWord(0, 1, &out));
  EXPECT_EQ(0, storage->GetBuddyDetailWord(7, 0, &out));
  EXPECT_EQ(42u, out);
  EXPECT_EQ(0, storage->GetBuddyDetailWord(7, 1, nullptr));
}

TEST_F(UpdateTest, DetailWordNeedsTheFile) {
  Storage storage = Make();
  uint32_t out = 42;
  // A missing file gives 0, unlike a file that has no section for the user, and the lookup must
  // not create it.
  EXPECT_EQ(0, storage->GetBuddyDetailWord(7, 1, &out));
  EXPECT_EQ(42u, out);
  EXPECT_FALSE(FileExists(BuddyFile()));
}

}  // namespace
}  // namespace lobbystore::test
