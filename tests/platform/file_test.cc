// File handles: share modes between handles, dispositions, reading,
// writing, seeking, byte-range locks and the read-only attribute. These run
// unchanged on both backends, so they pin down the Windows semantics that
// the POSIX backend rebuilds.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/platform.h"
#include "platform/testing/test_seam.h"
#include "platform_test_util.h"
#include "support/fault_injection.h"

namespace lobbystore::platform {
namespace {

using testing::Exists;
using testing::ReadWhole;
using testing::SeamGuard;
using testing::TempFolder;
using testing::WriteWhole;

// Makes one Read of at most 256 bytes from the handle's current position, not from the start, and
// trims the string to the count that came back. The files read with it here are far shorter, so
// one call is enough; a longer one would come back cut at 256 bytes. A caller that has just
// written must seek back first.
std::string ReadAll(File& file) {
  std::string bytes(256, '\0');
  uint32_t got = 0;
  EXPECT_TRUE(
      file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()), &got));
  bytes.resize(got);
  return bytes;
}

// One pair of opens on the same file. secondOpens is the result expected while the first handle is
// still held.
struct ShareCase {
  const char* name;
  Access firstAccess;
  Share firstShare;
  Access secondAccess;
  Share secondShare;
  bool secondOpens;
};

class ShareModeTest : public ::testing::TestWithParam<ShareCase> {};

// The last open repeats the second one exactly, with nobody else holding the file. That it
// succeeds shows that an earlier refusal came from the first handle and not from the access or
// share mode asked for.
TEST_P(ShareModeTest, SecondHandleOpensOnlyWhenBothShare) {
  const ShareCase& c = GetParam();
  TempFolder temp;
  std::u16string path = temp.Path(u"shared.dat");
  ASSERT_TRUE(WriteWhole(path, "content"));

  File first = File::Open(path.c_str(), c.firstAccess, c.firstShare,
                          Disposition::kOpenExisting);
  ASSERT_TRUE(first.IsOpen()) << LastError();
  File second = File::Open(path.c_str(), c.secondAccess, c.secondShare,
                           Disposition::kOpenExisting);
  EXPECT_EQ(second.IsOpen(), c.secondOpens);
  // The error is read before the first handle is closed, since a later platform call may replace
  // it.
  if (!c.secondOpens) {
    EXPECT_EQ(LastError(), ErrorSharingViolation());
  }
  // Once the first handle is gone, the second open goes through.
  EXPECT_TRUE(first.Close());
  // In the refused cases there is nothing to close here, so the result is not checked.
  second.Close();
  File again = File::Open(path.c_str(), c.secondAccess, c.secondShare,
                          Disposition::kOpenExisting);
  EXPECT_TRUE(again.IsOpen()) << LastError();
}

// Nobody ever shares write access, so a handle that writes keeps every
// other handle out even with read sharing, and a new writer is refused.
INSTANTIATE_TEST_SUITE_P(
    Handles, ShareModeTest,
    ::testing::Values(
        ShareCase{"ReadWriteNoneThenReader", Access::kReadWrite, Share::kNone,
                  Access::kRead, Share::kRead, false},
        ShareCase{"ReaderNoneThenReader", Access::kRead, Share::kNone,
                  Access::kRead, Share::kRead, false},
        ShareCase{"TwoSharingReaders", Access::kRead, Share::kRead,
                  Access::kRead, Share::kRead, true},
        ShareCase{"SharingReaderThenWriter", Access::kRead, Share::kRead,
                  Access::kWrite, Share::kRead, false},
        ShareCase{"SharingReaderThenReadWriteNone", Access::kRead, Share::kRead,
                  Access::kReadWrite, Share::kNone, false},
        ShareCase{"SharingReaderThenReaderNone", Access::kRead, Share::kRead,
                  Access::kRead, Share::kNone, false},
        ShareCase{"SharingWriterThenReader", Access::kWrite, Share::kRead,
                  Access::kRead, Share::kRead, false},
        ShareCase{"SharingWriterThenWriter", Access::kWrite, Share::kRead,
                  Access::kWrite, Share::kRead, false}),
    [](const ::testing::TestParamInfo<ShareCase>& info) {
      // GoogleTest adds this to the test's name, so each case name must be unique and use only
      // letters, digits and underscores.
      return std::string(info.param.name);
    });

// Checking the error alone is not enough. A backend that truncates while opening, and looks for
// sharing conflicts afterwards, would report the right error with the content already gone. The
// content is therefore read back both through the held handle and by path.
TEST(FileTest, RefusedCreateAlwaysLeavesHeldFileUntouched) {
  TempFolder temp;
  std::u16string path = temp.Path(u"held.dat");
  ASSERT_TRUE(WriteWhole(path, "keep me"));
  File reader = File::Open(path.c_str(), Access::kRead, Share::kRead,
                           Disposition::kOpenExisting);
  ASSERT_TRUE(reader.IsOpen());

  File writer = File::Open(path.c_str(), Access::kWrite, Share::kNone,
                           Disposition::kCreateAlways);
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_EQ(LastError(), ErrorSharingViolation());
  // Nothing has been read through this handle yet, so its position is still 0 and the whole
  // content is expected.
  EXPECT_EQ(ReadAll(reader), "keep me");
  reader.Close();
  EXPECT_EQ(ReadWhole(path), "keep me");
}

// contentAfter tells three outcomes apart: "old" means the existing content was kept, an empty
// string means the file is there with no bytes, and null means there is no file.
struct DispositionCase {
  const char* name;
  Disposition disposition;
  bool fileExists;
  bool opens;
  const char* contentAfter;  // null: the file must not exist afterwards
};

class DispositionTest : public ::testing::TestWithParam<DispositionCase> {};

// An existing file always starts out as "old", so content that survives can be told from a file
// that was truncated or newly made.
TEST_P(DispositionTest, OpensCreatesOrTruncatesAsAsked) {
  const DispositionCase& c = GetParam();
  TempFolder temp;
  std::u16string path = temp.Path(u"file.dat");
  if (c.fileExists) {
    ASSERT_TRUE(WriteWhole(path, "old"));
  }

  File file =
      File::Open(path.c_str(), Access::kReadWrite, Share::kNone, c.disposition);
  EXPECT_EQ(file.IsOpen(), c.opens) << LastError();
  // The handle shares nothing, so it is closed before the file is looked at by path.
  file.Close();
  // Null has to branch off first: it stands for a missing file and cannot be compared as a string.
  if (c.contentAfter == nullptr) {
    EXPECT_FALSE(Exists(path));
  } else {
    ASSERT_TRUE(Exists(path));
    EXPECT_EQ(ReadWhole(path), c.contentAfter);
  }
}

// Each of the four dispositions runs once with the file present and once with it missing.
INSTANTIATE_TEST_SUITE_P(
    All, DispositionTest,
    ::testing::Values(
        DispositionCase{"CreateAlwaysTruncates", Disposition::kCreateAlways,
                        true, true, ""},
        DispositionCase{"CreateAlwaysCreates", Disposition::kCreateAlways,
                        false, true, ""},
        DispositionCase{"CreateNewRefusesExisting", Disposition::kCreateNew,
                        true, false, "old"},
        DispositionCase{"CreateNewCreates", Disposition::kCreateNew, false,
                        true, ""},
        DispositionCase{"OpenAlwaysKeeps", Disposition::kOpenAlways, true, true,
                        "old"},
        DispositionCase{"OpenAlwaysCreates", Disposition::kOpenAlways, false,
                        true, ""},
        DispositionCase{"OpenExistingKeeps", Disposition::kOpenExisting, true,
                        true, "old"},
        DispositionCase{"OpenExistingRefusesMissing",
                        Disposition::kOpenExisting, false, false, nullptr}),
    [](const ::testing::TestParamInfo<DispositionCase>& info) {
      return std::string(info.param.name);
    });

// kCreateAlways may create the file but not the folder above it. The last check makes sure that
// the failed open did not leave the folder behind.
TEST(FileTest, OpenInMissingFolderFails) {
  TempFolder temp;
  std::u16string path =
      temp.Path(std::u16string(u"missing") + testing::kSeparator + u"file.dat");
  File file = File::Open(path.c_str(), Access::kWrite, Share::kNone,
                         Disposition::kCreateAlways);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(Exists(temp.Path(u"missing")));
}

// A plain POSIX open of a directory for reading succeeds, so the read case is the one that backend
// has to refuse by itself. Both kinds of access must end in the same error.
TEST(FileTest, OpenOfFolderFails) {
  TempFolder temp;
  for (Access access : {Access::kRead, Access::kWrite}) {
    File file = File::Open(temp.Path().c_str(), access, Share::kRead,
                           Disposition::kOpenExisting);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(LastError(), ErrorAccessDenied());
  }
}

TEST(FileTest, WritesReadsAndReportsSize) {
  TempFolder temp;
  std::u16string path = temp.Path(u"data.bin");
  File file = File::Open(path.c_str(), Access::kReadWrite, Share::kNone,
                         Disposition::kCreateNew);
  ASSERT_TRUE(file.IsOpen());
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  // The six bytes are a, b, 0, c, d and 0xff.
  const std::string bytes("ab\0cd\xff", 6);
  uint32_t written = 0;
  ASSERT_TRUE(file.Write(bytes.data(), 6, &written));
  EXPECT_EQ(written, 6u);
  uint64_t size = 0;
  ASSERT_TRUE(file.Size(&size));
  EXPECT_EQ(size, 6u);

  // After the write the position is 6, so it must go back to 0 before ReadAll. Starting from 99
  // shows that Seek really stores the position.
  uint32_t position = 99;
  ASSERT_TRUE(file.Seek(0, SeekOrigin::kBegin, &position));
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(ReadAll(file), bytes);
  // At the end a read succeeds with no bytes.
  char byte = 0;
  // A value other than 0 shows that Read sets the count at the end of the file and does not just
  // leave it alone.
  uint32_t got = 7;
  EXPECT_TRUE(file.Read(&byte, 1, &got));
  EXPECT_EQ(got, 0u);
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadWhole(path), bytes);
}

// A positioned read takes its bytes from the offset, whatever the position;
// at the end of the file it comes back short, past it empty, and it fails
// on a handle that may not read as a plain read does.
TEST(FileTest, ReadAtTakesTheBytesAtItsOffset) {
  TempFolder temp;
  std::u16string path = temp.Path(u"data.bin");
  ASSERT_TRUE(WriteWhole(path, "0123456789"));
  File file = File::Open(path.c_str(), Access::kRead, Share::kNone,
                         Disposition::kOpenExisting);
  ASSERT_TRUE(file.IsOpen());
  // The file has ten bytes. Offset 7 with size 3 ends exactly at the end, offset 8 with size 5
  // gets only "89", and offset 10 gets nothing. The low 32 bits of 5 << 32 are zero, so an offset
  // cut to 32 bits would wrongly return "01" there.
  struct Case {
    uint64_t offset;
    uint32_t size;
    std::string expected;
  } cases[] = {{0, 3, "012"}, {7, 3, "789"}, {4, 1, "4"},
               {8, 5, "89"},  {10, 2, ""},   {uint64_t{5} << 32, 2, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    uint32_t position = 0;
    // No case uses offset 2, so a ReadAt that went by the position would return the wrong bytes.
    // The position is set again for each case because nothing here checks where ReadAt leaves it.
    ASSERT_TRUE(file.Seek(2, SeekOrigin::kBegin, &position));
    char bytes[8] = {};
    uint32_t got = 99;
    ASSERT_TRUE(file.ReadAt(c.offset, bytes, c.size, &got));
    EXPECT_EQ(std::string(bytes, got), c.expected);
  }
  // This handle shares nothing, so the writer below could not open while it is held.
  ASSERT_TRUE(file.Close());

  File writer = File::Open(path.c_str(), Access::kWrite, Share::kNone,
                           Disposition::kOpenExisting);
  ASSERT_TRUE(writer.IsOpen());
  char byte = 0;
  uint32_t got = 9;
  EXPECT_FALSE(writer.ReadAt(0, &byte, 1, &got));
  // The count is expected to be cleared on failure too, so a caller that looks only at the count
  // sees no bytes.
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(LastError(), ErrorAccessDenied());
  EXPECT_FALSE(File().ReadAt(0, &byte, 1, &got));
}

// Each handle lives in its own block because neither shares: the reader has to be closed at the
// end of its scope before the writer can open. Both counts start at 9 to show that a refused call
// sets them to 0.
TEST(FileTest, WriteOnReadHandleAndReadOnWriteHandleFail) {
  TempFolder temp;
  std::u16string path = temp.Path(u"data.bin");
  ASSERT_TRUE(WriteWhole(path, "abc"));
  {
    File reader = File::Open(path.c_str(), Access::kRead, Share::kNone,
                             Disposition::kOpenExisting);
    ASSERT_TRUE(reader.IsOpen());
    uint32_t written = 9;
    EXPECT_FALSE(reader.Write("x", 1, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(LastError(), ErrorAccessDenied());
  }
  {
    File writer = File::Open(path.c_str(), Access::kWrite, Share::kNone,
                             Disposition::kOpenExisting);
    ASSERT_TRUE(writer.IsOpen());
    char byte = 0;
    uint32_t got = 9;
    EXPECT_FALSE(writer.Read(&byte, 1, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(LastError(), ErrorAccessDenied());
  }
  EXPECT_EQ(ReadWhole(path), "abc");
}

// For a move that fails, positionAfter is the starting position, 4, since the file must stay where
// it was.
struct SeekCase {
  const char* name;
  int32_t distance;
  SeekOrigin origin;
  bool succeeds;
  uint32_t positionAfter;  // where the next read starts
};

class SeekTest : public ::testing::TestWithParam<SeekCase> {};

// The file holds "0123456789" and the position is 4 before the move.
TEST_P(SeekTest, MovesOrFailsLeavingPosition) {
  const SeekCase& c = GetParam();
  TempFolder temp;
  std::u16string path = temp.Path(u"digits.txt");
  ASSERT_TRUE(WriteWhole(path, "0123456789"));
  File file = File::Open(path.c_str(), Access::kRead, Share::kNone,
                         Disposition::kOpenExisting);
  ASSERT_TRUE(file.IsOpen());
  uint32_t position = 0;
  ASSERT_TRUE(file.Seek(4, SeekOrigin::kBegin, &position));

  // No case ends at this value, so it shows whether Seek wrote to the out-parameter: it must on
  // success and must not on failure.
  position = 12345;
  EXPECT_EQ(file.Seek(c.distance, c.origin, &position), c.succeeds);
  if (c.succeeds) {
    EXPECT_EQ(position, c.positionAfter);
  } else {
    EXPECT_EQ(position, 12345u) << "a failed move reports no position";
  }
  // A move by 0 from the current position reports where the handle stands without changing it.
  // This is how the position is checked after a failed move.
  uint32_t now = 0;
  ASSERT_TRUE(file.Seek(0, SeekOrigin::kCurrent, &now));
  EXPECT_EQ(now, c.positionAfter);
  // Each digit equals its own offset, so a read at position 7 must give '7'. A position past the
  // end, such as 15, has no byte to compare.
  if (c.positionAfter < 10) {
    char byte = 0;
    uint32_t got = 0;
    ASSERT_TRUE(file.Read(&byte, 1, &got));
    EXPECT_EQ(byte, static_cast<char>('0' + c.positionAfter));
  }
}

// With ten bytes and a start at 4, -3 from the current position gives 1, -1 from the end gives 9,
// and 5 from the end gives 15, which is allowed. -5 from the current position and -11 from the end
// both come to -1 and are refused. INT32_MIN is included because its negation does not fit in 32
// bits, which would trip code that flips the sign.
INSTANTIATE_TEST_SUITE_P(
    All, SeekTest,
    ::testing::Values(
        SeekCase{"FromBegin", 7, SeekOrigin::kBegin, true, 7},
        SeekCase{"BackFromCurrent", -3, SeekOrigin::kCurrent, true, 1},
        SeekCase{"ToStartFromCurrent", -4, SeekOrigin::kCurrent, true, 0},
        SeekCase{"BackFromEnd", -1, SeekOrigin::kEnd, true, 9},
        SeekCase{"PastEnd", 5, SeekOrigin::kEnd, true, 15},
        SeekCase{"NegativeFromBegin", -1, SeekOrigin::kBegin, false, 4},
        SeekCase{"NegativeFromCurrent", -5, SeekOrigin::kCurrent, false, 4},
        SeekCase{"NegativeFromEnd", -11, SeekOrigin::kEnd, false, 4},
        SeekCase{"MostNegative", INT32_MIN, SeekOrigin::kCurrent, false, 4}),
    [](const ::testing::TestParamInfo<SeekCase>& info) {
      return std::string(info.param.name);
    });

// Clearing the attribute at the end and repeating the write open and the delete shows that the
// attribute alone caused the refusals.
TEST(FileTest, ReadOnlyFileRefusesWritersAndDelete) {
  TempFolder temp;
  std::u16string path = temp.Path(u"locked.cfg");
  ASSERT_TRUE(WriteWhole(path, "settings"));
  ASSERT_FALSE(IsReadOnly(path.c_str()));
  ASSERT_TRUE(SetReadOnly(path.c_str(), true));
  EXPECT_TRUE(IsReadOnly(path.c_str()));

  // Every entry asks for write access, each with another disposition. kCreateAlways matters most,
  // as it must be refused before it truncates; the content is checked further down.
  struct {
    Access access;
    Disposition disposition;
  } const writers[] = {
      {Access::kWrite, Disposition::kOpenExisting},
      {Access::kReadWrite, Disposition::kOpenAlways},
      {Access::kWrite, Disposition::kCreateAlways},
  };
  for (const auto& w : writers) {
    File file = File::Open(path.c_str(), w.access, Share::kNone, w.disposition);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(LastError(), ErrorAccessDenied());
  }
  // POSIX decides on a delete by the permissions of the folder, not of the file, so refusing it
  // here takes a check of the backend's own.
  EXPECT_FALSE(DeleteFile(path.c_str()));
  EXPECT_EQ(LastError(), ErrorAccessDenied());
  {
    File reader = File::Open(path.c_str(), Access::kRead, Share::kNone,
                             Disposition::kOpenExisting);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(ReadAll(reader), "settings");
  }
  EXPECT_EQ(ReadWhole(path), "settings");

  ASSERT_TRUE(SetReadOnly(path.c_str(), false));
  EXPECT_FALSE(IsReadOnly(path.c_str()));
  File writer = File::Open(path.c_str(), Access::kWrite, Share::kNone,
                           Disposition::kOpenExisting);
  EXPECT_TRUE(writer.IsOpen());
  // An open handle could make the delete fail with a sharing violation, so the writer goes first.
  writer.Close();
  EXPECT_TRUE(DeleteFile(path.c_str()));
  EXPECT_FALSE(Exists(path));
}

// A tree removal deletes read-only files by the name it found. A name that is
// one of several hard links goes alone: the file stays under its other
// names, read-only as before (on Windows the links share the attribute).
TEST(FileTest, DeleteEvenIfReadOnlyLeavesOtherLinksAsTheyWere) {
  TempFolder temp;
  const std::u16string outside = temp.Path(u"outside.dat");
  const std::u16string link = temp.Path(u"link.dat");
  const std::u16string single = temp.Path(u"single.dat");
  ASSERT_TRUE(WriteWhole(outside, "kept"));
  ASSERT_TRUE(WriteWhole(single, "alone"));
  // From here on both names stand for one file. Read-only is set through one name and then seen
  // through the other.
  testing::fs::create_hard_link(testing::ToFs(outside), testing::ToFs(link));
  ASSERT_TRUE(SetReadOnly(outside.c_str(), true));
  ASSERT_TRUE(SetReadOnly(single.c_str(), true));
  ASSERT_TRUE(IsReadOnly(link.c_str()));

  EXPECT_TRUE(DeleteFileEvenIfReadOnly(link.c_str())) << LastError();
  EXPECT_FALSE(Exists(link));
  // Where the attribute belongs to the file and not to the name, clearing it to delete one link
  // clears it for the others as well. This check catches an attribute that was not put back.
  EXPECT_TRUE(IsReadOnly(outside.c_str()));
  EXPECT_EQ(ReadWhole(outside), "kept");
  EXPECT_TRUE(DeleteFileEvenIfReadOnly(single.c_str())) << LastError();
  EXPECT_FALSE(Exists(single));

  // What DeleteFile refuses besides the attribute stays refused.
  {
    // The holder shares reading, but that does not extend to deleting.
    File held = File::Open(outside.c_str(), Access::kRead, Share::kRead,
                           Disposition::kOpenExisting);
    ASSERT_TRUE(held.IsOpen());
    EXPECT_FALSE(DeleteFileEvenIfReadOnly(outside.c_str()));
    EXPECT_EQ(LastError(), ErrorSharingViolation());
  }
  // The refused delete must not leave the attribute cleared either.
  EXPECT_TRUE(IsReadOnly(outside.c_str()));
  EXPECT_FALSE(DeleteFileEvenIfReadOnly(temp.Path().c_str()));
  EXPECT_EQ(LastError(), ErrorAccessDenied());
  EXPECT_FALSE(DeleteFileEvenIfReadOnly(temp.Path(u"none.dat").c_str()));
  ASSERT_TRUE(SetReadOnly(outside.c_str(), false));
}

// Two readers that both share reading can hold the file together, which gives two handles in one
// process. Classic POSIX record locks belong to the process and would not conflict between them,
// so the conflicts expected here must be kept per handle.
TEST(FileTest, ByteRangeLocksConflictBetweenHandles) {
  TempFolder temp;
  std::u16string path = temp.Path(u"ranges.dat");
  ASSERT_TRUE(WriteWhole(path, std::string(64, 'x')));
  File a = File::Open(path.c_str(), Access::kRead, Share::kRead,
                      Disposition::kOpenExisting);
  File b = File::Open(path.c_str(), Access::kRead, Share::kRead,
                      Disposition::kOpenExisting);
  ASSERT_TRUE(a.IsOpen());
  ASSERT_TRUE(b.IsOpen());

  // The arguments are offset and length, so this covers bytes 0 to 9. A range of 3 from 5 lies
  // inside it, a range of 100 from 9 shares just byte 9, and a range from 10 shares nothing.
  ASSERT_TRUE(a.Lock(0, 10));
  EXPECT_FALSE(b.Lock(5, 3));
  EXPECT_FALSE(b.Lock(9, 100));
  EXPECT_TRUE(b.Lock(10, 10)) << "adjacent ranges do not overlap";
  // Byte 15 is in the range the other handle took, 10 to 19, so the conflict works in both
  // directions.
  EXPECT_FALSE(a.Lock(15, 1));
  ASSERT_TRUE(a.Unlock(0, 10));
  EXPECT_TRUE(b.Lock(0, 5));
  EXPECT_TRUE(b.Unlock(0, 5));
  EXPECT_TRUE(b.Unlock(10, 10));
  // The whole file can be locked only because both ranges of the other handle have been released;
  // one left over would make this fail.
  EXPECT_TRUE(a.Lock(0, 64));
}

TEST(FileTest, WriterLocksAndUnlocksItsRange) {
  TempFolder temp;
  std::u16string path = temp.Path(u"work.tmp");
  File file = File::Open(path.c_str(), Access::kWrite, Share::kNone,
                         Disposition::kCreateAlways);
  ASSERT_TRUE(file.IsOpen());
  // A range beyond the end of the file can be locked too.
  ASSERT_TRUE(file.Lock(0, 32));
  uint32_t written = 0;
  // The handle that holds the lock can still write inside its own range.
  EXPECT_TRUE(file.Write("0123456789abcdef0123456789abcdef", 32, &written));
  EXPECT_TRUE(file.Unlock(0, 32));
  EXPECT_TRUE(file.Lock(0, 32));
  EXPECT_TRUE(file.Unlock(0, 32));
}

// A default-constructed File has no handle. Each operation fails on it, yet Close succeeds, so
// code may close without first asking whether the file was open.
TEST(FileTest, ClosedFileRefusesEveryCall) {
  File file;
  EXPECT_FALSE(file.IsOpen());
  char byte = 0;
  uint32_t count = 5;
  EXPECT_FALSE(file.Read(&byte, 1, &count));
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(file.Write(&byte, 1, &count));
  uint32_t position = 0;
  EXPECT_FALSE(file.Seek(0, SeekOrigin::kBegin, &position));
  uint64_t size = 0;
  EXPECT_FALSE(file.Size(&size));
  EXPECT_FALSE(file.Lock(0, 1));
  EXPECT_FALSE(file.Unlock(0, 1));
  EXPECT_FALSE(file.Flush());
  EXPECT_TRUE(file.Close());
}

// Each function reports a null argument through its normal failure value: false, a null pointer or
// a length of 0. An empty path is refused like a null one where it is tried.
TEST(FileTest, NullArgumentsAreRefused) {
  File file = File::Open(nullptr, Access::kRead, Share::kNone,
                         Disposition::kOpenExisting);
  EXPECT_FALSE(file.IsOpen());
  File empty =
      File::Open(u"", Access::kRead, Share::kNone, Disposition::kOpenExisting);
  EXPECT_FALSE(empty.IsOpen());
  EXPECT_FALSE(DeleteFile(nullptr));
  EXPECT_FALSE(MoveFile(nullptr, u"x", false));
  EXPECT_FALSE(MoveFile(u"x", nullptr, true));
  EXPECT_FALSE(CreateFolder(nullptr));
  EXPECT_FALSE(RemoveFolder(nullptr));
  EXPECT_FALSE(SetReadOnly(nullptr, true));
  EXPECT_FALSE(FlushFolder(nullptr));
  EXPECT_FALSE(FlushFolder(u""));
  EXPECT_FALSE(PathExists(nullptr));
  EXPECT_FALSE(IsReadOnly(nullptr));
  EXPECT_FALSE(FileTimeSeconds(nullptr));
  EXPECT_EQ(FindLoadedModuleExport(nullptr, "x"), nullptr);
  EXPECT_EQ(ExecutablePath(nullptr, 10), 0u);

  TempFolder temp;
  std::u16string path = temp.Path(u"a.dat");
  File real = File::Open(path.c_str(), Access::kReadWrite, Share::kNone,
                         Disposition::kCreateNew);
  ASSERT_TRUE(real.IsOpen());
  uint32_t count = 0;
  // A null buffer with a length above 0 must fail and leave the position alone. The write that
  // follows then starts at offset 0, which the final read depends on.
  EXPECT_FALSE(real.Write(nullptr, 4, &count));
  EXPECT_FALSE(real.Read(nullptr, 4, &count));
  // Out-parameters may be left out.
  EXPECT_TRUE(real.Write("abcd", 4, nullptr));
  // "abcd" begins at offset 0, so two bytes from offset 1 are "bc".
  EXPECT_TRUE(real.Seek(1, SeekOrigin::kBegin, nullptr));
  char two[2];
  EXPECT_TRUE(real.Read(two, 2, nullptr));
  EXPECT_EQ(std::string(two, 2), "bc");
}

TEST(FileTest, FlushKeepsWhatWasWrittenAndReachesTheSystem) {
  TempFolder temp;
  std::u16string path = temp.Path(u"flushed.dat");
  File file = File::Open(path.c_str(), Access::kWrite, Share::kNone,
                         Disposition::kCreateAlways);
  ASSERT_TRUE(file.IsOpen());
  ASSERT_TRUE(file.Write("durable", 7, nullptr));
  EXPECT_TRUE(file.Flush()) << LastError();
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(ReadWhole(path), "durable");
  EXPECT_TRUE(FlushFolder(temp.Path(u"").c_str())) << LastError();

  // A flush the system refuses is reported.
  File again = File::Open(path.c_str(), Access::kWrite, Share::kNone,
                          Disposition::kOpenExisting);
  ASSERT_TRUE(again.IsOpen());
  SeamGuard guard;
  // The failure is switched on only after the file has been opened, so the flush is what meets it.
  // The injected error must come through unchanged in LastError.
  test::FailCalls(seam::OfClass(seam::kChangesDisk, seam::Group::kFiles),
                  ErrorIo());
  EXPECT_FALSE(again.Flush());
  EXPECT_EQ(LastError(), ErrorIo());
}

// The result differs by platform: on Windows the call reports success even for a folder that does
// not exist, so a true result there does not prove that the folder is present.
TEST(FileTest, FlushFolderOfMissingFolderFailsOnPosix) {
  TempFolder temp;
  const bool flushed = FlushFolder(temp.Path(u"missing").c_str());
#ifdef _WIN32
  EXPECT_TRUE(flushed);
#else
  EXPECT_FALSE(flushed);
#endif
}

TEST(FileTest, SideFileNamesStayBesideAndNeverRepeat) {
  TempFolder temp;
  const std::u16string path = temp.Path(u"queue.dat");
  std::set<std::u16string> names;
  // The set drops duplicates, so 100 entries at the end mean that no name came twice, although
  // none of the files was ever created. Each name must begin with the full original path and add
  // something to it.
  for (int i = 0; i < 100; ++i) {
    const std::u16string name = SideFileName(path.c_str());
    ASSERT_EQ(name.compare(0, path.size(), path), 0);
    ASSERT_GT(name.size(), path.size());
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 100u);
  // The name is a usable file name beside the original.
  const std::u16string side = SideFileName(path.c_str());
  // kCreateNew refuses an existing file, so this also shows that making the name did not create
  // the file.
  File file = File::Open(side.c_str(), Access::kWrite, Share::kNone,
                         Disposition::kCreateNew);
  EXPECT_TRUE(file.IsOpen()) << LastError();
}

// The handle goes through a move construction, a move assignment and another move construction.
// Each source must give up ownership, or its destructor would close a handle it no longer owns.
TEST(FileTest, MovedHandleKeepsTheFileAndClosesOnce) {
  TempFolder temp;
  std::u16string path = temp.Path(u"moved.dat");
  File original = File::Open(path.c_str(), Access::kWrite, Share::kNone,
                             Disposition::kCreateNew);
  ASSERT_TRUE(original.IsOpen());
  uint32_t value = original.NativeValue();
  File moved(std::move(original));
  EXPECT_FALSE(original.IsOpen());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(moved.NativeValue(), value);
  File assigned;
  assigned = std::move(moved);
  EXPECT_TRUE(assigned.IsOpen());
  // Writing shows that the handle still works after two moves, not just that the object claims to
  // be open.
  EXPECT_TRUE(assigned.Write("z", 1, nullptr));
  { File scoped = std::move(assigned); }
  // The scope end closed the one handle, so the file is free again.
  File again = File::Open(path.c_str(), Access::kRead, Share::kNone,
                          Disposition::kOpenExisting);
  // This open shares nothing, so it would be refused if one of the moved objects still held the
  // file for writing.
  EXPECT_TRUE(again.IsOpen());
  EXPECT_EQ(ReadAll(again), "z");
}

// The name goes in as UTF-16, while POSIX file names are bytes, so it has to be converted there.
// Opening, testing and reading back must all arrive at the same name. The escapes keep the test
// independent of the source file's encoding.
TEST(FileTest, NonAsciiNamesReachTheSameFile) {
  TempFolder temp;
  std::u16string path = temp.Path(u"\u6570\u636e-\u00e9.dat");
  File file = File::Open(path.c_str(), Access::kWrite, Share::kNone,
                         Disposition::kCreateNew);
  ASSERT_TRUE(file.IsOpen());
  ASSERT_TRUE(file.Write("ok", 2, nullptr));
  file.Close();
  EXPECT_TRUE(PathExists(path.c_str()));
  EXPECT_EQ(ReadWhole(path), "ok");
}

}  // namespace
}  // namespace lobbystore::platform
