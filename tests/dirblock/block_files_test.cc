// Directory-tree block files: SaveDirBlock, LoadDirBlock, LoadDirBlockHash.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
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

// Drives the storage object held by the fixture against real files and checks the results from
// several sides: the return value, the bytes on disk or in the record, the exact log lines, and in
// the load tests the host allocator's counters. A test builds its input with Record or plants a
// file with PutBlockFile, makes its calls, then compares. Failures are injected by the number of
// the read or write call, so those tests depend on the header going through four calls and the
// data through a fifth. The log and the counters accumulate, which is why many tests clear them
// between preparation and the call under test.
class BlockFilesTest : public DirBlockTest {
 protected:
  // A record as a host fills it, with the two areas the block operations
  // never touch set to marks.
  static DirTreeBlock Record(uint32_t id, uint32_t word1, uint32_t word2,
                             std::vector<uint8_t>& data) {
    DirTreeBlock record;
    // The fill has to come before the assignments: they overwrite the named fields, while Unused
    // keeps 0x5A.
    std::memset(&record, 0x5A, sizeof(record));
    record.Reserved = 0xA5A5A5A5u;
    record.Id = id;
    record.Word1 = word1;
    record.Word2 = word2;
    record.Length = static_cast<uint32_t>(data.size());
    // The record only borrows the vector's storage, so data must outlive it and must not be
    // resized while the record is in use.
    record.Data = data.data();
    return record;
  }

  // A record to load into, holding what a caller might have left in it.
  static DirTreeBlock Stale() {
    // Each field gets its own recognisable value, so after a failed load a test can tell which
    // fields were reached. A Word1 of 0x92, for example, means the load stopped before storing
    // Word1.
    DirTreeBlock record;
    std::memset(&record, 0x5A, sizeof(record));
    record.Reserved = 0xA5A5A5A5u;
    record.Id = 0x91;
    record.Word1 = 0x92;
    record.Word2 = 0x93;
    record.Length = 50;
    record.Data = StaleData();
    return record;
  }
  // The static buffer has one fixed address, so comparing Data with StaleData() shows whether a
  // load left the pointer alone. It does not come from the host's allocator and must not be passed
  // to FreeBlock.
  static uint8_t* StaleData() {
    static uint8_t callerBuffer[4];
    return callerBuffer;
  }

  std::u16string Missing(uint32_t id) const {
    return u"打开文件进行读取, 文件不存在:" + BlockPath(id);
  }
  std::u16string Existing(uint32_t id) const {
    return u"打开文件进行读取, 存在:" + BlockPath(id);
  }
  // The expected text holds the low 32 bits of the address as a signed decimal. A pointer ending
  // in F0000000 hex appears as -268435456, and null appears as 0.
  static std::u16string MemoryLine(const void* data, uint32_t length) {
    const auto address = static_cast<int32_t>(
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)));
    return u"wexel 申请dir内存空间 " + ToU16(std::to_string(address)) + u" " +
           Number(length);
  }
};

TEST_F(BlockFilesTest, SavedBlockIsItsHeaderThenItsData) {
  std::vector<uint8_t> data = Pattern(100, 1);
  // All four bytes of Word1 differ, as do those of Word2, so a wrong byte order would show in the
  // header: 0x11223344 must be stored as 44 33 22 11.
  const DirTreeBlock record = Record(7, 0x11223344u, 0xCAFEBABEu, data);
  EXPECT_FALSE(FileExists(PathOf(u"Config")));

  EXPECT_EQ(1, store_->SaveDirBlock(&record));

  const std::vector<uint8_t> bytes = ReadFileBytes(BlockPath(7));
  // Four 32-bit header fields take 16 bytes and the data 100, with no room for Reserved, Unused or
  // padding.
  ASSERT_EQ(116u, bytes.size());
  const std::vector<uint8_t> header = {
      7, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0xBE, 0xBA, 0xFE, 0xCA, 100, 0, 0, 0};
  EXPECT_EQ(header, Prefix(bytes, 16));
  EXPECT_EQ(data, std::vector<uint8_t>(bytes.begin() + 16, bytes.end()));

  // The folders did not exist: the save made them, and says the file is new.
  EXPECT_TRUE(FileExists(PathOf(u"Config\\Dynamic\\DirBlock")));
  const std::vector<std::u16string> expected = {
      u"保存目录树Block, ID=7 Len=100",
      u"创建文件进行写入, 没有同名文件, 新建一个:" + BlockPath(7)};
  // The whole list is compared, so an extra, missing or reordered line fails the test as well as a
  // wrong text.
  EXPECT_EQ(expected, Texts());
  for (const LogLine& line : LogLines()) {
    EXPECT_EQ(kChannel, line.channel);
    EXPECT_EQ(512, line.level);
  }
}

TEST_F(BlockFilesTest, SaveOverAnExistingFileTruncatesIt) {
  // The old file is longer than the 116 bytes of the new one, so any tail left behind would show
  // in the comparison of the whole file.
  PutBlockFile(7, Pattern(300, 9));
  std::vector<uint8_t> data = Pattern(100);
  const DirTreeBlock record = Record(7, 1, 2, data);

  EXPECT_EQ(1, store_->SaveDirBlock(&record));

  EXPECT_EQ(BlockFileBytes(7, 1, 2, 100, data), ReadFileBytes(BlockPath(7)));
  EXPECT_EQ(
      1, CountLogLines(u"创建文件进行写入, 已存在, 准备覆盖:" + BlockPath(7)));
}

TEST_F(BlockFilesTest, FileIsNamedByTheDecimalId) {
  std::vector<uint8_t> data = Pattern(3);
  // The largest id would give "-1.dat" if it were formatted as a signed number.
  for (uint32_t id : {0u, 7u, 4294967295u}) {
    const DirTreeBlock record = Record(id, 0, 0, data);
    EXPECT_EQ(1, store_->SaveDirBlock(&record));
  }
  EXPECT_TRUE(FileExists(PathOf(u"Config\\Dynamic\\DirBlock\\0.dat")));
  EXPECT_TRUE(FileExists(PathOf(u"Config\\Dynamic\\DirBlock\\7.dat")));
  EXPECT_TRUE(FileExists(PathOf(u"Config\\Dynamic\\DirBlock\\4294967295.dat")));
}

TEST_F(BlockFilesTest, NothingToSaveTouchesNothing) {
  std::vector<uint8_t> data = Pattern(10);
  DirTreeBlock nullData = Record(7, 1, 2, data);
  nullData.Data = nullptr;
  DirTreeBlock zeroLength = Record(7, 1, 2, data);
  zeroLength.Length = 0;
  // A null record, null data and a zero length all count as success with nothing to do, so the
  // save returns 1 for each.
  const DirTreeBlock* cases[] = {nullptr, &nullData, &zeroLength};

  for (const DirTreeBlock* record : cases) {
    EXPECT_EQ(1, store_->SaveDirBlock(record));
  }
  // Not even the top folder exists, so these saves return before any folder is made.
  EXPECT_FALSE(FileExists(PathOf(u"Config")));

  // The second pass has a file in place, to show that an empty save neither truncates nor deletes
  // an earlier block.
  PutBlockFile(7, Pattern(20));
  for (const DirTreeBlock* record : cases) {
    EXPECT_EQ(1, store_->SaveDirBlock(record));
  }
  EXPECT_EQ(Pattern(20), ReadFileBytes(BlockPath(7)));
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(BlockFilesTest, LoadGivesBackWhatWasSavedInANewCallerBlock) {
  std::vector<uint8_t> data = Pattern(100, 0x30);
  const DirTreeBlock saved = Record(7, 0x01020304u, 0xF0E0D0C0u, data);
  ASSERT_EQ(1, store_->SaveDirBlock(&saved));
  hostkit_log_clear_lines();
  // Counted after the save, so that the difference checked below comes from the load alone.
  const int liveBefore = hostkit_alloc_live_blocks();

  DirTreeBlock loaded = Stale();
  ASSERT_EQ(1, store_->LoadDirBlock(7, &loaded));

  EXPECT_EQ(7u, loaded.Id);
  EXPECT_EQ(0x01020304u, loaded.Word1);
  EXPECT_EQ(0xF0E0D0C0u, loaded.Word2);
  EXPECT_EQ(100u, loaded.Length);
  ASSERT_NE(nullptr, loaded.Data);
  EXPECT_NE(data.data(), loaded.Data);
  EXPECT_EQ(data, std::vector<uint8_t>(loaded.Data, loaded.Data + 100));
  // The two areas the block operations never touch keep the caller's bytes.
  EXPECT_EQ(0xA5A5A5A5u, loaded.Reserved);
  for (uint8_t byte : loaded.Unused) EXPECT_EQ(0x5A, byte);

  // This list can only be built after the load, because the third line carries the address of the
  // block that was handed out.
  const std::vector<std::u16string> expected = {
      u"读取目录树Block, ID=7", Existing(7), MemoryLine(loaded.Data, 100),
      u"读取成功"};
  EXPECT_EQ(expected, Texts());

  // The block is the caller's, from the host's allocator: the host gives it
  // back through GetFactory(8) as it would any other.
  EXPECT_EQ(liveBefore + 1, hostkit_alloc_live_blocks());
  GetMemoryAllocator()->Free(loaded.Data);
  EXPECT_EQ(liveBefore, hostkit_alloc_live_blocks());
}

TEST_F(BlockFilesTest, StoredIdWinsAndTrailingBytesAreIgnored) {
  // The file is named 5 but stores Id 9, and its Length of 4 is followed by 10 data bytes. The
  // load reports 9 and returns the first 4 bytes, ignoring the other 6.
  PutBlockFile(5, BlockFileBytes(9, 1, 2, 4, Pattern(10, 0x70)));
  DirTreeBlock loaded = Stale();
  ASSERT_EQ(1, store_->LoadDirBlock(5, &loaded));
  EXPECT_EQ(9u, loaded.Id);
  EXPECT_EQ(4u, loaded.Length);
  ASSERT_NE(nullptr, loaded.Data);
  EXPECT_EQ(Pattern(4, 0x70),
            std::vector<uint8_t>(loaded.Data, loaded.Data + 4));
  FreeBlock(loaded.Data);
}

TEST_F(BlockFilesTest, MissingFileLeavesTheRecordAsItWas) {
  DirTreeBlock loaded = Stale();
  const DirTreeBlock before = loaded;
  EXPECT_EQ(0, store_->LoadDirBlock(3, &loaded));
  // The comparison covers the Data pointer too: when the file cannot be opened, Data is not even
  // set to null, unlike in the failures after a successful open.
  EXPECT_EQ(0, std::memcmp(&before, &loaded, sizeof(loaded)));
  const std::vector<std::u16string> expected = {u"读取目录树Block, ID=3",
                                                Missing(3)};
  EXPECT_EQ(expected, Texts());
  EXPECT_EQ(0, store_->LoadDirBlock(3, nullptr));
}

TEST_F(BlockFilesTest, ZeroLengthBlockHandsOutNothing) {
  PutBlockFile(4, BlockFileBytes(4, 1, 2, 0, {}));
  DirTreeBlock loaded = Stale();
  // The header is read in full and stored in the record, yet the result is 0 because there is no
  // data to hand out. A caller cannot take 0 to mean that the record is unchanged.
  EXPECT_EQ(0, store_->LoadDirBlock(4, &loaded));
  EXPECT_EQ(4u, loaded.Id);
  EXPECT_EQ(1u, loaded.Word1);
  EXPECT_EQ(2u, loaded.Word2);
  EXPECT_EQ(0u, loaded.Length);
  EXPECT_EQ(nullptr, loaded.Data);
  EXPECT_EQ(0, hostkit_alloc_requests());
  const std::vector<std::u16string> expected = {u"读取目录树Block, ID=4",
                                                Existing(4)};
  EXPECT_EQ(expected, Texts());
}

// A damaged file fails the load before anything is allocated: nothing
// partial is handed out, and a lying Length cannot ask for gigabytes.
TEST_F(BlockFilesTest, DamagedFilesFailWithoutAllocating) {
  const std::vector<uint8_t> whole =
      BlockFileBytes(0x21, 0x22, 0x23, 100, Pattern(100));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t id, word1, word2, length;  // the record afterwards
  };
  // Header fields reach the record one at a time, so a cut file leaves a mix of new and stale
  // values. Ten bytes hold Id, Word1 and half of Word2, so Word2 stays 0x93 and Length stays 50.
  // Once Length is complete it is stored even if the data falls short, as with 115 bytes, where
  // only 99 of 100 data bytes exist. In the last case, adding the 16 header bytes to 0xFFFFFFF0 in
  // 32 bits would wrap to 0, so such a sum could not be used to detect the short file.
  const Case cases[] = {
      {"empty file", {}, 0x91, 0x92, 0x93, 50},
      {"ends inside Word2", Prefix(whole, 10), 0x21, 0x22, 0x93, 50},
      {"ends inside Length", Prefix(whole, 14), 0x21, 0x22, 0x23, 50},
      {"header only", Prefix(whole, 16), 0x21, 0x22, 0x23, 100},
      {"one data byte short", Prefix(whole, 115), 0x21, 0x22, 0x23, 100},
      {"Length far beyond the file",
       BlockFileBytes(0x21, 0x22, 0x23, 0xFFFFFFF0u, Pattern(8)), 0x21, 0x22,
       0x23, 0xFFFFFFF0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutBlockFile(8, c.bytes);
    // Starting the counters over in each round ties the zero requests expected below to this one
    // load.
    hostkit_alloc_reset();
    hostkit_log_clear_lines();
    DirTreeBlock loaded = Stale();

    EXPECT_EQ(0, store_->LoadDirBlock(8, &loaded));

    // Data is null even for the empty file, where every other field is still stale, so it is
    // cleared before the header has been read.
    EXPECT_EQ(nullptr, loaded.Data);
    EXPECT_EQ(c.id, loaded.Id);
    EXPECT_EQ(c.word1, loaded.Word1);
    EXPECT_EQ(c.word2, loaded.Word2);
    EXPECT_EQ(c.length, loaded.Length);
    EXPECT_EQ(0, hostkit_alloc_requests());
    EXPECT_EQ(0, CountLogLines(u"读取成功"));
  }
}

// A data read that comes back short or fails gives its buffer back.
TEST_F(BlockFilesTest, FailedDataReadGivesTheBufferBack) {
  std::vector<uint8_t> data = Pattern(100);
  const DirTreeBlock saved = Record(7, 1, 2, data);
  ASSERT_EQ(1, store_->SaveDirBlock(&saved));
  const int liveBefore = hostkit_alloc_live_blocks();

  for (bool shortRead : {true, false}) {
    SCOPED_TRACE(shortRead ? "short read" : "failed read");
    // Reads 1 to 4 are the header; the fifth is the data.
    shortRead ? HalveReads(5) : FailReads(5);
    hostkit_alloc_reset();
    hostkit_log_clear_lines();
    DirTreeBlock loaded = Stale();

    EXPECT_EQ(0, store_->LoadDirBlock(7, &loaded));

    EXPECT_EQ(nullptr, loaded.Data);
    EXPECT_EQ(100u, loaded.Length);
    // One request and an unchanged live count together show that the buffer was really allocated
    // and then freed, not that the load stopped earlier.
    EXPECT_EQ(1, hostkit_alloc_requests());
    EXPECT_EQ(liveBefore, hostkit_alloc_live_blocks());
    EXPECT_EQ(0, CountLogLines(u"读取成功"));
    // A short read is not a system error, so it fails the load without an error line. Only the
    // failed read logs one, with its error code.
    EXPECT_EQ(shortRead ? 0 : 1,
              CountLinesLike(u"读取文件出错 Handle:",
                             u" ErrorCode:" + Number(platform::ErrorIo())));
  }
}

// Whichever header read fails, the load fails: the caller's earlier Length
// (which the file could satisfy) never makes it hand out bytes read from
// the wrong place.
TEST_F(BlockFilesTest, FailedHeaderReadIsLoggedAndFailsTheLoad) {
  PutBlockFile(7, BlockFileBytes(7, 1, 2, 100, Pattern(100)));
  for (int failed = 1; failed <= 4; ++failed) {
    SCOPED_TRACE(failed);
    platform::seam::Restore();
    hostkit_alloc_reset();
    hostkit_log_clear_lines();
    FailReads(failed);
    DirTreeBlock loaded = Stale();
    EXPECT_EQ(0, store_->LoadDirBlock(7, &loaded));
    EXPECT_EQ(failed > 1 ? 7u : 0x91u, loaded.Id);
    EXPECT_EQ(failed > 2 ? 1u : 0x92u, loaded.Word1);
    EXPECT_EQ(50u, loaded.Length);
    EXPECT_EQ(nullptr, loaded.Data);
    EXPECT_EQ(0, hostkit_alloc_requests());
    EXPECT_EQ(1, CountLinesLike(u"读取文件出错 Handle:",
                                u" ErrorCode:" + Number(platform::ErrorIo())));
  }
}

TEST_F(BlockFilesTest, NoBlockWhenTheAllocatorRefuses) {
  PutBlockFile(7, BlockFileBytes(7, 1, 2, 100, Pattern(100)));
  hostkit_alloc_refuse_next(1);
  DirTreeBlock loaded = Stale();
  EXPECT_EQ(0, store_->LoadDirBlock(7, &loaded));
  EXPECT_EQ(nullptr, loaded.Data);
  // The allocation line is logged even when no memory was given, with address 0 and the requested
  // length of 100.
  EXPECT_EQ(1, CountLogLines(MemoryLine(nullptr, 100)));
  EXPECT_EQ(0, CountLogLines(u"读取成功"));
}

TEST_F(BlockFilesTest, NoBlockWithoutTheFactoryModule) {
  PutBlockFile(7, BlockFileBytes(7, 1, 2, 100, Pattern(100)));
  ResetHostServicesForTesting();
  Faults::NoFactory();
  DirTreeBlock loaded = Stale();
  EXPECT_EQ(0, store_->LoadDirBlock(7, &loaded));
  EXPECT_EQ(nullptr, loaded.Data);
  EXPECT_EQ(1, CountLogLines(MemoryLine(nullptr, 100)));
  // The seam is restored before the second reset, so that a lookup made after it can find the
  // factory module again.
  platform::seam::Restore();
  ResetHostServicesForTesting();
}

TEST_F(BlockFilesTest, FileHeldByAnotherProcess) {
  std::vector<uint8_t> data = Pattern(100);
  const DirTreeBlock saved = Record(7, 1, 2, data);
  ASSERT_EQ(1, store_->SaveDirBlock(&saved));
  const std::vector<uint8_t> before = ReadFileBytes(BlockPath(7));
  const std::u16string sharing =
      u" ErrorCode:" + Number(platform::ErrorSharingViolation());
  {
    // The hold lasts until the end of this inner block. The bytes are compared after it, once the
    // file is free to be read again.
    OtherProcessHold hold(BlockPath(7));
    ASSERT_TRUE(hold.ok());
    hostkit_log_clear_lines();

    DirTreeBlock loaded = Stale();
    EXPECT_EQ(0, store_->LoadDirBlock(7, &loaded));
    // The open itself failed, so the pointer is left as it was, just as for a missing file.
    EXPECT_EQ(StaleData(), loaded.Data);
    EXPECT_EQ(1, CountLogLines(u"打开文件进行读取出错 FilePath:" +
                               BlockPath(7) + sharing));

    uint8_t hash[16] = {};
    EXPECT_EQ(0, store_->LoadDirBlockHash(7, hash, 16));

    std::vector<uint8_t> other = Pattern(40, 0x80);
    const DirTreeBlock replacement = Record(7, 5, 6, other);
    // A save does not get round the other process: it fails at the create step, and the block on
    // disk keeps its earlier contents.
    EXPECT_EQ(0, store_->SaveDirBlock(&replacement));
    EXPECT_EQ(1, CountLogLines(u"创建输出文件出错 FilePath:" + BlockPath(7) +
                               sharing));
  }
  EXPECT_EQ(before, ReadFileBytes(BlockPath(7)));
}

// Any failed write fails the save and removes what was written.
TEST_F(BlockFilesTest, FailedWriteRemovesThePartialFile) {
  std::vector<uint8_t> data = Pattern(100);
  const DirTreeBlock record = Record(7, 1, 2, data);
  struct Case {
    int failAt;
    bool shortWrite;
  };
  // Writes 1 to 4 are the header fields and the fifth is the data. The data write is tried both
  // failing outright and coming back short.
  for (const Case c : {Case{1, false}, Case{2, false}, Case{3, false},
                       Case{4, false}, Case{5, false}, Case{5, true}}) {
    SCOPED_TRACE(testing::Message()
                 << "write " << c.failAt << (c.shortWrite ? " short" : ""));
    c.shortWrite ? HalveWrites(c.failAt) : FailWrites(c.failAt);
    hostkit_log_clear_lines();

    EXPECT_EQ(0, store_->SaveDirBlock(&record));

    EXPECT_EQ(c.failAt, WritesSeen());  // no write after the failed one
    EXPECT_FALSE(FileExists(BlockPath(7)));
    // The empty tail accepts any error code, which a short write needs because its code is not
    // pinned down here. The outright failures are checked for the disk-full code further down.
    EXPECT_EQ(1, CountLinesLike(u"写入文件出错 Handle:", u""));
    EXPECT_EQ(
        1, CountLogLines(
               u"something wrong when writing dir tree block data to file."));
    if (!c.shortWrite) {
      EXPECT_EQ(1, CountLinesLike(
                       u"写入文件出错 Handle:",
                       u" ErrorCode:" + Number(platform::ErrorDiskFull())));
    }
  }
  // Each round clears the log, so only the lines of the last case, the short write, are looked at
  // here. Errors carry level 128, while progress lines carry 512.
  for (const LogLine& line : LogLines()) {
    if (line.text.rfind(u"写入文件出错", 0) == 0) {
      EXPECT_EQ(128, line.level);
    }
  }
}

// The new block is written beside the earlier one, which a failure at any
// write leaves whole; nothing of the attempt stays in the folder.
TEST_F(BlockFilesTest, FailedSaveKeepsTheEarlierBlockWhole) {
  const std::vector<uint8_t> before =
      BlockFileBytes(7, 3, 4, 60, Pattern(60, 9));
  std::vector<uint8_t> data = Pattern(100);
  const DirTreeBlock record = Record(7, 1, 2, data);
  for (int failAt = 1; failAt <= 5; ++failAt) {
    SCOPED_TRACE(failAt);
    // The earlier block is put back in each round, so every failing position starts from the same
    // folder contents.
    PutBlockFile(7, before);
    FailWrites(failAt);
    EXPECT_EQ(0, store_->SaveDirBlock(&record));
    platform::seam::Restore();
    EXPECT_EQ(before, ReadFileBytes(BlockPath(7)));
    // The single entry is 7.dat itself, so the file the attempt was writing to has been removed.
    EXPECT_EQ(1u, test::CountFolderEntries(BlockFolder()));
  }
}

TEST_F(BlockFilesTest, FailedCloseIsOnlyLogged) {
  std::vector<uint8_t> data = Pattern(100);
  const DirTreeBlock record = Record(7, 1, 2, data);
  FailCloses();
  const std::u16string tail = u" ErrorCode:" + Number(platform::ErrorIo());

  EXPECT_EQ(1, store_->SaveDirBlock(&record));
  EXPECT_EQ(1, CountLinesLike(u"关闭文件出错 Handle:", tail));

  DirTreeBlock loaded = Stale();
  EXPECT_EQ(1, store_->LoadDirBlock(7, &loaded));
  // The log is not cleared between the two calls: one line comes from the save and the second from
  // the load.
  EXPECT_EQ(2, CountLinesLike(u"关闭文件出错 Handle:", tail));
  platform::seam::Restore();
  EXPECT_EQ(116u, ReadFileBytes(BlockPath(7)).size());
  FreeBlock(loaded.Data);
}

TEST_F(BlockFilesTest, SaveFailsWhenItsFileCannotBeCreated) {
  // A folder stands where the file should go.
  MakeFolders(BlockRelative(7));
  std::vector<uint8_t> data = Pattern(100);
  const DirTreeBlock record = Record(7, 1, 2, data);

  EXPECT_EQ(0, store_->SaveDirBlock(&record));

  EXPECT_EQ(1, CountLinesLike(u"创建输出文件出错 FilePath:" + BlockPath(7) +
                                  u" ErrorCode:",
                              u""));
  // This line is kept for failed writes. When the file cannot be created, only the create error is
  // logged.
  EXPECT_EQ(0,
            CountLogLines(
                u"something wrong when writing dir tree block data to file."));
  EXPECT_TRUE(FileExists(BlockPath(7)));  // the folder, left alone
}

// The hash is the 16 bytes after Id, Word1 and Word2: for a saved block,
// Length and the first 12 data bytes.
TEST_F(BlockFilesTest, HashIsTheSixteenBytesAfterTheThreeWords) {
  std::vector<uint8_t> data = Pattern(100, 0x40);
  const DirTreeBlock record = Record(7, 1, 2, data);
  ASSERT_EQ(1, store_->SaveDirBlock(&record));
  hostkit_log_clear_lines();

  // The buffer is 4 bytes larger than the hash, so writing past the sixteenth byte would change
  // the 0xEE marks at its end.
  std::vector<uint8_t> buffer(20, 0xEE);
  EXPECT_EQ(1, store_->LoadDirBlockHash(7, buffer.data(), 20));

  // The length 100 is stored as 100, 0, 0, 0, and the data bytes 0x40 to 0x4B complete the
  // sixteen.
  std::vector<uint8_t> expected = {100, 0, 0, 0};
  for (uint8_t i = 0; i < 12; ++i) expected.push_back(0x40 + i);
  expected.insert(expected.end(), 4, 0xEE);  // nothing past 16 bytes
  EXPECT_EQ(expected, buffer);
  const std::vector<std::u16string> lines = {u"读取目录树Block Hash, ID=7",
                                             Existing(7), u"读取成功"};
  EXPECT_EQ(lines, Texts());
}

TEST_F(BlockFilesTest, HashNeedsABufferOfSixteen) {
  std::vector<uint8_t> data = Pattern(100);
  const DirTreeBlock record = Record(7, 1, 2, data);
  ASSERT_EQ(1, store_->SaveDirBlock(&record));
  hostkit_log_clear_lines();

  std::vector<uint8_t> buffer(16, 0xEE);
  EXPECT_EQ(0, store_->LoadDirBlockHash(7, buffer.data(), 15));
  // The size is signed: -1 has to be refused as too small, not taken as a huge unsigned value.
  EXPECT_EQ(0, store_->LoadDirBlockHash(7, buffer.data(), -1));
  EXPECT_EQ(0, store_->LoadDirBlockHash(7, nullptr, 16));
  EXPECT_EQ(std::vector<uint8_t>(16, 0xEE), buffer);
  // A bad buffer is refused before the opening progress line is logged, so these calls leave no
  // trace at all.
  EXPECT_TRUE(LogLines().empty());

  EXPECT_EQ(0, store_->LoadDirBlockHash(3, buffer.data(), 16));
  EXPECT_EQ(1, CountLogLines(Missing(3)));
}

TEST_F(BlockFilesTest, HashOfAShortFileFailsAndLeavesTheBuffer) {
  const std::vector<uint8_t> whole = BlockFileBytes(7, 1, 2, 100, Pattern(100));
  // The hash occupies bytes 12 to 27, so a file needs 28 bytes. The sizes cover an empty file, one
  // that ends inside the three words and one that is a single byte short.
  for (size_t size : {0u, 11u, 27u}) {
    SCOPED_TRACE(size);
    PutBlockFile(7, Prefix(whole, size));
    std::vector<uint8_t> buffer(16, 0xEE);
    EXPECT_EQ(0, store_->LoadDirBlockHash(7, buffer.data(), 16));
    // A short file must not leave part of a hash behind: with 27 bytes, 15 could have been read,
    // yet the buffer is unchanged.
    EXPECT_EQ(std::vector<uint8_t>(16, 0xEE), buffer);
  }
  // The log is not cleared inside the loop, so this covers all three sizes.
  EXPECT_EQ(0, CountLogLines(u"读取成功"));
  // Exactly 28 bytes hold the whole hash.
  PutBlockFile(7, Prefix(whole, 28));
  std::vector<uint8_t> buffer(16, 0xEE);
  EXPECT_EQ(1, store_->LoadDirBlockHash(7, buffer.data(), 16));
  EXPECT_EQ(std::vector<uint8_t>(whole.begin() + 12, whole.begin() + 28),
            buffer);
}

TEST_F(BlockFilesTest, LinesFollowTheLevelTheSinkGave) {
  MakeFolders(BlockRelative(7));  // so that the save fails
  std::vector<uint8_t> data = Pattern(10);
  const DirTreeBlock record = Record(7, 1, 2, data);
  for (int32_t level : {0, 128}) {
    SCOPED_TRACE(level);
    // The level has to be set before the object is created, since it is taken at registration.
    // That is why the test makes its own object: store_ was registered at 512.
    hostkit_log_set_level(reinterpret_cast<const uint16_t*>(kChannel), level);
    auto* quiet = static_cast<IDirServerBlockDataStorage*>(
        CreateObject(kDirServerBlockDataStorageId));
    ASSERT_NE(nullptr, quiet);
    hostkit_log_clear_lines();
    EXPECT_EQ(0, quiet->SaveDirBlock(&record));
    quiet->Release();
    const std::vector<LogLine> lines = LogLines();
    // A line is kept when its level does not exceed the one that was set. At 128 the progress line
    // of level 512 is dropped and only the create error remains; at 0 nothing is logged.
    ASSERT_EQ(level == 0 ? 0u : 1u, lines.size());
    if (!lines.empty()) {
      EXPECT_EQ(128, lines[0].level);
      // Searching backwards from position 0 can match only at the start, so this tests for a
      // prefix.
      EXPECT_EQ(0u, lines[0].text.rfind(u"创建输出文件出错", 0));
    }
  }
}

// Under an executable folder so deep that the data paths do not fit, every
// operation fails and no file is made anywhere.
TEST_F(BlockFilesTest, PathsThatDoNotFitFailEveryOperation) {
  // Both sizes are unsigned, so a folder longer than 240 characters would make the subtraction
  // below wrap to a huge count.
  ASSERT_LT(Folder().size(), 200u);
  // The folder comes to 241 characters whatever Folder() is: its own length, one separator and the
  // rest in d's. The executable path then has 250 characters, and the path of block 7 would need
  // 271.
  const std::u16string deep =
      Folder() + u"\\" + std::u16string(240 - Folder().size(), u'd');
  const std::u16string exe = deep + u"\\host.exe";
  platform::SetExecutablePathForTesting(exe.c_str());
  std::vector<uint8_t> data = Pattern(10);
  const DirTreeBlock record = Record(7, 1, 2, data);
  const std::vector<uint8_t> hash = Pattern(16);

  EXPECT_EQ(0, store_->SaveDirBlock(&record));
  EXPECT_EQ(0, store_->SaveGameInfo(hash.data(), 16, data.data(), 10));
  EXPECT_EQ(0, store_->SaveSvrInfo(hash.data(), 16, data.data(), 10));
  DirTreeBlock loaded = Stale();
  EXPECT_EQ(0, store_->LoadDirBlock(7, &loaded));
  // Failing on the path leaves the caller's pointer alone, as a failed open does. LoadSvrInfo is
  // held to the same rule below.
  EXPECT_EQ(StaleData(), loaded.Data);
  uint8_t buffer[16] = {};
  EXPECT_EQ(0, store_->LoadDirBlockHash(7, buffer, 16));
  EXPECT_EQ(0, store_->LoadGameInfoHash(buffer, 16));
  uint8_t* info = StaleData();
  uint32_t length = 5;
  EXPECT_EQ(0, store_->LoadSvrInfo(&info, &length));
  EXPECT_EQ(StaleData(), info);

  // An empty root also shows that the deep folder itself was not created on the way to the
  // failure.
  EXPECT_TRUE(std::filesystem::is_empty(ToFsPath(Folder())));
  // The three block operations log their opening line before the path is found not to fit, while
  // the info operations log nothing here.
  const std::vector<std::u16string> expected = {u"保存目录树Block, ID=7 Len=10",
                                                u"读取目录树Block, ID=7",
                                                u"读取目录树Block Hash, ID=7"};
  EXPECT_EQ(expected, Texts());
}

#if !defined(_WIN32)
// Returning the full set of names lets a test show in one comparison that the expected folder is
// there and that no second one, such as "Config" beside "config", was added.
std::set<std::string> Entries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// On Linux an existing folder is found whatever the case it is spelled in,
// so the block files join the host's own "config/dynamic".
TEST_F(BlockFilesTest, SaveReusesAnExistingFolderOfOtherCase) {
  const std::filesystem::path root = ToFsPath(Folder());
  std::filesystem::create_directories(root / "config" / "dynamic");
  std::vector<uint8_t> data = Pattern(100);
  const DirTreeBlock record = Record(7, 1, 2, data);

  ASSERT_EQ(1, store_->SaveDirBlock(&record));

  EXPECT_EQ(std::set<std::string>{"config"}, Entries(root));
  EXPECT_EQ(std::set<std::string>{"dynamic"}, Entries(root / "config"));
  EXPECT_EQ(std::set<std::string>{"DirBlock"},
            Entries(root / "config" / "dynamic"));
  EXPECT_EQ(116u, std::filesystem::file_size(root / "config" / "dynamic" /
                                             "DirBlock" / "7.dat"));
  // The load asks for the same path in its "Config\Dynamic" spelling, so reading has to resolve
  // the case just as saving did.
  DirTreeBlock loaded = Stale();
  ASSERT_EQ(1, store_->LoadDirBlock(7, &loaded));
  FreeBlock(loaded.Data);
}
#endif

}  // namespace
}  // namespace lobbystore::test
