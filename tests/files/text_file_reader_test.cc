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
using test::WriteFileBytes;
using Bytes = std::vector<uint8_t>;

// UTF-16LE bytes of text, after the byte-order mark when bom is set.
Bytes Utf16(std::u16string_view text, bool bom = true) {
  Bytes bytes;
  if (bom) bytes = {0xFF, 0xFE};
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

class TextFileReaderTest : public ExeFolderTest {
 protected:
  void SetUp() override {
    ExeFolderTest::SetUp();
    reader_ = static_cast<ITextFileReader*>(CreateObject(kTextFileReaderId));
    ASSERT_NE(nullptr, reader_);
  }
  void TearDown() override {
    if (reader_ != nullptr) reader_->Release();
    ExeFolderTest::TearDown();
  }

  // Writes the file (relative name) and opens it.
  int32_t Load(const Bytes& bytes, std::u16string_view name = u"text.txt") {
    const std::u16string path = PathOf(name);
    if (!WriteFileBytes(path, bytes)) return -1;
    return reader_->Open(path.c_str());
  }

  // The next line, or "<none>" when ReadLine refuses.
  std::u16string Line(int32_t capacity = 64) {
    std::vector<char16_t> dest(capacity > 0 ? capacity : 1, u'#');
    int32_t length = -1;
    if (!reader_->ReadLine(dest.data(), capacity, &length)) return u"<none>";
    if (length == 0) return u"";
    EXPECT_EQ(0, dest[length]);
    return std::u16string(dest.data(), length);
  }

  std::vector<std::u16string> AllLines() {
    std::vector<std::u16string> lines;
    for (std::u16string line = Line(); line != u"<none>"; line = Line()) {
      lines.push_back(line);
    }
    return lines;
  }

  ITextFileReader* reader_ = nullptr;
};

const Bytes kAbCd = Utf16(u"ab\r\ncd");  // 14 bytes

TEST_F(TextFileReaderTest, LinesAfterTheByteOrderMark) {
  ASSERT_EQ(1, Load(kAbCd));
  EXPECT_EQ(14u, reader_->GetSize());
  EXPECT_EQ(u"ab", Line(3));
  EXPECT_EQ(u"cd", Line(3));
  EXPECT_EQ(u"<none>", Line(3));
}

TEST_F(TextFileReaderTest, LineThatDoesNotFitMovesNothing) {
  ASSERT_EQ(1, Load(kAbCd));
  EXPECT_EQ(u"<none>", Line(2));
  EXPECT_EQ(u"<none>", Line(0));
  EXPECT_EQ(u"<none>", Line(-5));
  EXPECT_EQ(u"ab", Line(3));
}

TEST_F(TextFileReaderTest, BytesThenLines) {
  ASSERT_EQ(1, Load(kAbCd));
  uint8_t bytes[4] = {};
  uint32_t delivered = 0;
  ASSERT_EQ(1, reader_->ReadBytes(bytes, 4, &delivered));
  EXPECT_EQ(4u, delivered);
  EXPECT_EQ((Bytes{'a', 0, 'b', 0}), Bytes(bytes, bytes + 4));

  // At the CR: an empty line that leaves dest alone, then the CR LF run is
  // skipped.
  char16_t dest[8] = {u'x', u'y', 0};
  int32_t length = -1;
  ASSERT_EQ(1, reader_->ReadLine(dest, 8, &length));
  EXPECT_EQ(0, length);
  EXPECT_EQ(u"xy", std::u16string(dest));
  EXPECT_EQ(u"cd", Line());
}

TEST_F(TextFileReaderTest, BytesPastTheEndHandOutTheRestAndTheTerminator) {
  ASSERT_EQ(1, Load(kAbCd));
  Bytes got(100, 0xEE);
  uint32_t delivered = 0;
  ASSERT_EQ(1, reader_->ReadBytes(got.data(), 100, &delivered));
  ASSERT_EQ(14u, delivered);
  Bytes expected(kAbCd.begin() + 2, kAbCd.end());
  expected.push_back(0);
  expected.push_back(0);
  EXPECT_EQ(expected, Bytes(got.begin(), got.begin() + 14));
  EXPECT_EQ(0xEE, got[14]);
  EXPECT_EQ(0, reader_->ReadBytes(got.data(), 1, &delivered));
}

TEST_F(TextFileReaderTest, BytesInOddCounts) {
  ASSERT_EQ(1, Load(kAbCd));
  uint8_t got[16] = {};
  uint32_t delivered = 0;
  ASSERT_EQ(1, reader_->ReadBytes(got, 3, &delivered));
  EXPECT_EQ(3u, delivered);
  EXPECT_EQ((Bytes{'a', 0, 'b'}), Bytes(got, got + 3));
  // Lines now read their characters from the odd byte position.
  char16_t dest[8] = {};
  int32_t length = -1;
  ASSERT_EQ(1, reader_->ReadLine(dest, 8, &length));
  ASSERT_EQ(4, length);
  EXPECT_EQ(char16_t{0x0D00}, dest[0]);
  EXPECT_EQ(char16_t{0x0A00}, dest[1]);
  EXPECT_EQ(char16_t{0x6300}, dest[2]);
  EXPECT_EQ(char16_t{0x6400}, dest[3]);
  // Three bytes are left before the end of the block.
  ASSERT_EQ(1, reader_->ReadBytes(got, 5, &delivered));
  EXPECT_EQ(3u, delivered);
  EXPECT_EQ((Bytes{0, 0, 0}), Bytes(got, got + 3));
  EXPECT_EQ(0, reader_->ReadBytes(got, 1, &delivered));
}

// ReadLine moves the read position without counting down what ReadBytes
// may still hand out; ReadBytes still stops at the end of the buffer.
TEST_F(TextFileReaderTest, BytesAfterLinesStopAtTheEndOfTheBuffer) {
  ASSERT_EQ(1, Load(kAbCd));
  EXPECT_EQ(u"ab", Line());
  Bytes got(100, 0xEE);
  uint32_t delivered = 0;
  ASSERT_EQ(1, reader_->ReadBytes(got.data(), 100, &delivered));
  ASSERT_EQ(6u, delivered);
  EXPECT_EQ((Bytes{'c', 0, 'd', 0, 0, 0}), Bytes(got.begin(), got.begin() + 6));
  EXPECT_EQ(0, reader_->ReadBytes(got.data(), 1, &delivered));
  // Handing out the rest left the read position where it stood.
  EXPECT_EQ(u"cd", Line());

  ASSERT_EQ(1, Load(kAbCd));
  EXPECT_EQ(u"ab", Line());
  ASSERT_EQ(1, reader_->ReadBytes(got.data(), 6, &delivered));
  EXPECT_EQ(6u, delivered);
  EXPECT_EQ(0, reader_->ReadBytes(got.data(), 1, &delivered));
}

// Bytes up to exactly the end of the file move the read position there, so
// no line is read twice.
TEST_F(TextFileReaderTest, BytesToExactlyTheEndLeaveNoLines) {
  struct Case {
    const char* name;
    bool lineFirst;
    uint32_t rest;
  };
  const Case cases[] = {{"from the start", false, 14},
                        {"after a line", true, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(1, Load(kAbCd));
    if (c.lineFirst) {
      EXPECT_EQ(u"ab", Line());
    }
    Bytes got(c.rest, 0xEE);
    uint32_t delivered = 0;
    ASSERT_EQ(1, reader_->ReadBytes(got.data(), c.rest, &delivered));
    EXPECT_EQ(c.rest, delivered);
    EXPECT_EQ(u"<none>", Line());
  }
}

TEST_F(TextFileReaderTest, ZeroCountDeliversNothing) {
  ASSERT_EQ(1, Load(kAbCd));
  uint32_t delivered = 7;
  uint8_t got[1] = {0xEE};
  EXPECT_EQ(1, reader_->ReadBytes(got, 0, &delivered));
  EXPECT_EQ(0u, delivered);
  EXPECT_EQ(0xEE, got[0]);
  EXPECT_EQ(u"ab", Line());
}

TEST_F(TextFileReaderTest, LineEndsOfEveryKind) {
  const std::vector<std::u16string> ab = {u"one", u"two", u"three"};
  for (std::u16string_view text :
       {u"one\r\ntwo\r\nthree", u"one\ntwo\nthree\n", u"one\rtwo\rthree\r\n",
        u"one\r\n\r\n\n\rtwo\n\nthree\r\r"}) {
    SCOPED_TRACE(test::ToUtf8(text));
    ASSERT_EQ(1, Load(Utf16(text)));
    EXPECT_EQ(ab, AllLines());
  }
  // Only a text that begins with a line end yields an empty line.
  ASSERT_EQ(1, Load(Utf16(u"\r\n\nx")));
  EXPECT_EQ((std::vector<std::u16string>{u"", u"x"}), AllLines());
  // A zero character ends the text.
  ASSERT_EQ(1, Load(Utf16(std::u16string(u"ab\0cd", 5))));
  EXPECT_EQ((std::vector<std::u16string>{u"ab"}), AllLines());
}

TEST_F(TextFileReaderTest, FirstTwoBytesAreSkippedUnread) {
  ASSERT_EQ(1, Load(Utf16(u"abcd", false)));
  EXPECT_EQ(u"bcd", Line());
  EXPECT_EQ(8u, reader_->GetSize());
}

// Odd lengths leave half a character before the terminator; no read goes
// past the block (the sanitizer build checks every byte).
TEST_F(TextFileReaderTest, TinyFilesNeverReadPastTheBuffer) {
  ASSERT_EQ(1, Load(Bytes{0xFF}));
  EXPECT_EQ(1u, reader_->GetSize());
  EXPECT_EQ(u"<none>", Line());
  uint8_t got[8] = {0xEE, 0xEE, 0xEE};
  uint32_t delivered = 0;
  ASSERT_EQ(1, reader_->ReadBytes(got, 8, &delivered));
  EXPECT_EQ(1u, delivered);
  EXPECT_EQ(0, got[0]);
  EXPECT_EQ(u"<none>", Line());

  ASSERT_EQ(1, Load(Bytes{0xFF, 0xFE, 'A'}));
  EXPECT_EQ(u"A", Line());
  EXPECT_EQ(u"<none>", Line());

  ASSERT_EQ(1, Load(Bytes{0xFF, 0xFE, 'A'}));
  ASSERT_EQ(1, reader_->ReadBytes(got, 1, &delivered));
  EXPECT_EQ(u"<none>", Line());  // the zero terminator's first byte
  ASSERT_EQ(1, reader_->ReadBytes(got, 8, &delivered));
  EXPECT_EQ(2u, delivered);
  EXPECT_EQ(u"<none>", Line());

  ASSERT_EQ(1, Load(Bytes{0xFF, 0xFE}));
  EXPECT_EQ(u"<none>", Line());
  ASSERT_EQ(1, reader_->ReadBytes(got, 8, &delivered));
  EXPECT_EQ(2u, delivered);
  EXPECT_EQ(u"<none>", Line());

  // Texts whose last character runs into the block's end, from an even
  // and from an odd position.
  ASSERT_EQ(1, Load(Bytes{0xFF, 0xFE, 'A', 'B', 'C'}));
  char16_t dest[8] = {};
  int32_t length = 0;
  ASSERT_EQ(1, reader_->ReadLine(dest, 8, &length));
  ASSERT_EQ(2, length);
  EXPECT_EQ(char16_t{0x4241}, dest[0]);
  EXPECT_EQ(char16_t{0x0043}, dest[1]);
  EXPECT_EQ(u"<none>", Line());
  ASSERT_EQ(1, reader_->ReadBytes(got, 8, &delivered));
  EXPECT_EQ(1u, delivered);

  ASSERT_EQ(1, Load(Bytes{0xFF, 0xFE, 'A', 'B'}));
  ASSERT_EQ(1, reader_->ReadBytes(got, 1, &delivered));
  ASSERT_EQ(1, reader_->ReadLine(dest, 8, &length));
  ASSERT_EQ(1, length);
  EXPECT_EQ(char16_t{0x0042}, dest[0]);
  EXPECT_EQ(u"<none>", Line());
}

TEST_F(TextFileReaderTest, OpenFailures) {
  EXPECT_EQ(0, Load(Bytes{}, u"empty.txt"));
  EXPECT_EQ(0, reader_->Open(PathOf(u"missing.txt").c_str()));
  EXPECT_EQ(0, reader_->Open(nullptr));
  EXPECT_EQ(0, reader_->Open(PathOf(u"no\\such\\folder.txt").c_str()));
  // Over-long paths, absolute and relative.
  const std::u16string longAbsolute =
      Folder() + u"\\" + std::u16string(300, u'a');
  EXPECT_EQ(0, reader_->Open(longAbsolute.c_str()));
  EXPECT_EQ(0, reader_->Open(std::u16string(270, u'r').c_str()));
  EXPECT_EQ(u"<none>", Line());
  uint8_t got[2];
  uint32_t delivered = 0;
  EXPECT_EQ(0, reader_->ReadBytes(got, 2, &delivered));
}

TEST_F(TextFileReaderTest, RelativePathsResolveUnderTheExecutableFolder) {
  MakeFolders(u"Data\\Text");
  ASSERT_TRUE(WriteFileBytes(PathOf(u"Data\\Text\\t.txt"), Utf16(u"rel")));
  ASSERT_EQ(1, reader_->Open(u"Data\\Text\\t.txt"));
  EXPECT_EQ(u"rel", Line());
  ASSERT_EQ(1, reader_->Open(u"\\Data\\Text\\t.txt"));
  EXPECT_EQ(u"rel", Line());
}

TEST_F(TextFileReaderTest, CloseKeepsTheSize) {
  const int32_t before = hostkit_alloc_live_blocks();
  ASSERT_EQ(1, Load(kAbCd));
  EXPECT_EQ(before + 1, hostkit_alloc_live_blocks());
  EXPECT_EQ(16u, hostkit_alloc_last_size());
  reader_->Close();
  EXPECT_EQ(before, hostkit_alloc_live_blocks());
  EXPECT_EQ(14u, reader_->GetSize());
  EXPECT_EQ(u"<none>", Line());
  uint8_t got[2];
  uint32_t delivered = 0;
  EXPECT_EQ(0, reader_->ReadBytes(got, 2, &delivered));
  reader_->Close();  // a second Close does nothing
}

TEST_F(TextFileReaderTest, NewLoadReplacesTheOld) {
  const int32_t before = hostkit_alloc_live_blocks();
  ASSERT_EQ(1, Load(kAbCd, u"a.txt"));
  ASSERT_EQ(1, Load(Utf16(u"other"), u"b.txt"));
  EXPECT_EQ(before + 1, hostkit_alloc_live_blocks());
  EXPECT_EQ(12u, reader_->GetSize());
  EXPECT_EQ(u"other", Line());
}

// A file that never opened leaves the earlier load, its place and its size.
TEST_F(TextFileReaderTest, FileThatDoesNotOpenKeepsTheEarlierLoad) {
  ASSERT_EQ(1, Load(Utf16(u"l1\nl2\nl3")));
  EXPECT_EQ(u"l1", Line());
  EXPECT_EQ(0, reader_->Open(PathOf(u"missing.txt").c_str()));
  EXPECT_EQ(0, reader_->Open(nullptr));
  ASSERT_TRUE(WriteFileBytes(PathOf(u"held.txt"), Utf16(u"held")));
  {
    test::OtherProcessHold hold(PathOf(u"held.txt"));
    ASSERT_TRUE(hold.ok());
    EXPECT_EQ(0, reader_->Open(PathOf(u"held.txt").c_str()));
  }
  EXPECT_EQ(18u, reader_->GetSize());
  EXPECT_EQ(u"l2", Line());
  // Once the other process is gone the file opens.
  ASSERT_EQ(1, reader_->Open(PathOf(u"held.txt").c_str()));
  EXPECT_EQ(u"held", Line());
}

// A file that opened but cannot be loaded gives the earlier load back.
TEST_F(TextFileReaderTest, FileThatOpensButDoesNotLoadEndsTheEarlierLoad) {
  const int32_t before = hostkit_alloc_live_blocks();
  ASSERT_EQ(1, Load(kAbCd));
  EXPECT_EQ(0, Load(Bytes{}, u"empty.txt"));
  EXPECT_EQ(before, hostkit_alloc_live_blocks());
  EXPECT_EQ(0u, reader_->GetSize());
  EXPECT_EQ(u"<none>", Line());

  ASSERT_EQ(1, Load(kAbCd));
  hostkit_alloc_refuse_next(1);
  EXPECT_EQ(0, Load(kAbCd, u"again.txt"));
  EXPECT_EQ(before, hostkit_alloc_live_blocks());
  EXPECT_EQ(u"<none>", Line());
}

// The size query of File::Size; on POSIX the open asks fstat first.
void FailTheSizeQuery() {
#if defined(_WIN32)
  test::FailCalls(platform::seam::Named("GetFileSizeEx"), platform::ErrorIo());
#else
  test::FailCalls(platform::seam::Named("fstat"), platform::ErrorIo(), 2);
#endif
}

// The block holds the file and two more bytes in a 32-bit size: a file of
// 4 GiB - 2 bytes or more is refused before anything is asked for.
TEST_F(TextFileReaderTest, FileTooLargeForTheBlockIsRefused) {
  const int32_t before = hostkit_alloc_live_blocks();
  for (uint64_t size : {uint64_t{0xFFFFFFFE}, uint64_t{0xFFFFFFFF},
                        uint64_t{0x100000000}, uint64_t{0x100000010}}) {
    SCOPED_TRACE(size);
    platform::seam::Restore();
    ASSERT_EQ(1, Load(kAbCd));
    hostkit_alloc_reset();
    platform::seam::ReportFileSize(size);
    EXPECT_EQ(0, Load(kAbCd, u"big.txt"));
    EXPECT_EQ(0, hostkit_alloc_requests());
    EXPECT_EQ(before, hostkit_alloc_live_blocks());
    EXPECT_EQ(u"<none>", Line());
  }
  // A size that cannot be read counts as too large.
  platform::seam::Restore();
  FailTheSizeQuery();
  hostkit_alloc_reset();
  EXPECT_EQ(0, Load(kAbCd, u"big.txt"));
  EXPECT_EQ(0, hostkit_alloc_requests());

  // One byte less still asks for a block, of 4 GiB - 1 bytes.
  platform::seam::Restore();
  platform::seam::ReportFileSize(0xFFFFFFFD);
  hostkit_alloc_refuse_next(1);
  EXPECT_EQ(0, Load(kAbCd, u"big.txt"));
  EXPECT_EQ(1, hostkit_alloc_requests());
  EXPECT_EQ(0xFFFFFFFFu, hostkit_alloc_last_size());
  EXPECT_EQ(before, hostkit_alloc_live_blocks());
}

// A failing read leaves the zero-filled block in place.
TEST_F(TextFileReaderTest, FailingReadLeavesZeros) {
  test::FailReads(1, test::kUntilRestored);
  EXPECT_EQ(0, Load(kAbCd));
  EXPECT_EQ(0u, reader_->GetSize());
  EXPECT_EQ(u"<none>", Line());
  Bytes got(20, 0xEE);
  uint32_t delivered = 0;
  ASSERT_EQ(1, reader_->ReadBytes(got.data(), 20, &delivered));
  EXPECT_EQ(14u, delivered);
  EXPECT_EQ(Bytes(14, 0), Bytes(got.begin(), got.begin() + 14));
}

// A read that delivers less than the file's length never passes for the
// whole file: the load fails, and what came stays readable as the failing
// read's zeros do.
TEST_F(TextFileReaderTest, ShortReadFailsTheLoad) {
  test::HalveReads(1, test::kUntilRestored);
  EXPECT_EQ(0, Load(kAbCd));
  EXPECT_EQ(7u, reader_->GetSize());
}

TEST_F(TextFileReaderTest, NullOutputsAreRefusedAndMoveNothing) {
  ASSERT_EQ(1, Load(kAbCd));
  uint8_t got[4];
  uint32_t delivered = 0;
  EXPECT_EQ(0, reader_->ReadBytes(nullptr, 4, &delivered));
  EXPECT_EQ(0, reader_->ReadBytes(got, 4, nullptr));
  char16_t dest[8];
  int32_t length = 0;
  EXPECT_EQ(0, reader_->ReadLine(nullptr, 8, &length));
  EXPECT_EQ(0, reader_->ReadLine(dest, 8, nullptr));
  EXPECT_EQ(u"ab", Line());
}

TEST_F(TextFileReaderTest, FileIsNotHeldAfterOpen) {
  ASSERT_EQ(1, Load(kAbCd));
  test::OtherProcessHold hold(PathOf(u"text.txt"));
  EXPECT_TRUE(hold.ok());
  EXPECT_EQ(u"ab", Line());
}

}  // namespace
}  // namespace lobbystore
