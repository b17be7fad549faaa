// The game and server information files. Both files run through the same
// routines, so every behaviour is checked on both.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "dirblock/dirblock_fixture.h"
#include "frame/host_services.h"
#include "frame/testing/host_services_testing.h"
#include "hostkit.h"
#include "lobbystore/interfaces.h"
#include "platform/platform.h"
#include "platform/testing/test_seam.h"
#include "support/other_process.h"
#include "support/test_env.h"

namespace lobbystore::test {
namespace {

// One row of test parameters: the file under test, the file it must not be mixed up with, and the
// three store methods that handle it. The pointer types are taken from the GameInfo methods, so
// the SvrInfo methods fit only as long as both sets keep the same signatures.
struct InfoFile {
  const char* name;
  const char16_t* relative;
  const char16_t* otherRelative;
  decltype(&IDirServerBlockDataStorage::LoadGameInfoHash) loadHash;
  decltype(&IDirServerBlockDataStorage::LoadGameInfo) load;
  decltype(&IDirServerBlockDataStorage::SaveGameInfo) save;
};

// GoogleTest finds this by argument lookup and prints the name in failure messages; without it the
// struct would be shown as raw bytes.
void PrintTo(const InfoFile& file, std::ostream* out) { *out << file.name; }

const InfoFile kGameInfo = {"GameInfo",
                            u"Config\\Dynamic\\GameInfo.dat",
                            u"Config\\Dynamic\\SvrInfo.dat",
                            &IDirServerBlockDataStorage::LoadGameInfoHash,
                            &IDirServerBlockDataStorage::LoadGameInfo,
                            &IDirServerBlockDataStorage::SaveGameInfo};
// The mirror of kGameInfo: relative and otherRelative change places, so a method that touches the
// wrong file is caught whichever row runs.
const InfoFile kSvrInfo = {"SvrInfo",
                           u"Config\\Dynamic\\SvrInfo.dat",
                           u"Config\\Dynamic\\GameInfo.dat",
                           &IDirServerBlockDataStorage::LoadSvrInfoHash,
                           &IDirServerBlockDataStorage::LoadSvrInfo,
                           &IDirServerBlockDataStorage::SaveSvrInfo};

// Sends each call through the current parameter's method pointers, so a test body is written once
// and runs for both files.
class InfoFilesTest : public DirBlockTest,
                      public testing::WithParamInterface<InfoFile> {
 protected:
  int32_t LoadHash(uint8_t* buffer, int32_t length) {
    // The member access binds tighter than ->*, so the pointer is picked from the parameter first.
    // The outer parentheses are required, because a call would otherwise bind before ->*.
    return (store_->*GetParam().loadHash)(buffer, length);
  }
  int32_t Load(uint8_t** data, uint32_t* length) {
    return (store_->*GetParam().load)(data, length);
  }
  int32_t Save(const uint8_t* hash, int32_t hashLength, const uint8_t* data,
               uint32_t dataLength) {
    return (store_->*GetParam().save)(hash, hashLength, data, dataLength);
  }
  // For well-formed saves, where the lengths come from the vectors. Tests of null pointers or
  // wrong lengths use the raw overload above.
  int32_t Save(const std::vector<uint8_t>& hash,
               const std::vector<uint8_t>& data) {
    return Save(hash.data(), static_cast<int32_t>(hash.size()), data.data(),
                static_cast<uint32_t>(data.size()));
  }

  std::u16string FilePath() const { return PathOf(GetParam().relative); }
  std::u16string FolderOfFile() const { return PathOf(u"Config\\Dynamic"); }
  std::u16string OtherPath() const { return PathOf(GetParam().otherRelative); }
  // Writes past the store, so the file can hold bytes that no save would produce. A failed ASSERT
  // here returns from this helper only; the test itself goes on.
  void PutFile(const std::vector<uint8_t>& bytes) const {
    MakeFolders(u"Config\\Dynamic");
    ASSERT_TRUE(WriteFileBytes(FilePath(), bytes));
  }

  // What a caller holds before a load; a failed load must leave it.
  static uint8_t* StaleData() {
    // Static, so every call gives the same address and a test can compare against it later. It is
    // not null, so a load that merely cleared the caller's pointer would be noticed too.
    static uint8_t callerBuffer[4];
    return callerBuffer;
  }
  // No test stores 77 bytes, so a length that was written by a load cannot pass for an untouched
  // one.
  static constexpr uint32_t kStaleLength = 77;

  // Loads and checks that nothing was handed out and nothing allocated.
  void ExpectLoadFails() {
    uint8_t* data = StaleData();
    uint32_t length = kStaleLength;
    // Starts the request count afresh, so a test can read hostkit_alloc_requests() right after
    // this helper and see the requests of this one load.
    hostkit_alloc_reset();
    EXPECT_EQ(0, Load(&data, &length));
    EXPECT_EQ(StaleData(), data);
    EXPECT_EQ(kStaleLength, length);
  }

  // Sixteen bytes is the one hash length a save accepts; 15 and 17 are refused in
  // BadSaveArgumentsLeaveTheFileAlone.
  const std::vector<uint8_t> hash_ = Pattern(16, 0xA0);
};

TEST_P(InfoFilesTest, SaveWritesHashLengthAndData) {
  const std::vector<uint8_t> data = Pattern(100, 1);
  // Not even the top folder exists yet, so the save has to create the whole path by itself.
  EXPECT_FALSE(FileExists(PathOf(u"Config")));

  EXPECT_EQ(1, Save(hash_, data));

  const std::vector<uint8_t> bytes = ReadFileBytes(FilePath());
  // 16 bytes of hash, 4 of length and 100 of data make 120.
  ASSERT_EQ(120u, bytes.size());
  EXPECT_EQ(hash_, Prefix(bytes, 16));
  // The length is stored low byte first: 100 fits in the first byte and the other three are zero.
  EXPECT_EQ((std::vector<uint8_t>{100, 0, 0, 0}),
            std::vector<uint8_t>(bytes.begin() + 16, bytes.begin() + 20));
  EXPECT_EQ(data, std::vector<uint8_t>(bytes.begin() + 20, bytes.end()));
  const std::vector<std::u16string> expected = {
      u"创建文件进行写入, 没有同名文件, 新建一个:" + FilePath()};
  // Compares the complete log, so an extra line fails the test as well as a missing one.
  EXPECT_EQ(expected, Texts());
  EXPECT_FALSE(FileExists(OtherPath()));
}

TEST_P(InfoFilesTest, LoadsGiveBackTheHashAndANewCallerBlock) {
  const std::vector<uint8_t> data = Pattern(100, 1);
  ASSERT_EQ(1, Save(hash_, data));
  // Drops the line logged by the save; the comparison below is to see the two loads alone.
  hostkit_log_clear_lines();

  // Four bytes more than a hash, filled with a marker. The store is told about all 20, yet it may
  // write the first 16 only, so the last four must still be 0xEE.
  std::vector<uint8_t> hash(20, 0xEE);
  EXPECT_EQ(1, LoadHash(hash.data(), 20));
  EXPECT_EQ(hash_, Prefix(hash, 16));
  EXPECT_EQ(std::vector<uint8_t>(4, 0xEE),
            std::vector<uint8_t>(hash.begin() + 16, hash.end()));

  const int liveBefore = hostkit_alloc_live_blocks();
  uint8_t* loaded = StaleData();
  uint32_t length = kStaleLength;
  ASSERT_EQ(1, Load(&loaded, &length));
  ASSERT_EQ(100u, length);
  ASSERT_NE(StaleData(), loaded);
  EXPECT_EQ(data, std::vector<uint8_t>(loaded, loaded + 100));
  // One line for LoadHash and one for Load: each call opens the file anew.
  const std::vector<std::u16string> expected = {
      u"打开文件进行读取, 存在:" + FilePath(),
      u"打开文件进行读取, 存在:" + FilePath()};
  EXPECT_EQ(expected, Texts());

  // The caller's block, from the host's allocator.
  EXPECT_EQ(liveBefore + 1, hostkit_alloc_live_blocks());
  // A successful load passes ownership to the caller, who must give the block back through this
  // allocator. The live count returning to its start shows that nothing else was left behind.
  GetMemoryAllocator()->Free(loaded);
  EXPECT_EQ(liveBefore, hostkit_alloc_live_blocks());
}

TEST_P(InfoFilesTest, SaveReplacesAnExistingFile) {
  PutFile(Pattern(500));
  const std::vector<uint8_t> data = Pattern(3, 7);
  EXPECT_EQ(1, Save(hash_, data));
  // The new file is 16 + 4 + 3 = 23 bytes. Comparing all of it shows that no tail of the 500 old
  // bytes stayed behind.
  EXPECT_EQ(InfoFileBytes(hash_, 3, data), ReadFileBytes(FilePath()));
  EXPECT_EQ(1,
            CountLogLines(u"创建文件进行写入, 已存在, 准备覆盖:" + FilePath()));
}

TEST_P(InfoFilesTest, TheTwoFilesNeverMix) {
  const std::vector<uint8_t> data = Pattern(30, 1);
  ASSERT_EQ(1, Save(hash_, data));
  const std::vector<uint8_t> mine = ReadFileBytes(FilePath());

  // The other file's save and loads leave this one alone.
  const InfoFile& other =
      GetParam().loadHash == kGameInfo.loadHash ? kSvrInfo : kGameInfo;
  // Hash, data and length all differ from those of this file, so any crossing of the two shows in
  // the bytes.
  const std::vector<uint8_t> otherHash = Pattern(16, 0x10);
  const std::vector<uint8_t> otherData = Pattern(8, 0x50);
  uint8_t* loaded = StaleData();
  uint32_t length = kStaleLength;
  // The other file has not been saved yet, so its load must fail even though this one exists.
  EXPECT_EQ(0, (store_->*other.load)(&loaded, &length));
  ASSERT_EQ(1,
            (store_->*other.save)(otherHash.data(), 16, otherData.data(), 8));
  EXPECT_EQ(mine, ReadFileBytes(FilePath()));
  EXPECT_EQ(InfoFileBytes(otherHash, 8, otherData), ReadFileBytes(OtherPath()));

  // Loading after the other save shows that this file still answers with its own 30 bytes.
  ASSERT_EQ(1, Load(&loaded, &length));
  EXPECT_EQ(data, std::vector<uint8_t>(loaded, loaded + length));
  FreeBlock(loaded);
}

TEST_P(InfoFilesTest, BadSaveArgumentsLeaveTheFileAlone) {
  PutFile(Pattern(40));
  const std::vector<uint8_t> data = Pattern(5);
  // Each of the four calls breaks one argument and keeps the others valid, so none can be refused
  // for another's sake. Null data is wrong here because the length is 5; with length 0 it is
  // accepted, as the next test shows.
  EXPECT_EQ(0, Save(hash_.data(), 15, data.data(), 5));
  EXPECT_EQ(0, Save(hash_.data(), 17, data.data(), 5));
  EXPECT_EQ(0, Save(nullptr, 16, data.data(), 5));
  EXPECT_EQ(0, Save(hash_.data(), 16, nullptr, 5));
  EXPECT_EQ(Pattern(40), ReadFileBytes(FilePath()));
  // The refusal comes from the arguments, not from a failed attempt to create the output file,
  // which would have logged this line.
  EXPECT_EQ(0, CountLinesLike(u"创建输出文件出错", u""));
}

TEST_P(InfoFilesTest, EmptyDataIsTwentyBytesAndLoadsAsNothing) {
  EXPECT_EQ(1, Save(hash_.data(), 16, nullptr, 0));
  EXPECT_EQ(InfoFileBytes(hash_, 0, {}), ReadFileBytes(FilePath()));

  uint8_t* data = StaleData();
  uint32_t length = kStaleLength;
  hostkit_alloc_reset();
  // Success with nothing to hand out: the result is 1, yet neither the pointer nor the length is
  // written. A caller must therefore set both before the call and cannot take 1 to mean that it
  // received a block.
  EXPECT_EQ(1, Load(&data, &length));
  EXPECT_EQ(StaleData(), data);
  EXPECT_EQ(kStaleLength, length);
  EXPECT_EQ(0, hostkit_alloc_requests());
}

TEST_P(InfoFilesTest, HashReadNeedsSixteenBytesOnBothSides) {
  // Six bytes short of a hash. The buffer must stay as it was, with no partial hash copied into
  // it.
  PutFile(Pattern(10));
  std::vector<uint8_t> buffer(16, 0xEE);
  EXPECT_EQ(0, LoadHash(buffer.data(), 16));
  EXPECT_EQ(std::vector<uint8_t>(16, 0xEE), buffer);

  PutFile(InfoFileBytes(hash_, 0, {}));
  hostkit_log_clear_lines();
  // The file is good from here on, so the buffer is what is refused: first one byte too small,
  // then null.
  EXPECT_EQ(0, LoadHash(buffer.data(), 15));
  EXPECT_EQ(0, LoadHash(nullptr, 16));
  EXPECT_EQ(std::vector<uint8_t>(16, 0xEE), buffer);
  // The file is opened before the buffer is looked at.
  EXPECT_EQ(2, CountLogLines(u"打开文件进行读取, 存在:" + FilePath()));

  // Sixteen bytes are the whole hash: a file of just the hash will do.
  PutFile(hash_);
  // LoadHash does not ask for the length field, whereas Load refuses the same 16 bytes, see "hash
  // only" in DamagedFilesFailWithoutAllocating.
  EXPECT_EQ(1, LoadHash(buffer.data(), 16));
  EXPECT_EQ(hash_, buffer);
}

TEST_P(InfoFilesTest, MissingFileAndMissingPointers) {
  std::vector<uint8_t> buffer(16, 0xEE);
  EXPECT_EQ(0, LoadHash(buffer.data(), 16));
  ExpectLoadFails();
  // One line comes from LoadHash, the other from the load inside ExpectLoadFails().
  EXPECT_EQ(2, CountLogLines(u"打开文件进行读取, 文件不存在:" + FilePath()));

  // With a valid file in place, the missing pointer is the only reason left for a failure.
  PutFile(InfoFileBytes(hash_, 4, Pattern(4)));
  uint8_t* data = StaleData();
  uint32_t length = kStaleLength;
  hostkit_alloc_reset();
  EXPECT_EQ(0, Load(&data, nullptr));
  EXPECT_EQ(0, Load(nullptr, &length));
  EXPECT_EQ(StaleData(), data);
  EXPECT_EQ(kStaleLength, length);
  EXPECT_EQ(0, hostkit_alloc_requests());
}

// A damaged file fails the load before anything is allocated, and the
// caller's pointers stay as they were.
TEST_P(InfoFilesTest, DamagedFilesFailWithoutAllocating) {
  // A valid file of 120 bytes; the cases below cut it at or inside each of its parts.
  const std::vector<uint8_t> whole = InfoFileBytes(hash_, 100, Pattern(100));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // With 18 bytes only half of the length field is there; with 20 the header promises 100 bytes
  // and none follow; with 119 there are 99 of them. In the last case, adding the 20 header bytes
  // to 0xFFFFFFF0 in 32 bits would wrap round to 4, so a size check done that way would let the
  // file through.
  const Case cases[] = {
      {"empty file", {}},
      {"hash only", Prefix(whole, 16)},
      {"ends inside the length", Prefix(whole, 18)},
      {"header only", Prefix(whole, 20)},
      {"one data byte short", Prefix(whole, 119)},
      {"length far beyond the file",
       InfoFileBytes(hash_, 0xFFFFFFF0u, Pattern(8))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutFile(c.bytes);
    ExpectLoadFails();
    EXPECT_EQ(0, hostkit_alloc_requests());
  }
}

TEST_P(InfoFilesTest, FailedDataReadGivesTheBufferBack) {
  ASSERT_EQ(1, Save(hash_, Pattern(100)));
  // Taken after the save, so the save's own allocations do not enter the comparison.
  const int liveBefore = hostkit_alloc_live_blocks();
  for (bool shortRead : {true, false}) {
    SCOPED_TRACE(shortRead ? "short read" : "failed read");
    // The first read is the length; the second is the data.
    shortRead ? HalveReads(2) : FailReads(2);
    hostkit_log_clear_lines();
    ExpectLoadFails();
    // Exactly one block was requested, and the live count shows that it was returned once the data
    // could not be read in full.
    EXPECT_EQ(1, hostkit_alloc_requests());
    EXPECT_EQ(liveBefore, hostkit_alloc_live_blocks());
    // A short read is no system error, so only the failed read leaves a line with an error code.
    EXPECT_EQ(shortRead ? 0 : 1,
              CountLinesLike(u"读取文件出错 Handle:",
                             u" ErrorCode:" + Number(platform::ErrorIo())));
  }
}

TEST_P(InfoFilesTest, NoBlockObtainedIsAFailure) {
  ASSERT_EQ(1, Save(hash_, Pattern(100)));
  // The checks are written out below because ExpectLoadFails() calls hostkit_alloc_reset() first,
  // which would come between this refusal and the load it is meant for.
  hostkit_alloc_refuse_next(1);
  {
    uint8_t* data = StaleData();
    uint32_t length = kStaleLength;
    EXPECT_EQ(0, Load(&data, &length));
    EXPECT_EQ(StaleData(), data);
    EXPECT_EQ(kStaleLength, length);
  }

  // Reset before the fault, so that the load looks for the host's allocator again and finds none.
  // The second reset, after Restore(), keeps that outcome from reaching later tests.
  ResetHostServicesForTesting();
  Faults::NoFactory();
  ExpectLoadFails();
  platform::seam::Restore();
  ResetHostServicesForTesting();
}

TEST_P(InfoFilesTest, FailedStepPastTheHashFailsTheLoad) {
  ASSERT_EQ(1, Save(hash_, Pattern(100)));
  // Load steps over the 16 hash bytes with a seek before it reads the length, so this failure
  // comes before the size is known and nothing has been requested.
  Faults::SeekFails();
  hostkit_log_clear_lines();
  ExpectLoadFails();
  EXPECT_EQ(0, hostkit_alloc_requests());
  EXPECT_EQ(1, CountLinesLike(u"Step file pointer error: Handle:",
                              u" ErrorCode:" + Number(platform::ErrorIo())));
}

// A failed write fails the save and removes what was written.
TEST_P(InfoFilesTest, FailedWriteRemovesThePartialFile) {
  const std::vector<uint8_t> data = Pattern(100);
  struct Case {
    int failAt;
    bool shortWrite;
  };
  // A save makes three writes. Each fails once, and the last is also cut short, which must count
  // as a failure although the call itself reports no error.
  for (const Case c :
       {Case{1, false}, Case{2, false}, Case{3, false}, Case{3, true}}) {
    SCOPED_TRACE(testing::Message()
                 << "write " << c.failAt << (c.shortWrite ? " short" : ""));
    c.shortWrite ? HalveWrites(c.failAt) : FailWrites(c.failAt);
    hostkit_log_clear_lines();

    EXPECT_EQ(0, Save(hash_, data));

    // No further write is tried after the one that failed.
    EXPECT_EQ(c.failAt, WritesSeen());
    // There was no earlier file, so after a failed save nothing may stand at this path.
    EXPECT_FALSE(FileExists(FilePath()));
    EXPECT_EQ(1, CountLinesLike(u"写入文件出错 Handle:", u""));
  }
}

TEST_P(InfoFilesTest, FailedSaveKeepsTheEarlierFileWhole) {
  ASSERT_EQ(1, Save(hash_, Pattern(30, 2)));
  const std::vector<uint8_t> before = ReadFileBytes(FilePath());
  // A temporary file left in the folder would raise this count, even if the stored file itself
  // were untouched.
  const size_t entries = test::CountFolderEntries(FolderOfFile());
  for (int failAt = 1; failAt <= 3; ++failAt) {
    SCOPED_TRACE(failAt);
    FailWrites(failAt);
    EXPECT_EQ(0, Save(hash_, Pattern(100)));
    // Takes the fault away before the file is read back and the folder counted.
    platform::seam::Restore();
    EXPECT_EQ(before, ReadFileBytes(FilePath()));
    EXPECT_EQ(entries, test::CountFolderEntries(FolderOfFile()));
  }
}

TEST_P(InfoFilesTest, FailedCloseIsOnlyLogged) {
  FailCloses();
  const std::u16string tail = u" ErrorCode:" + Number(platform::ErrorIo());
  EXPECT_EQ(1, Save(hash_, Pattern(10)));
  std::vector<uint8_t> buffer(16);
  EXPECT_EQ(1, LoadHash(buffer.data(), 16));
  uint8_t* data = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(1, Load(&data, &length));
  // One line each for the save, the hash load and the data load; all three still return 1.
  EXPECT_EQ(3, CountLinesLike(u"关闭文件出错 Handle:", tail));
  FreeBlock(data);
}

TEST_P(InfoFilesTest, SaveFailsWhenItsFileCannotBeCreated) {
  MakeFolders(GetParam().relative);  // a folder where the file should be
  EXPECT_EQ(0, Save(hash_, Pattern(10)));
  // The error number is left open; only the text and the path before it are compared.
  EXPECT_EQ(
      1, CountLinesLike(
             u"创建输出文件出错 FilePath:" + FilePath() + u" ErrorCode:", u""));
}

TEST_P(InfoFilesTest, FileHeldByAnotherProcess) {
  ASSERT_EQ(1, Save(hash_, Pattern(10)));
  const std::vector<uint8_t> before = ReadFileBytes(FilePath());
  const std::u16string sharing =
      u" ErrorCode:" + Number(platform::ErrorSharingViolation());
  {
    // The other process holds the file until the end of this block, so the comparison after it can
    // open the file again.
    OtherProcessHold hold(FilePath());
    ASSERT_TRUE(hold.ok());
    hostkit_log_clear_lines();
    std::vector<uint8_t> buffer(16, 0xEE);
    EXPECT_EQ(0, LoadHash(buffer.data(), 16));
    ExpectLoadFails();
    EXPECT_EQ(2, CountLogLines(u"打开文件进行读取出错 FilePath:" + FilePath() +
                               sharing));
    // Hash and data differ from the stored ones, so a save that got through in spite of the hold
    // would change the bytes compared below.
    EXPECT_EQ(0, Save(Pattern(16, 0x33), Pattern(50)));
    EXPECT_EQ(
        1, CountLogLines(u"创建输出文件出错 FilePath:" + FilePath() + sharing));
  }
  EXPECT_EQ(before, ReadFileBytes(FilePath()));
}

INSTANTIATE_TEST_SUITE_P(BothFiles, InfoFilesTest,
                         testing::Values(kGameInfo, kSvrInfo),
                         [](const testing::TestParamInfo<InfoFile>& info) {
                           // Becomes the last part of the test name, so it must be unique and made
                           // of letters, digits and underscores.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace lobbystore::test
