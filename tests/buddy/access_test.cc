// Exclusive opens, log lines and their levels, and failing system calls.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "buddy_fixture.h"
#include "platform/platform.h"
#include "platform/testing/test_seam.h"
#include "support/fault_injection.h"
#include "support/other_process.h"

namespace lobbystore::test {
namespace {

// A log line with the handle number after "hFile: " put as "H": handles
// differ from run to run.
std::u16string Normalized(std::u16string text) {
  // Handles the first "hFile: " only. "SeekRelationSectInFile.. hFile: 412, uin: 7" becomes
  // "SeekRelationSectInFile.. hFile: H, uin: 7", while a line without the key comes back
  // unchanged. The capital in the key keeps it from matching the "Handle:" of failure lines, so
  // tests of those compare prefixes instead.
  const std::u16string key = u"hFile: ";
  const size_t at = text.find(key);
  if (at == std::u16string::npos) return text;
  size_t end = at + key.size();
  // A minus sign is accepted along with the digits, so a handle printed as a negative number is
  // replaced whole.
  while (end < text.size() &&
         (text[end] == u'-' || (text[end] >= u'0' && text[end] <= u'9'))) {
    ++end;
  }
  return text.replace(at + key.size(), end - at - key.size(), u"H");
}

// Takes the lines in the order they were logged, so comparing the result with an expected vector
// checks the sequence and the absence of extra lines, not just the presence of each line.
std::vector<std::u16string> Texts() {
  std::vector<std::u16string> texts;
  for (const LogLine& line : LogLines()) texts.push_back(Normalized(line.text));
  return texts;
}

int LinesStartingWith(std::u16string_view start) {
  int lines = 0;
  for (const LogLine& line : LogLines()) {
    if (line.text.starts_with(start)) ++lines;
  }
  return lines;
}

class AccessTest : public BuddyTest {
 protected:
  // The lines of one load that finds the user at once. They fit only when the user's section is
  // the first in the file: the walk also logs a "Get a section" line for a section it passes, as
  // WalkAndOverwriteLines shows for user 5. Saves and merges read the user's section back after
  // writing, so these lines end their expected logs too.
  std::vector<std::u16string> ReadBackLines(uint32_t uin) const {
    const std::u16string u = Number(uin);
    return {u"LoadBuddyList...",
            u"打开文件进行读取, 存在:" + BuddyFile(),
            u"SeekRelationSectInFile.. hFile: H, uin: " + u,
            u"Set file pointer OK, begin read and compare data..",
            u"Read Section size from file, size: 120807,read byte: 4",
            u"Read Section size from file, uin: " + u + u",read byte: 4",
            u"Get a section, size: 120807, uin: " + u,
            u"LoadBuddyList finished..."};
  }
};

// Mirrors the field values that Record() sets and must change together with it. For b = 1000 it
// gives "1000, 1001, 1002, 1003, 0, 7, s1000, l1000,5.", where the 0 is 1000 % 200, the remainder
// that fits the record's byte field.
std::u16string RecordLine(uint32_t b) {
  return Number(b) + u", " + Number(b + 1) + u", " + Number(b + 2) + u", " +
         Number(b + 3) + u", " + Number(b % 200) + u", 7, s" + Number(b) +
         u", l" + Number(b) + u",5.";
}

TEST_F(AccessTest, SaveOfANewUserLogsEveryStep) {
  Storage storage = Make(kInfoLevel);
  ASSERT_EQ(1, storage->SaveBuddyList(7, List(7, 1).get(), 0));
  // There is no file yet, so the walk's first read gets 0 bytes and the section counts as new. The
  // size 4660 is the 0x1234 that List() puts in the caller's Size field; the section size stored
  // in the file is 120807, as the read-back lines show.
  std::vector<std::u16string> expected = {
      u"SaveBuddyList: SelfUin: 7, OnlyList: 0... ",
      RecordLine(1000),
      u"Create file to READ and WRITE, file not exists, create a new one:" +
          BuddyFile(),
      u"SeekRelationSectInFile.. hFile: H, uin: 7",
      u"Set file pointer OK, begin read and compare data..",
      u"Read Section size from file, size: 0,read byte: 0",
      u"Section UIN: 7, Struct UIN: 7, Newone? : 1, size: 4660",
      u"SaveBuddyList Finished..."};
  for (const std::u16string& line : ReadBackLines(7)) expected.push_back(line);
  EXPECT_EQ(expected, Texts());
  for (const LogLine& line : LogLines()) {
    EXPECT_EQ(kInfoLevel, line.level);
    EXPECT_EQ(u"BuddyServerDataStorage", line.channel);
    EXPECT_EQ(u"", line.label);
  }

  // Drops the first save's lines so that the counts below belong to the second save alone. That
  // save finds both the file and the section of user 7, hence "file exists" and "Newone? : 0".
  hostkit_log_clear_lines();
  ASSERT_EQ(1, storage->SaveBuddyList(7, List(7, 0).get(), 1));
  EXPECT_EQ(1, CountLogLines(u"Create file to READ and WRITE, file exists, " +
                             BuddyFile()));
  EXPECT_EQ(1, CountLogLines(
                   u"Section UIN: 7, Struct UIN: 7, Newone? : 0, size: 4660"));
}

TEST_F(AccessTest, RecordMergeLogsEveryStep) {
  // One stored buddy, 1, and two incoming ones, 1 and 50, take the merge through both of its
  // branches: 1 is updated in place and 50 is appended, so the count goes from 1 to 2.
  PutFile(SectionBytes(7, 1, {Record(1)}));
  Storage storage = Make(kInfoLevel);
  const RelationRecord records[] = {Record(1), Record(50)};
  ASSERT_EQ(1, storage->UpdateBuddies(7, records, 2, 0));

  // The order matters as much as the text. The incoming records are listed on entry, again by the
  // inner update step and again once the section is found; then come the one old record, the
  // decision for each buddy, and the merged table as it is written.
  std::vector<std::u16string> expected = {
      u"UpdateBuddies, MyUin: 7",
      RecordLine(1),
      RecordLine(50),
      u"Create file to READ and WRITE, file exists, " + BuddyFile(),
      u"UpdateRelationInfo..hFile: H, selfuin: 7, nCount: 2, Overwrite: 0, "
      u"onlylist: 0",
      RecordLine(1),
      RecordLine(50),
      u"SeekRelationSectInFile.. hFile: H, uin: 7",
      u"Set file pointer OK, begin read and compare data..",
      u"Read Section size from file, size: 120807,read byte: 4",
      u"Read Section size from file, uin: 7,read byte: 4",
      u"Get a section, size: 120807, uin: 7",
      u"Found My Section...",
      u"Got current file pointer position: 0 ...",
      RecordLine(1),
      RecordLine(50),
      u"Relation count in file is : 1",
      u"Found Relation position, begin to read old info...",
      RecordLine(1),
      u"Read Old relation info OK, begin to write..",
      u"Update relation info one by one, count: 2..",
      u"Found old one:1,  update it..",
      u"Can not find this one: 50, add a new one..",
      u"begin to write,the new count of relation is : 2",
      u"Begin write relation data to file..",
      RecordLine(1),
      RecordLine(50)};
  for (const std::u16string& line : ReadBackLines(7)) expected.push_back(line);
  EXPECT_EQ(expected, Texts());
}

TEST_F(AccessTest, WalkAndOverwriteLines) {
  // Section 5 lies in front of section 7, so the walk has to step over one whole section. User 7's
  // section therefore starts at 120807, the position expected in the log.
  std::vector<uint8_t> bytes = SectionBytes(5, 0, {});
  const std::vector<uint8_t> mine = SectionBytes(7, 0, {});
  bytes.insert(bytes.end(), mine.begin(), mine.end());
  PutFile(bytes);
  Storage storage = Make(kInfoLevel);
  const RelationRecord record = Record(3);
  ASSERT_EQ(1, storage->UpdateBuddies(7, &record, 1, 1));
  EXPECT_EQ(1, CountLogLines(u"Got current file pointer position: 120807 ..."));
  // Section 5 is passed twice, once by the update's own walk and once by the read-back after it.
  EXPECT_EQ(2, CountLogLines(u"Get a section, size: 120807, uin: 5"));
  EXPECT_EQ(1,
            CountLogLines(
                u"Remove all old data, overwrite with new info, count : 1.."));

  // Buddy 3 was not in the section at the start; finding it here depends on the overwrite above
  // having stored it.
  ASSERT_EQ(1, storage->RemoveBuddy(7, 3));
  EXPECT_EQ(1, CountLogLines(u"Found Buddy info, Remove it."));
}

TEST_F(AccessTest, ListOnlyMergeListsItsComparisons) {
  PutFile(SectionBytes(7, 2, {Record(1), Record(2)}));
  Storage storage = Make(kInfoLevel);
  // The stored buddies are 1 and 2 and the incoming ones 2 and 40, so one is known and one is new.
  // List() would number them from 1000, so the first two slots are replaced by hand.
  auto list = List(7, 2);
  list->Relations[0] = Record(2);
  list->Relations[1] = Record(40);
  ASSERT_EQ(1, storage->SaveBuddyList(7, list.get(), 1));

  std::vector<std::u16string> comparisons;
  for (const std::u16string& text : Texts()) {
    if (text.find(u" =? ") != std::u16string::npos) comparisons.push_back(text);
  }
  // The left number is the stored buddy and the right one the incoming buddy. The incoming list is
  // the outer loop: 2 is compared with 1 and 2, then 40 with 1 and 2.
  EXPECT_EQ((std::vector<std::u16string>{u"1 =? 2", u"2 =? 2", u"1 =? 40",
                                         u"2 =? 40"}),
            comparisons);
  EXPECT_EQ(1, CountLogLines(u"Found old one:2,  update it.."));
  // Each comparison is followed by a listing of the new table.
  const std::vector<std::u16string> texts = Texts();
  // Writing the bound as i + 2 < size keeps both look-ahead reads inside the vector and avoids the
  // unsigned wrap that size() - 2 would give for a short log.
  for (size_t i = 0; i + 2 < texts.size(); ++i) {
    if (texts[i] != u"1 =? 40") continue;
    EXPECT_EQ(RecordLine(2), texts[i + 1]);
    EXPECT_EQ(RecordLine(40), texts[i + 2]);
  }
}

// Below the progress level only failure lines pass, and at 0 nothing.
TEST_F(AccessTest, LevelsFilterLines) {
  for (int32_t level : {kErrorLevel, 0, -1}) {
    SCOPED_TRACE(level);
    hostkit_log_clear_lines();
    PutFile(SectionBytes(7, 2, {Record(1), Record(2)}));
    Storage storage = Make(level);
    // Nothing is logged this low: the error code tells what a failure met.
    ASSERT_EQ(1, storage->SaveBuddyList(7, List(7, 2).get(), 1))
        << "error " << platform::LastError();
    platform::File holder = platform::File::Open(
        BuddyFile().c_str(), platform::Access::kReadWrite,
        platform::Share::kNone, platform::Disposition::kOpenExisting);
    ASSERT_TRUE(holder.IsOpen());
    EXPECT_EQ(0, storage->RemoveBuddy(7, 1));
    auto list = List(0, 0);
    EXPECT_EQ(0, storage->LoadBuddyList(7, list.get()));
    ASSERT_TRUE(holder.Close());

    const std::vector<LogLine> lines = LogLines();
    if (level < kErrorLevel) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(2u, lines.size());
    for (const LogLine& line : lines) EXPECT_EQ(kErrorLevel, line.level);
    EXPECT_EQ(0u, lines[0].text.find(u"Failed to open file : " + BuddyFile()));
    EXPECT_EQ(0u, lines[1].text.find(u"打开文件进行读取出错 FilePath:" +
                                     BuddyFile()));
  }
}

// The nested listing of the list-only merge is skipped whole below the
// progress level: a full list over a full list finishes at once.
TEST_F(AccessTest, ListOnlyMergeOfFullListsIsQuietBelowTheLevel) {
  std::vector<RelationRecord> stored;
  for (uint32_t b = 1; b <= 302; ++b) stored.push_back(Record(b));
  PutFile(SectionBytes(7, 302, stored));
  Storage storage = Make(kErrorLevel);
  auto list = List(7, 302, 1);
  const int32_t saved = storage->SaveBuddyList(7, list.get(), 1);
  const std::vector<LogLine> lines = LogLines();
  ASSERT_EQ(1, saved) << "error " << platform::LastError() << ", "
                      << lines.size() << " lines, first: "
                      << (lines.empty() ? "" : ToUtf8(lines[0].text));
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(302u, Le16(FileBytes(), kCountAt));
}

// Each operation against a file that someone else holds without sharing.
struct Operation {
  const char* name;
  std::function<int32_t(BuddyServerDataStorage&)> run;
  // Chooses the failure text to expect: operations that write open the file for reading and
  // writing and log one message, while pure reads log another.
  bool writes;
};

// The held tests store a section for user 7 with buddy 1 in it. "save old" and "save new" thus
// cover a user with a section and one without, and also both values of the list-only argument.
std::vector<Operation> Operations() {
  return {
      {"save old",
       [](BuddyServerDataStorage& s) {
         return s.SaveBuddyList(7, List(7, 1).get(), 0);
       },
       true},
      {"save new",
       [](BuddyServerDataStorage& s) {
         return s.SaveBuddyList(8, List(8, 1).get(), 1);
       },
       true},
      {"load",
       [](BuddyServerDataStorage& s) {
         auto list = List(0, 0);
         return s.LoadBuddyList(7, list.get());
       },
       false},
      {"update",
       [](BuddyServerDataStorage& s) {
         const RelationRecord record = Record(9);
         return s.UpdateBuddies(7, &record, 1, 0);
       },
       true},
      {"remove", [](BuddyServerDataStorage& s) { return s.RemoveBuddy(7, 1); },
       true},
      {"detail",
       [](BuddyServerDataStorage& s) {
         uint32_t out = 0;
         return s.GetBuddyDetailWord(7, 1, &out);
       },
       false},
  };
}

class HeldFileTest : public AccessTest {
 protected:
  void CheckEveryOperationFails() {
    const std::vector<uint8_t> before = FileBytes();
    for (const Operation& op : Operations()) {
      SCOPED_TRACE(op.name);
      // Cleared for each operation, so that lines[0] is the line of this operation's own failed
      // open.
      hostkit_log_clear_lines();
      Storage storage = Make(kErrorLevel);
      EXPECT_EQ(0, op.run(*storage));
      const std::u16string failedOpen =
          op.writes ? u"Failed to open file : " + BuddyFile() + u" ErrorCode:"
                    : u"打开文件进行读取出错 FilePath:" + BuddyFile() +
                          u" ErrorCode:";
      const std::vector<LogLine> lines = LogLines();
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(0u, lines[0].text.find(failedOpen)) << ToUtf8(lines[0].text);
      EXPECT_NE(failedOpen, lines[0].text);  // a code follows
      EXPECT_EQ(kErrorLevel, lines[0].level);
    }
    EXPECT_EQ(before, FileBytes());
  }
};

TEST_F(HeldFileTest, HeldByAnotherHandle) {
  PutFile(SectionBytes(7, 1, {Record(1)}));
  // Reading access is enough for the holder: it is the refusal to share, not the access it asks
  // for, that shuts the others out.
  platform::File holder = platform::File::Open(
      BuddyFile().c_str(), platform::Access::kRead, platform::Share::kNone,
      platform::Disposition::kOpenExisting);
  ASSERT_TRUE(holder.IsOpen());
  CheckEveryOperationFails();
  // The last error of the failed open is the sharing violation.
  Storage storage = Make(kErrorLevel);
  hostkit_log_clear_lines();
  EXPECT_EQ(0, storage->RemoveBuddy(7, 1));
  EXPECT_EQ(1, CountLogLines(u"Failed to open file : " + BuddyFile() +
                             u" ErrorCode:" +
                             Number(platform::ErrorSharingViolation())));
  ASSERT_TRUE(holder.Close());
  // The same call that failed above now succeeds, which ties the failure to the holder and not to
  // the file's contents.
  EXPECT_EQ(1, storage->RemoveBuddy(7, 1));
}

TEST_F(HeldFileTest, HeldByAnotherProcess) {
  PutFile(SectionBytes(7, 1, {Record(1)}));
  {
    OtherProcessHold hold(BuddyFile());
    ASSERT_TRUE(hold.ok());
    // Runs inside the block because the hold lasts as long as the object; the removal below needs
    // it gone.
    CheckEveryOperationFails();
  }
  Storage storage = Make();
  EXPECT_EQ(1, storage->RemoveBuddy(7, 1));
}

// Failing system calls, through the platform's call table.
class FaultTest : public AccessTest {};

TEST_F(FaultTest, FailedWriteEndsTheSave) {
  Storage storage = Make(kErrorLevel);
  // A new section goes out field by field. Six writes come before the extra block, of 4, 4, 4, 2,
  // 2 and 1 bytes, which is why exactly 17 bytes are in the file afterwards. A change in how the
  // head is written shifts this number and those in the tests below.
  FailWrites(7);  // the extra block of a new section
  EXPECT_EQ(0, storage->SaveBuddyList(7, List(7, 1).get(), 0));
  platform::seam::Restore();

  // The fields before the failure stay; nothing is rolled back.
  const std::vector<uint8_t> bytes = FileBytes();
  EXPECT_EQ(17u, bytes.size());
  EXPECT_EQ(kSection, Le32(bytes, 0));
  const std::vector<LogLine> lines = LogLines();
  ASSERT_LE(1u, lines.size());
  EXPECT_EQ(0u, lines[0].text.find(u"写入文件出错 Handle:"));
  EXPECT_NE(
      std::u16string::npos,
      lines[0].text.find(u" ErrorCode:" + Number(platform::ErrorDiskFull())));
}

// A save that failed halfway leaves an unfinished section at the end; the
// next new user's section takes its place, so it can be found again.
TEST_F(FaultTest, NewSectionReplacesAnUnfinishedTail) {
  Storage storage = Make(kErrorLevel);
  ASSERT_EQ(1, storage->SaveBuddyList(5, List(5, 1).get(), 0));
  FailWrites(7);
  EXPECT_EQ(0, storage->SaveBuddyList(7, List(7, 1).get(), 0));
  platform::seam::Restore();
  ASSERT_EQ(kSection + 17u, FileBytes().size());

  ASSERT_EQ(1, storage->SaveBuddyList(8, List(8, 2).get(), 0));
  // The 17 leftover bytes are overwritten, not skipped. Had the section of user 8 been appended
  // after them, the file would be 17 bytes longer and a walk in steps of whole sections would miss
  // it.
  EXPECT_EQ(2u * kSection, FileBytes().size());
  auto loaded = std::make_unique<BuddyList>();
  ASSERT_EQ(1, storage->LoadBuddyList(8, loaded.get()));
  EXPECT_EQ(8u, Val(loaded->OwnerUin));
  EXPECT_EQ(2, Val(loaded->RelationCount));
  ASSERT_EQ(1, storage->LoadBuddyList(5, loaded.get()));
  EXPECT_EQ(5u, Val(loaded->OwnerUin));
}

// A save of a new user that the disk cut short leaves that user's section
// unfinished at the end of the file. The user's next save, whichever kind,
// writes the section whole; until then the merges refuse it and change
// nothing.
TEST_F(FaultTest, TornSectionIsWrittenWholeByItsUsersNextSave) {
  struct Cut {
    const char* name;
    int failAt;
    Lands lands;
  };
  // Failing write 3 leaves just the size and the owner, 8 bytes, enough for a walk to recognise
  // the user. Writes 7 and 8 are the extra block and the relation table, and there a part of the
  // data reaches the file.
  const Cut cuts[] = {{"after the head", 3, Lands::kNothing},
                      {"inside the extra block", 7, Lands::kHalf},
                      {"inside the relation table", 8, Lands::kHalf}};
  for (const Cut& cut : cuts) {
    for (int32_t onlyList : {0, 1}) {
      SCOPED_TRACE(testing::Message() << cut.name << ", onlyList " << onlyList);
      // The file is laid down before the fault is armed, so the write count starts with the first
      // field of user 7's section. The whole section in front shows whether the repair touches a
      // neighbour.
      PutFile(SectionBytes(5, 1, {Record(1)}));
      Storage storage = Make(kErrorLevel);
      FailWrites(cut.failAt, 1, cut.lands);
      ASSERT_EQ(0, storage->SaveBuddyList(7, List(7, 1).get(), 0));
      platform::seam::Restore();
      const std::vector<uint8_t> torn = FileBytes();
      ASSERT_LT(torn.size(), 2u * kSection);
      // The lower bound makes sure the owner number was written; with less, the section could not
      // be told to be user 7's and the rest of the round would test something else.
      ASSERT_GE(torn.size(), kSection + 8u);

      const RelationRecord record = Record(9);
      EXPECT_EQ(0, storage->UpdateBuddies(7, &record, 1, 0));
      EXPECT_EQ(0, storage->RemoveBuddy(7, 1000));
      EXPECT_EQ(torn, FileBytes());

      auto list = List(7, 2, 3000);
      EXPECT_EQ(1, storage->SaveBuddyList(7, list.get(), onlyList));
      const std::vector<uint8_t> bytes = FileBytes();
      ASSERT_EQ(2u * kSection, bytes.size());
      // Even the list-only save must match the full image, since there is no whole old section to
      // merge with. SectionOf() puts 120807 where the list carries its own Size.
      EXPECT_TRUE(std::equal(bytes.begin() + kSection, bytes.end(),
                             SectionOf(*list).begin()));
      EXPECT_EQ(SectionBytes(5, 1, {Record(1)}),
                std::vector<uint8_t>(bytes.begin(), bytes.begin() + kSection));
    }
  }
}

// A write that reports fewer bytes than asked fails the operation, as a
// failed write does.
TEST_F(FaultTest, ShortWriteFailsEveryWritingOperation) {
  struct Case {
    const char* name;
    int32_t (*run)(BuddyServerDataStorage&);
  };
  const Case cases[] = {
      {"new section",
       [](BuddyServerDataStorage& s) {
         return s.SaveBuddyList(8, List(8, 1).get(), 0);
       }},
      {"stored section",
       [](BuddyServerDataStorage& s) {
         return s.SaveBuddyList(7, List(7, 1).get(), 0);
       }},
      {"update",
       [](BuddyServerDataStorage& s) {
         const RelationRecord record = Record(9);
         return s.UpdateBuddies(7, &record, 1, 1);
       }},
      {"remove", [](BuddyServerDataStorage& s) { return s.RemoveBuddy(7, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutFile(SectionBytes(7, 1, {Record(1)}));
    Storage storage = Make(kErrorLevel);
    hostkit_log_clear_lines();
    // Armed after PutFile so that the first write cut short is the operation's own. The fixture
    // stores buddy 1, so the removal has something to delete and does reach a write.
    ShortenWrites(1);
    EXPECT_EQ(0, c.run(*storage));
    platform::seam::Restore();
    int writeLines = 0;
    for (const LogLine& line : LogLines()) {
      if (line.text.find(u"写入文件出错 Handle:") == 0) ++writeLines;
    }
    // One line means the operation stopped at the first short write and did not go on to the next
    // field.
    EXPECT_EQ(1, writeLines);
  }
}

TEST_F(FaultTest, FailedTableWriteLeavesTheNewCount) {
  PutFile(SectionBytes(7, 2, {Record(1), Record(2)}));
  Storage storage = Make(kErrorLevel);
  const RelationRecord record = Record(9);
  FailWrites(2);  // the count goes through, the table does not
  EXPECT_EQ(0, storage->UpdateBuddies(7, &record, 1, 1));
  platform::seam::Restore();

  const std::vector<uint8_t> bytes = FileBytes();
  // Count and table are separate writes, so the file now mixes both states: the count is the new 1
  // while slots 0 and 1 still hold the old records. Buddy 2 is still there in bytes but lies
  // beyond the count.
  EXPECT_EQ(1u, Le16(bytes, kCountAt));
  EXPECT_TRUE(SameRecord(Record(1), SlotOf(bytes, 0)));
  EXPECT_TRUE(SameRecord(Record(2), SlotOf(bytes, 1)));
  EXPECT_EQ(1, static_cast<int>(Texts().size()));
}

TEST_F(FaultTest, FailedReadLeavesTheFile) {
  const std::vector<uint8_t> before =
      SectionBytes(7, 2, {Record(1), Record(2)});
  PutFile(before);
  Storage storage = Make(kErrorLevel);
  // One read takes a section's head and the next its count, so the third is the table. The removal
  // has to have the table before it can write, which is why the file stays byte for byte the same.
  FailReads(3);  // the head and the count; then the table
  EXPECT_EQ(0, storage->RemoveBuddy(7, 1));
  platform::seam::Restore();
  EXPECT_EQ(before, FileBytes());
  ASSERT_EQ(1u, LogLines().size());
  EXPECT_EQ(0u, LogLines()[0].text.find(u"读取文件出错 Handle:"));
}

// A walk that a failed read ends has not shown that the user has no
// section: the save fails and adds none.
TEST_F(FaultTest, FailedReadInTheWalkAddsNoSection) {
  std::vector<uint8_t> before = SectionBytes(5, 1, {Record(1)});
  const std::vector<uint8_t> mine = SectionBytes(7, 1, {Record(2)});
  before.insert(before.end(), mine.begin(), mine.end());
  // User 7 does own the second section, and appending would give a duplicate; user 8 owns none,
  // but the broken walk cannot know that. Both have to fail alike.
  for (uint32_t uin : {7u, 8u}) {
    SCOPED_TRACE(uin);
    PutFile(before);
    Storage storage = Make(kErrorLevel);
    FailReads(2);  // the head of the second section
    EXPECT_EQ(0, storage->SaveBuddyList(uin, List(uin, 1).get(), 0));
    platform::seam::Restore();
    EXPECT_EQ(before, FileBytes());
  }
}

// The read-back of a save or an update only reports: when it cannot read,
// the failed read is logged and the operation's result and bytes stand.
// When the operation's close fails, the read-back still opens the file of
// its own and closes it.
TEST_F(FaultTest, ReadBackFailuresAreLoggedAndLeaveTheResult) {
  struct Case {
    const char* name;
    int32_t (*run)(BuddyServerDataStorage&);
  };
  const Case cases[] = {
      {"save",
       [](BuddyServerDataStorage& s) {
         return s.SaveBuddyList(7, List(7, 2, 3000).get(), 0);
       }},
      {"update",
       [](BuddyServerDataStorage& s) {
         const RelationRecord records[] = {Record(3000), Record(3001)};
         return s.UpdateBuddies(7, records, 2, 1);
       }},
  };
  const auto storedBuddies = [this] {
    auto loaded = List(0, 0);
    EXPECT_EQ(1, Make(kErrorLevel)->LoadBuddyList(7, loaded.get()));
    return std::vector<uint32_t>{Val(loaded->Relations[0].BuddyUin),
                                 Val(loaded->Relations[1].BuddyUin),
                                 Val(loaded->RelationCount)};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutFile(SectionBytes(7, 1, {Record(1)}));
    Storage storage = Make(kErrorLevel);
    FailReads(4, kUntilRestored);  // the head, the count, the table; then on
    EXPECT_EQ(1, c.run(*storage));
    platform::seam::Restore();
    EXPECT_EQ(1, LinesStartingWith(u"读取文件出错 Handle:"));
    EXPECT_EQ((std::vector<uint32_t>{3000, 3001, 2}), storedBuddies());

    PutFile(SectionBytes(7, 1, {Record(1)}));
    hostkit_log_clear_lines();
    FailCloses();
    EXPECT_EQ(0, c.run(*storage));
    platform::seam::Restore();
    EXPECT_EQ(2, LinesStartingWith(u"关闭文件出错 Handle:"));
    EXPECT_EQ((std::vector<uint32_t>{3000, 3001, 2}), storedBuddies());
    hostkit_log_clear_lines();
  }
}

TEST_F(FaultTest, FailedCloseFailsTheOperation) {
  PutFile(SectionBytes(7, 1, {Record(1)}));
  Storage storage = Make(kErrorLevel);
  // Stays in force until Restore(), so all four operations below meet it.
  FailCloses();
  auto list = List(0, 0);
  uint32_t out = 0;
  EXPECT_EQ(0, storage->LoadBuddyList(7, list.get()));
  EXPECT_EQ(0, storage->GetBuddyDetailWord(7, 1, &out));
  EXPECT_EQ(0, storage->RemoveBuddy(7, 1));
  EXPECT_EQ(0, storage->SaveBuddyList(8, List(8, 0).get(), 0));
  platform::seam::Restore();
  int closeLines = 0;
  for (const LogLine& line : LogLines()) {
    if (line.text.find(u"关闭文件出错 Handle:") == 0) ++closeLines;
  }
  // Load, detail and removal close once each, and the save twice: 3 + 2 = 5.
  EXPECT_EQ(5, closeLines);  // the save's read-back closes too
  // The save returned 0 although its section had been written in full; a failed close reports
  // failure but does not take the data back.
  EXPECT_EQ(2u * kSection, FileBytes().size());
}

// Below the progress level a writing operation reads its section back on
// the handle it holds, where its own walk found it; a reopen and a walk are
// made whenever their lines would show or the section is not where the walk
// found it.
TEST_F(FaultTest, ReadBackReopensOnlyWhereItsLinesWouldShow) {
  struct Case {
    const char* name;
    int32_t level;
    bool failHeadWrite;
    int32_t (*run)(BuddyServerDataStorage&);
    int32_t result;
    int opens;
  };
  const auto save = [](BuddyServerDataStorage& s) {
    return s.SaveBuddyList(7, List(7, 2, 3000).get(), 0);
  };
  const auto update = [](BuddyServerDataStorage& s) {
    const RelationRecord records[] = {Record(3000)};
    return s.UpdateBuddies(7, records, 1, 0);
  };
  const Case cases[] = {
      {"save", 0, false, save, 1, 1},
      {"save with progress lines", kInfoLevel, false, save, 1, 2},
      {"save after a failed head write", 0, true, save, 0, 2},
      {"save renaming the section", 0, false,
       [](BuddyServerDataStorage& s) {
         return s.SaveBuddyList(7, List(8, 1).get(), 0);
       },
       0, 2},
      {"save of a new section", 0, false,
       [](BuddyServerDataStorage& s) {
         return s.SaveBuddyList(9, List(9, 1).get(), 0);
       },
       1, 2},
      {"update", kErrorLevel, false, update, 1, 1},
      {"update with progress lines", kInfoLevel, false, update, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutFile(SectionBytes(7, 1, {Record(1)}));
    Storage storage = Make(c.level);
    platform::seam::RecordCalls();
    if (c.failHeadWrite) FailWrites(1);
    EXPECT_EQ(c.result, c.run(*storage));
    int opens = 0;
    for (const platform::seam::CallEvent& call :
         platform::seam::RecordedCalls()) {
      if ((call.classes & platform::seam::kOpensFile) != 0 &&
          call.group == platform::seam::Group::kFiles) {
        ++opens;
      }
    }
    platform::seam::Restore();
    EXPECT_EQ(c.opens, opens);
  }
}

}  // namespace
}  // namespace lobbystore::test
