// The file layout: bytes of new and rewritten sections, the section walk,
// loading, and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "buddy_fixture.h"

namespace lobbystore::test {
namespace {

class SectionTest : public BuddyTest {};

TEST_F(SectionTest, NewSectionIsTheListWithAFourByteSize) {
  Storage storage = Make();
  auto list = List(7, 3);
  ASSERT_EQ(1, storage->SaveBuddyList(7, list.get(), 0));

  const std::vector<uint8_t> bytes = FileBytes();
  ASSERT_EQ(kSection, bytes.size());
  EXPECT_EQ(SectionOf(*list), bytes);
  // The fields the host reads by position.
  EXPECT_EQ(kSection, Le32(bytes, 0));
  EXPECT_EQ(7u, Le32(bytes, 4));
  EXPECT_EQ(0xA1B2C3D4u, Le32(bytes, 8));
  EXPECT_EQ(0x0E0Fu, Le16(bytes, 12));
  EXPECT_EQ(3u, Le16(bytes, kCountAt));
  EXPECT_EQ(0x99u, bytes[16]);
  EXPECT_EQ(0x5Au, bytes[17]);
  EXPECT_EQ(0x5Au, bytes[kRelationsAt - 1]);
  EXPECT_EQ(1000u, Le32(bytes, kRelationsAt));
  EXPECT_TRUE(SameRecord(Record(1002), SlotOf(bytes, 2)));
  // A new section stores every slot as the caller's record held it.
  EXPECT_TRUE(SameRecord(Record(900003), SlotOf(bytes, 3)));
  EXPECT_EQ(0x1111u, Le16(bytes, kTrailerAt));
  EXPECT_EQ(0x2222u, Le16(bytes, kTrailerAt + 2));
  EXPECT_EQ(0x33u, bytes[kTrailerAt + 4]);
  EXPECT_EQ(0x44u, bytes[kTrailerAt + 5]);
}

TEST_F(SectionTest, ThreeUsersAreAppendedAndEachIsFound) {
  Storage storage = Make();
  for (uint32_t uin : {11u, 22u, 33u}) {
    ASSERT_EQ(1, storage->SaveBuddyList(uin, List(uin, 2, uin * 100).get(), 0));
  }
  EXPECT_EQ(3u * kSection, FileBytes().size());

  for (uint32_t uin : {33u, 11u, 22u}) {
    SCOPED_TRACE(uin);
    auto loaded = List(0, 0);
    ASSERT_EQ(1, storage->LoadBuddyList(uin, loaded.get()));
    auto expected = List(uin, 2, uin * 100);
    expected->Size = 55271;  // the low 16 bits of 120807
    EXPECT_EQ(0, std::memcmp(expected.get(), loaded.get(), sizeof(BuddyList)));
  }

  // Saving again for a user rewrites the user's own section in place.
  ASSERT_EQ(1, storage->SaveBuddyList(22, List(22, 1, 5000).get(), 0));
  const std::vector<uint8_t> bytes = FileBytes();
  ASSERT_EQ(3u * kSection, bytes.size());
  EXPECT_EQ(22u, Le32(bytes, kSection + 4));
  EXPECT_EQ(1u, Le16(bytes, kSection + kCountAt));
  EXPECT_EQ(5000u, Val(SlotOf(bytes, 0, kSection).BuddyUin));
  EXPECT_EQ(2u, Le16(bytes, 2 * kSection + kCountAt));
}

TEST_F(SectionTest, SeekStopsAtTheSectionStart) {
  std::vector<uint8_t> bytes = SectionBytes(5, 0, {});
  const std::vector<uint8_t> second = SectionBytes(6, 0, {});
  bytes.insert(bytes.end(), second.begin(), second.end());
  PutFile(bytes);
  Storage storage = Make();
  platform::File file = platform::File::Open(
      BuddyFile().c_str(), platform::Access::kRead, platform::Share::kNone,
      platform::Disposition::kOpenExisting);
  ASSERT_TRUE(file.IsOpen());
  uint32_t position = 0;

  ASSERT_EQ(1, storage->SeekRelationSectInFile(&file, 6));
  ASSERT_TRUE(file.Seek(0, platform::SeekOrigin::kCurrent, &position));
  EXPECT_EQ(kSection, position);
  ASSERT_EQ(1, storage->SeekRelationSectInFile(&file, 5));
  ASSERT_TRUE(file.Seek(0, platform::SeekOrigin::kCurrent, &position));
  EXPECT_EQ(0u, position);
  EXPECT_EQ(0, storage->SeekRelationSectInFile(&file, 7));
  EXPECT_EQ(0, storage->SeekRelationSectInFile(&file, 0));
  EXPECT_EQ(0, storage->SeekRelationSectInFile(nullptr, 5));

  uint32_t size = 1;
  uint32_t uin = 1;
  ASSERT_TRUE(file.Seek(kSection, platform::SeekOrigin::kBegin, &position));
  EXPECT_EQ(1, storage->ReadSectionHead(&file, &size, &uin));
  EXPECT_EQ(kSection, size);
  EXPECT_EQ(6u, uin);
  ASSERT_TRUE(file.Seek(-4, platform::SeekOrigin::kEnd, &position));
  EXPECT_EQ(0, storage->ReadSectionHead(&file, &size, &uin));
  EXPECT_EQ(0u, size);  // four zero bytes, then nothing for the uin
  EXPECT_EQ(0u, uin);
  EXPECT_TRUE(file.Close());
}

TEST_F(SectionTest, LoadWithoutSectionOrListLeavesThingsAlone) {
  Storage storage = Make();
  auto list = List(9, 4);
  const auto before = List(9, 4);

  // No file at all: the reading operations fail.
  EXPECT_EQ(0, storage->LoadBuddyList(9, list.get()));
  EXPECT_FALSE(FileExists(BuddyFile()));

  PutFile(SectionBytes(5, 1, {Record(1)}));
  EXPECT_EQ(1, storage->LoadBuddyList(9, list.get()));
  EXPECT_EQ(0, std::memcmp(before.get(), list.get(), sizeof(BuddyList)));
  EXPECT_EQ(0, storage->LoadBuddyList(5, nullptr));
}

TEST_F(SectionTest, SizeOfTheListIsNeverStored) {
  Storage storage = Make();
  auto list = List(7, 1);
  list->Size = 3;
  ASSERT_EQ(1, storage->SaveBuddyList(7, list.get(), 0));
  EXPECT_EQ(kSection, Le32(FileBytes(), 0));

  std::vector<uint8_t> bytes = FileBytes();
  PutLe32(bytes, 0, 0x00070001);  // only the low 16 bits reach Size
  PutFile(bytes);
  auto loaded = List(0, 0);
  ASSERT_EQ(1, storage->LoadBuddyList(7, loaded.get()));
  EXPECT_EQ(1u, Val(loaded->Size));
}

// The owner written is the list's, while the section written is the one
// found for the user number: a differing OwnerUin renames the section.
TEST_F(SectionTest, OwnerComesFromTheList) {
  Storage storage = Make();
  ASSERT_EQ(1, storage->SaveBuddyList(5, List(9, 1).get(), 0));
  EXPECT_EQ(9u, Le32(FileBytes(), 4));
  auto loaded = List(0, 0);
  ASSERT_EQ(1, storage->LoadBuddyList(9, loaded.get()));
  EXPECT_EQ(9u, Val(loaded->OwnerUin));
  EXPECT_EQ(1000u, Val(loaded->Relations[0].BuddyUin));
}

TEST_F(SectionTest, OldSectionKeepsItsExtraBlock) {
  Storage storage = Make();
  ASSERT_EQ(1, storage->SaveBuddyList(7, List(7, 100, 1000, 0x11).get(), 0));
  auto list = List(7, 5, 4000, 0x22);
  list->HeaderWord = 0x01020304;
  list->TrailerShort1 = 0x7777;
  list->TrailerByte2 = 0x88;
  ASSERT_EQ(1, storage->SaveBuddyList(7, list.get(), 0));

  const std::vector<uint8_t> bytes = FileBytes();
  ASSERT_EQ(kSection, bytes.size());
  EXPECT_EQ(0x01020304u, Le32(bytes, 8));
  EXPECT_EQ(0x11u, bytes[17]);
  EXPECT_EQ(0x11u, bytes[kRelationsAt - 1]);
  EXPECT_EQ(5u, Le16(bytes, kCountAt));
  EXPECT_TRUE(SameRecord(Record(4004), SlotOf(bytes, 4)));
  EXPECT_TRUE(AllZero(bytes, kRelationsAt + 5 * kRecordSize, kTrailerAt));
  EXPECT_EQ(0x7777u, Le16(bytes, kTrailerAt));
  EXPECT_EQ(0x88u, bytes[kTrailerAt + 5]);
}

// An empty list (the last buddy removed) and a full one are real lists.
TEST_F(SectionTest, EmptyAndFullListsSaveOverAnOldSection) {
  for (int onlyList : {0, 1}) {
    for (int count : {0, 302}) {
      SCOPED_TRACE(testing::Message()
                   << "onlyList " << onlyList << " count " << count);
      PutFile(SectionBytes(7, 3, {Record(1), Record(2), Record(3)}));
      Storage storage = Make();
      auto list = List(7, count, 50000);
      ASSERT_EQ(1, storage->SaveBuddyList(7, list.get(), onlyList));
      const std::vector<uint8_t> bytes = FileBytes();
      ASSERT_EQ(kSection, bytes.size());
      EXPECT_EQ(count, Le16(bytes, kCountAt));
      if (count == 0) {
        EXPECT_TRUE(AllZero(bytes, kRelationsAt, kTrailerAt));
      } else {
        EXPECT_TRUE(SameRecord(Record(50301), SlotOf(bytes, 301)));
      }
      EXPECT_EQ(0x1111u, Le16(bytes, kTrailerAt));
    }
  }
}

// A count the table cannot hold is refused before the file is opened, so
// no section is left half written.
TEST_F(SectionTest, CountAboveTheTableIsRefusedBeforeOpening) {
  Storage storage = Make(kInfoLevel);
  auto list = List(7, 0);
  list->RelationCount = 303;
  EXPECT_EQ(0, storage->SaveBuddyList(7, list.get(), 0));
  EXPECT_FALSE(FileExists(BuddyFile()));

  const std::vector<uint8_t> stored =
      SectionBytes(7, 2, {Record(1), Record(2)});
  PutFile(stored);
  for (int onlyList : {0, 1}) {
    list->RelationCount = 0xFFFF;
    EXPECT_EQ(0, storage->SaveBuddyList(7, list.get(), onlyList));
    EXPECT_EQ(stored, FileBytes());
  }
  EXPECT_EQ(0, CountLogLines(u"Create file to READ and WRITE, file exists, " +
                             BuddyFile()));
}

TEST_F(SectionTest, NullListAndUserZeroAreRefused) {
  Storage storage = Make();
  EXPECT_EQ(0, storage->SaveBuddyList(7, nullptr, 0));
  EXPECT_EQ(0, storage->SaveBuddyList(0, List(7, 1).get(), 0));
  EXPECT_FALSE(FileExists(BuddyFile()));
}

TEST_F(SectionTest, MissingFolderMakesWritesFail) {
  std::filesystem::remove_all(ToFsPath(PathOf(u"config")));
  Storage storage = Make();
  EXPECT_EQ(0, storage->SaveBuddyList(7, List(7, 1).get(), 0));
  EXPECT_EQ(0, storage->RemoveBuddy(7, 1000));
  EXPECT_FALSE(FileExists(BuddyFile()));
}

// Damaged files: every operation ends with a clear result, reads and
// writes nothing outside its buffers, and never loops.
struct DamagedFile {
  const char* name;
  std::vector<uint8_t> bytes;
  int load;    // LoadBuddyList(7)
  int detail;  // GetBuddyDetailWord(7, 1)
  int save;    // SaveBuddyList(7) of two records, onlyList 0
};

std::vector<DamagedFile> DamagedFiles() {
  std::vector<DamagedFile> files;
  files.push_back({"empty", {}, 1, 1, 1});
  {
    std::vector<uint8_t> head = SectionBytes(7, 1, {Record(1)});
    head.resize(6);
    files.push_back({"ends inside the head", head, 1, 1, 1});
  }
  {
    std::vector<uint8_t> bytes = SectionBytes(7, 1, {Record(1)});
    bytes.resize(20000);
    // The user's own save writes the cut section whole again.
    files.push_back({"ends inside the table", bytes, 0, 0, 1});
  }
  {
    std::vector<uint8_t> bytes = SectionBytes(7, 1, {Record(1)});
    bytes.resize(kSection - 1);
    files.push_back({"ends one byte short", bytes, 0, 1, 1});
  }
  {
    std::vector<uint8_t> bytes = SectionBytes(5, 1, {Record(1)}, 8);
    const std::vector<uint8_t> mine = SectionBytes(7, 1, {Record(1)});
    bytes.insert(bytes.end(), mine.begin(), mine.end());
    files.push_back({"size 8 before the user", bytes, 1, 1, 1});
  }
  files.push_back({"size past the end",
                   SectionBytes(5, 1, {Record(1)}, 3 * kSection), 1, 1, 1});
  {
    // A size that would move the walk backwards, to the first section.
    std::vector<uint8_t> bytes(32, 0);
    PutLe32(bytes, 0, 16);
    PutLe32(bytes, 4, 5);
    PutLe32(bytes, 16, 0xFFFFFFF0u);
    PutLe32(bytes, 20, 6);
    files.push_back({"size pointing back", bytes, 1, 1, 1});
  }
  {
    std::vector<uint8_t> bytes = SectionBytes(7, 303, {Record(1)});
    // Damaged: the user's own save writes the section whole again.
    files.push_back({"count above 302", bytes, 0, 1, 1});
  }
  return files;
}

TEST_F(SectionTest, DamagedFilesGiveClearResults) {
  for (const DamagedFile& damaged : DamagedFiles()) {
    SCOPED_TRACE(damaged.name);
    Storage storage = Make();
    uint32_t out = 77;

    PutFile(damaged.bytes);
    auto list = List(0, 0);
    EXPECT_EQ(damaged.load, storage->LoadBuddyList(7, list.get()));
    EXPECT_EQ(damaged.detail, storage->GetBuddyDetailWord(7, 1, &out));
    EXPECT_EQ(damaged.bytes, FileBytes());

    // Neither a removal nor a record update finds a whole, sound section.
    const RelationRecord records[] = {Record(1), Record(2)};
    if (std::string(damaged.name) != "ends one byte short") {
      EXPECT_EQ(0, storage->RemoveBuddy(7, 1));
      EXPECT_EQ(0, storage->UpdateBuddies(7, records, 2, 0));
      EXPECT_EQ(0, storage->UpdateBuddies(7, records, 2, 1));
      EXPECT_EQ(damaged.bytes, FileBytes());
    }

    EXPECT_EQ(damaged.save, storage->SaveBuddyList(7, List(7, 2).get(), 0));
  }
}

// A stored count above the table's capacity marks a damaged section: the
// load hands none of it out and leaves the caller's list as it was, and the
// user's next save writes the section whole again where it stands, so the
// section after it is still found.
TEST_F(SectionTest, CountAboveTheTableIsADamagedSectionThatASaveMends) {
  for (const uint16_t count : {uint16_t{303}, uint16_t{65535}}) {
    SCOPED_TRACE(count);
    std::vector<uint8_t> bytes = SectionBytes(7, count, {Record(1)});
    const std::vector<uint8_t> next = SectionBytes(8, 1, {Record(2)});
    bytes.insert(bytes.end(), next.begin(), next.end());
    PutFile(bytes);
    Storage storage = Make();
    auto list = List(5, 3);
    const auto before = List(5, 3);
    EXPECT_EQ(0, storage->LoadBuddyList(7, list.get()));
    EXPECT_EQ(0, std::memcmp(before.get(), list.get(), sizeof(BuddyList)));

    auto mine = List(7, 2);
    EXPECT_EQ(1, storage->SaveBuddyList(7, mine.get(), 0));
    const std::vector<uint8_t> after = FileBytes();
    ASSERT_EQ(2 * size_t{kSection}, after.size());
    EXPECT_EQ(SectionOf(*mine),
              std::vector<uint8_t>(after.begin(), after.begin() + kSection));
    EXPECT_EQ(next,
              std::vector<uint8_t>(after.begin() + kSection, after.end()));
    EXPECT_EQ(1, storage->LoadBuddyList(7, list.get()));
    EXPECT_EQ(2u, Val(list->RelationCount));
    EXPECT_EQ(1, storage->LoadBuddyList(8, list.get()));
    EXPECT_EQ(1u, Val(list->RelationCount));
  }
}

}  // namespace
}  // namespace lobbystore::test
