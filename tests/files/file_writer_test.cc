#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hostkit.h"
#include "lobbystore/interfaces.h"
#include "platform/platform.h"
#include "platform/testing/test_seam.h"
#include "support/fault_injection.h"
#include "support/other_process.h"
#include "support/test_env.h"

namespace lobbystore {
namespace {

using test::ExeFolderTest;
using test::ReadFileBytes;
using test::WriteFileBytes;
using Bytes = std::vector<uint8_t>;

// Each byte equals its offset, so a byte that survives in an expected result also tells where it
// stands. The other two blocks use values that do not occur here.
const Bytes kTen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
const Bytes kFour = {0xA1, 0xA2, 0xA3, 0xA4};
const Bytes kOther = {0xB1, 0xB2, 0xB3, 0xB4};

// The defaulted comparison lets EXPECT_EQ compare whole vectors of ranges, order included.
struct Range {
  uint32_t offset;
  uint32_t length;
  bool operator==(const Range&) const = default;
};
// The byte-range locks (or unlocks) the backend took since RecordLocks().
std::vector<Range> LockCalls(bool unlock) {
  std::vector<Range> ranges;
  for (const platform::seam::CallEvent& call :
       platform::seam::RecordedCalls()) {
    // The recording holds all kinds of calls; this keeps the range locks and then picks the wanted
    // direction, in the order they were made.
    if ((call.classes & platform::seam::kLocksRange) == 0 ||
        call.unlock != unlock) {
      continue;
    }
    ranges.push_back({static_cast<uint32_t>(call.offset),
                      static_cast<uint32_t>(call.length)});
  }
  return ranges;
}
std::vector<Range> Locks() { return LockCalls(false); }
std::vector<Range> Unlocks() { return LockCalls(true); }

class FileWriterTest : public ExeFolderTest {
 protected:
  void SetUp() override {
    ExeFolderTest::SetUp();
    writer_ = static_cast<IFileWriter*>(CreateObject(kFileWriterId));
    ASSERT_NE(nullptr, writer_);
  }
  void TearDown() override {
    // Releasing also lets go of a file that is still open, so none is held when the base class
    // tears down. The pointer is null if a test has released the writer itself.
    if (writer_ != nullptr) writer_->Release();
    ExeFolderTest::TearDown();
  }

  void RecordLocks() { platform::seam::RecordCalls(); }

  // Opens the file named relative to the executable folder, after laying
  // down its earlier content.
  int32_t OpenWith(const Bytes& content, int32_t mode,
                   std::u16string_view name = u"out.bin") {
    // -1 is neither of the results the tests expect from Open, so a failed setup cannot pass for a
    // success or a refusal.
    if (!WriteFileBytes(PathOf(name), content)) return -1;
    return writer_->Open(PathOf(name).c_str(), mode);
  }

  // The file's bytes once the writer has let it go.
  Bytes Closed(std::u16string_view name = u"out.bin") {
    // Must come first: while the writer holds the file, ReadFileBytes cannot open it and returns
    // nothing.
    writer_->Close();
    return ReadFileBytes(PathOf(name));
  }

  IFileWriter* writer_ = nullptr;
};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST_F(FileWriterTest, KeepModeWritesOverTheStartThenAtTheEnd) {
  ASSERT_EQ(1, OpenWith(kTen, 2));
  EXPECT_EQ(1, writer_->Write(kFour.data(), 4));
  EXPECT_EQ(1, writer_->WriteAtEnd(kOther.data(), 4));
  // Mode 2 starts at offset 0 without truncating, so the first four bytes are replaced, 4 to 9
  // survive and the last block brings the length to 14.
  EXPECT_EQ(Concat({kFour, Bytes(kTen.begin() + 4, kTen.end()), kOther}),
            Closed());
}

TEST_F(FileWriterTest, EmptyModeEmptiesAnExistingFile) {
  // No write happens before the first close, which shows that the file is emptied by Open itself.
  ASSERT_EQ(1, OpenWith(kTen, 1));
  EXPECT_EQ(Bytes{}, Closed());
  ASSERT_EQ(1, OpenWith(kTen, 1));
  EXPECT_EQ(1, writer_->Write(kFour.data(), 4));
  EXPECT_EQ(kFour, Closed());
}

TEST_F(FileWriterTest, BothModesCreateAMissingFile) {
  for (int32_t mode : {1, 2}) {
    SCOPED_TRACE(mode);
    const std::u16string name =
        u"new" + test::ToU16(std::to_string(mode)) + u".bin";
    ASSERT_EQ(1, writer_->Open(PathOf(name).c_str(), mode));
    EXPECT_EQ(1, writer_->Write(kFour.data(), 4));
    EXPECT_EQ(kFour, Closed(name));
  }
}

TEST_F(FileWriterTest, OtherModesFailAfterMakingTheFolders) {
  for (int32_t mode : {3, 0, -1, 1000}) {
    SCOPED_TRACE(mode);
    const std::u16string folder =
        u"m" + test::ToU16(std::to_string(mode)) + u"\\sub";
    // The folders are made before the mode is judged, so a bad mode leaves an empty tree such as
    // m3\sub behind. The refused write confirms that no file stayed open.
    EXPECT_EQ(0, writer_->Open(PathOf(folder + u"\\f.bin").c_str(), mode));
    EXPECT_TRUE(test::FileExists(PathOf(folder)));
    EXPECT_FALSE(test::FileExists(PathOf(folder + u"\\f.bin")));
    EXPECT_EQ(0, writer_->Write(kFour.data(), 4));
  }
}

TEST_F(FileWriterTest, RelativePathMakesItsFoldersUnderTheExecutableFolder) {
  ASSERT_EQ(1, writer_->Open(u"Logs\\Day\\one.txt", 1));
  EXPECT_EQ(1, writer_->Write(kFour.data(), 4));
  writer_->Close();
  EXPECT_EQ(kFour, ReadFileBytes(PathOf(u"Logs\\Day\\one.txt")));
}

TEST_F(FileWriterTest, WriteLineBytes) {
  ASSERT_EQ(1, writer_->Open(PathOf(u"lines.txt").c_str(), 1));
  const int32_t before = hostkit_alloc_live_blocks();
  EXPECT_EQ(1, writer_->WriteLine(u"ab"));
  // The line is assembled with its ending in one block: 2 characters and CR LF at 2 bytes each
  // make 8, with no room for a terminator. The unchanged count of live blocks below shows that the
  // block is given back.
  EXPECT_EQ(8u, hostkit_alloc_last_size());
  EXPECT_EQ(1, writer_->WriteLine(u""));
  EXPECT_EQ(1, writer_->WriteLine(u"家"));
  EXPECT_EQ(before, hostkit_alloc_live_blocks());
  // UTF-16 with the low byte first and no byte order mark, so U+5BB6 becomes B6 5B.
  EXPECT_EQ((Bytes{0x61, 0, 0x62, 0, 0x0D, 0, 0x0A, 0,  // ab
                   0x0D, 0, 0x0A, 0,                    // empty
                   0xB6, 0x5B, 0x0D, 0, 0x0A, 0}),
            Closed(u"lines.txt"));
}

TEST_F(FileWriterTest, WriteLineWithoutABlockWritesNothing) {
  ASSERT_EQ(1, writer_->Open(PathOf(u"lines.txt").c_str(), 1));
  // Without its block the line fails before anything is written, so the file does not end up with
  // text that lacks its ending.
  hostkit_alloc_refuse_next(1);
  EXPECT_EQ(0, writer_->WriteLine(u"ab"));
  EXPECT_EQ(0, writer_->WriteLine(nullptr));
  EXPECT_EQ(Bytes{}, Closed(u"lines.txt"));
}

TEST_F(FileWriterTest, WritesAtStartOffsetAndEnd) {
  ASSERT_EQ(1, OpenWith(kTen, 2));
  EXPECT_EQ(1, writer_->WriteAt(kFour.data(), 4, 100));
  Bytes expected = kTen;
  // The file had 10 bytes and the write starts at 100, so offsets 10 to 99 read as zeros and the
  // length becomes 104.
  expected.resize(100, 0);
  expected.insert(expected.end(), kFour.begin(), kFour.end());
  EXPECT_EQ(expected, Closed());

  ASSERT_EQ(1, OpenWith(kTen, 2));
  EXPECT_EQ(1, writer_->WriteAt(kFour.data(), 4, 3));
  EXPECT_EQ(1, writer_->WriteAtEnd(kOther.data(), 4));
  EXPECT_EQ(1, writer_->WriteAtStart(kOther.data(), 2));
  EXPECT_EQ((Bytes{0xB1, 0xB2, 2, 0xA1, 0xA2, 0xA3, 0xA4, 7, 8, 9, 0xB1, 0xB2,
                   0xB3, 0xB4}),
            Closed());
}

TEST_F(FileWriterTest, WritesFollowOneAnother) {
  ASSERT_EQ(1, writer_->Open(PathOf(u"out.bin").c_str(), 1));
  EXPECT_EQ(1, writer_->Write(kFour.data(), 4));
  EXPECT_EQ(1, writer_->Write(kOther.data(), 4));
  // A length of zero with a valid pointer counts as success and adds nothing; a null pointer, by
  // contrast, is refused.
  EXPECT_EQ(1, writer_->Write(kTen.data(), 0));
  EXPECT_EQ(Concat({kFour, kOther}), Closed());
}

// The lock sits at the remembered position, which only the positioned
// writes move, while the data goes where the file's position stands.
TEST_F(FileWriterTest, LockSitsAtTheRememberedPosition) {
  ASSERT_EQ(1, OpenWith(kTen, 2));
  RecordLocks();
  EXPECT_EQ(1, writer_->Write(kFour.data(), 4));
  EXPECT_EQ(1, writer_->WriteAtEnd(kFour.data(), 4));
  EXPECT_EQ(1, writer_->Write(kOther.data(), 4));
  EXPECT_EQ(1, writer_->WriteAt(kOther.data(), 2, 5));
  EXPECT_EQ(1, writer_->WriteLine(u"x"));
  EXPECT_EQ(1, writer_->WriteAtStart(kOther.data(), 1));
  // Plain writes leave the remembered position alone. After WriteAtEnd sets it to 10, the next
  // Write locks {10, 4} although its data lands at 14. After WriteAt sets it to 5, the 6-byte line
  // locks {5, 6} but fills 7 to 12. Each lock is matched by an unlock of the same range.
  const std::vector<Range> expected = {{0, 4}, {10, 4}, {10, 4},
                                       {5, 2}, {5, 6},  {0, 1}};
  EXPECT_EQ(expected, Locks());
  EXPECT_EQ(expected, Unlocks());
  EXPECT_EQ((Bytes{0xB1, 0xA2, 0xA3, 0xA4, 4, 0xB1, 0xB2, 'x', 0, 0x0D, 0, 0x0A,
                   0, 0xA4, 0xB1, 0xB2, 0xB3, 0xB4}),
            Closed());
}

TEST_F(FileWriterTest, PositionStartsAtZeroAfterEveryOpen) {
  ASSERT_EQ(1, OpenWith(kTen, 2));
  EXPECT_EQ(1, writer_->WriteAtEnd(kFour.data(), 4));
  writer_->Close();
  ASSERT_EQ(1, writer_->Open(PathOf(u"out.bin").c_str(), 2));
  RecordLocks();
  EXPECT_EQ(1, writer_->Write(kOther.data(), 4));
  // The earlier WriteAtEnd had moved the remembered position to 10; a value carried over the
  // reopening would show as {10, 4}.
  EXPECT_EQ((std::vector<Range>{{0, 4}}), Locks());
}

// A positioning that fails writes nothing, and leaves both the file's
// position and the remembered one as they were.
TEST_F(FileWriterTest, FailedPositioningWritesNothing) {
  ASSERT_EQ(1, OpenWith(kTen, 2));
  // Leaves the remembered position at 6 and the file's position at 8. The final one-byte write
  // must therefore lock {6, 1} and land at offset 8, between 0xA2 and the 9.
  EXPECT_EQ(1, writer_->WriteAt(kFour.data(), 2, 6));
  EXPECT_EQ(0, writer_->WriteAt(kOther.data(), 4, -1));
  EXPECT_EQ(0, writer_->WriteAt(kOther.data(), 4, -2147483647 - 1));
  test::FailCalls(platform::seam::OfClass(platform::seam::kMovesPosition),
                  platform::ErrorIo());
  EXPECT_EQ(0, writer_->WriteAtStart(kOther.data(), 4));
  EXPECT_EQ(0, writer_->WriteAtEnd(kOther.data(), 4));
  EXPECT_EQ(0, writer_->WriteAt(kOther.data(), 4, 1));
  platform::seam::Restore();
  RecordLocks();
  EXPECT_EQ(1, writer_->Write(kOther.data(), 1));
  EXPECT_EQ((std::vector<Range>{{6, 1}}), Locks());
  EXPECT_EQ((Bytes{0, 1, 2, 3, 4, 5, 0xA1, 0xA2, 0xB1, 9}), Closed());
}

TEST_F(FileWriterTest, WriteThatDoesNotLandInFullFails) {
  ASSERT_EQ(1, writer_->Open(PathOf(u"out.bin").c_str(), 1));
  // Partial success is reported as failure, just like a write refused outright. The file's content
  // is not checked, since some bytes may have reached it.
  test::ShortenWrites(1);
  EXPECT_EQ(0, writer_->Write(kFour.data(), 4));
  EXPECT_EQ(0, writer_->WriteLine(u"ab"));
  EXPECT_EQ(0, writer_->WriteAtEnd(kFour.data(), 4));
  test::FailWrites(1, test::kUntilRestored);
  EXPECT_EQ(0, writer_->Write(kFour.data(), 4));
  EXPECT_EQ(0, writer_->WriteAt(kFour.data(), 4, 0));
}

TEST_F(FileWriterTest, LockThatCannotBeTakenDoesNotStopTheWrite) {
  ASSERT_EQ(1, writer_->Open(PathOf(u"out.bin").c_str(), 1));
  // The lock is a courtesy to other users of the file: the result of a write depends on the data
  // alone.
  test::FailCalls(platform::seam::OfClass(platform::seam::kLocksRange),
                  platform::ErrorIo());
  EXPECT_EQ(1, writer_->Write(kFour.data(), 4));
  EXPECT_EQ(kFour, Closed());
}

TEST_F(FileWriterTest, SecondOpenFailsAndKeepsTheFirst) {
  ASSERT_EQ(1, writer_->Open(PathOf(u"a.bin").c_str(), 1));
  // An open writer refuses a new path before it creates anything there. Close is needed before the
  // object can take another file.
  EXPECT_EQ(0, writer_->Open(PathOf(u"b.bin").c_str(), 1));
  EXPECT_FALSE(test::FileExists(PathOf(u"b.bin")));
  EXPECT_EQ(1, writer_->Write(kFour.data(), 4));
  EXPECT_EQ(kFour, Closed(u"a.bin"));
  ASSERT_EQ(1, writer_->Open(PathOf(u"b.bin").c_str(), 1));
  EXPECT_EQ(1, writer_->Write(kOther.data(), 4));
  EXPECT_EQ(kOther, Closed(u"b.bin"));
}

TEST_F(FileWriterTest, NothingIsWrittenWithoutAnOpenFile) {
  EXPECT_EQ(0, writer_->Write(kFour.data(), 4));
  EXPECT_EQ(0, writer_->WriteLine(u"ab"));
  EXPECT_EQ(0, writer_->WriteAtStart(kFour.data(), 4));
  EXPECT_EQ(0, writer_->WriteAt(kFour.data(), 4, 0));
  EXPECT_EQ(0, writer_->WriteAtEnd(kFour.data(), 4));
  // Closing with nothing open is harmless, and the writer can still be opened afterwards.
  writer_->Close();
  ASSERT_EQ(1, OpenWith(kTen, 2));
  // Null data is refused by every kind of write even while a file is open, and the unchanged ten
  // bytes at the end show that none of them touched the file.
  EXPECT_EQ(0, writer_->Write(nullptr, 4));
  EXPECT_EQ(0, writer_->WriteAtStart(nullptr, 4));
  EXPECT_EQ(0, writer_->WriteAt(nullptr, 4, 2));
  EXPECT_EQ(0, writer_->WriteAtEnd(nullptr, 4));
  writer_->Close();
  EXPECT_EQ(0, writer_->Write(kFour.data(), 4));
  EXPECT_EQ(kTen, ReadFileBytes(PathOf(u"out.bin")));
}

TEST_F(FileWriterTest, BadPathsFailWithoutTouchingTheFileSystem) {
  const std::u16string base = PathOf(u"bad\\");
  for (const char16_t* name :
       {u"a*.txt", u"a?.txt", u"a<.txt", u"a>.txt", u"a\".txt", u"a|.txt"}) {
    SCOPED_TRACE(test::ToUtf8(name));
    EXPECT_EQ(0, writer_->Open((base + name).c_str(), 1));
  }
  EXPECT_EQ(0, writer_->Open(nullptr, 1));
  EXPECT_EQ(0, writer_->Open(u"", 1));
  // Unlike a bad mode, a bad name is rejected before its folders are made.
  EXPECT_FALSE(test::FileExists(PathOf(u"bad")));

  // Over-long paths, absolute and relative.
  const std::u16string longAbsolute =
      Folder() + u"\\" + std::u16string(300, u'a');
  EXPECT_EQ(0, writer_->Open(longAbsolute.c_str(), 1));
  EXPECT_EQ(0, writer_->Open((std::u16string(260, u'r') + u"\\f").c_str(), 1));
  // After this series of refused opens the writer must still count as closed.
  EXPECT_EQ(0, writer_->Write(kFour.data(), 4));
}

#if defined(_WIN32)
// Only an absolute path can lack every separator: a relative one is joined
// to the executable folder with one.
TEST_F(FileWriterTest, PathWithoutASeparatorFails) {
  // The drive prefix makes the path count as absolute, so no folder is put in front and there is
  // no separator at which to split off a folder part.
  EXPECT_EQ(0, writer_->Open(u"Z:nofolder.txt", 1));
}
#endif

TEST_F(FileWriterTest, FolderThatCannotBeMadeFails) {
  // A plain file stands where a folder is needed. Open has to give up without replacing it.
  ASSERT_TRUE(WriteFileBytes(PathOf(u"blocker"), kTen));
  EXPECT_EQ(0, writer_->Open(PathOf(u"blocker\\sub\\f.bin").c_str(), 1));
  EXPECT_EQ(kTen, ReadFileBytes(PathOf(u"blocker")));
}

TEST_F(FileWriterTest, FileHeldByAnotherProcessDoesNotOpen) {
  ASSERT_TRUE(WriteFileBytes(PathOf(u"out.bin"), kTen));
  test::OtherProcessHold hold(PathOf(u"out.bin"));
  ASSERT_TRUE(hold.ok());
  EXPECT_EQ(0, writer_->Open(PathOf(u"out.bin").c_str(), 1));
  EXPECT_EQ(0, writer_->Open(PathOf(u"out.bin").c_str(), 2));
  // A refused Open leaves the writer closed in both modes, so there is nothing to write to.
  EXPECT_EQ(0, writer_->Write(kFour.data(), 4));
}

// While open the file is closed to other openers, readers included, in
// this process and in others; Close and destruction let it go.
TEST_F(FileWriterTest, OpenFileIsHeldWithoutSharing) {
  ASSERT_EQ(1, OpenWith(kTen, 2));
  // The file has ten bytes on disk, so an empty result means that the helper could not open it.
  EXPECT_EQ(Bytes{}, ReadFileBytes(PathOf(u"out.bin")));
  {
    test::OtherProcessHold hold(PathOf(u"out.bin"));
    EXPECT_FALSE(hold.ok());
  }
  writer_->Close();
  EXPECT_EQ(kTen, ReadFileBytes(PathOf(u"out.bin")));

  ASSERT_EQ(1, writer_->Open(PathOf(u"out.bin").c_str(), 2));
  // Released without Close, to show that destruction alone frees the file. The pointer is then
  // cleared to keep TearDown from releasing it again.
  writer_->Release();
  writer_ = nullptr;
  test::OtherProcessHold hold(PathOf(u"out.bin"));
  EXPECT_TRUE(hold.ok());
}

}  // namespace
}  // namespace lobbystore
