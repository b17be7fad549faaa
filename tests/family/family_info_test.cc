#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hostkit.h"
#include "lobbystore/host_services.h"
#include "lobbystore/interfaces.h"
#include "module/create_object.h"
#include "platform/platform.h"
#include "platform/stdio_file.h"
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

constexpr char16_t kFamilyFolder[] = u"config\\Dynamic\\FamilyInfo";
constexpr char16_t kPositionFile[] =
    u"config\\Dynamic\\FamilyInfo\\PositionInfo.data";

// Seconds since 1601 of some moment in 2024; the clock stands still here
// for the whole test.
constexpr uint64_t kNow = 13350000000ull;

// Stops the clock at seconds since 1601.
void FreezeClockAt(uint64_t seconds) {
  // The seam takes Unix time while stamps count from 1601, so the gap between the two epochs comes
  // off here: kNow becomes 13350000000 - 11644473600 = 1705526400, a moment in January 2024.
  constexpr uint64_t kUnixEpochSince1601 = 11644473600ull;
  platform::seam::FreezeClock(seconds - kUnixEpochSince1601);
}

// The host's configuration object: hours per key, and every call it got.
class FakeConfig : public ConfigSource {
 public:
  struct Call {
    std::u16string section;
    std::u16string key;
    int32_t defaultValue;
  };

  // The tests give these five slots no behaviour, and a call to one leaves no trace in `calls`.
  void LS_CALL Unused0() override {}
  void LS_CALL Unused1() override {}
  void LS_CALL Unused2() override {}
  void LS_CALL Unused3() override {}
  void LS_CALL Unused4() override {}
  int32_t LS_CALL GetConfigInt(const char16_t* section, const char16_t* key,
                               int32_t* value, int32_t defaultValue) override {
    // Logged before the lookup, so a key without a value still shows up in `calls`. The lookup
    // itself goes by key and ignores the section, which means a wrong section is noticed only by a
    // test that inspects `calls`.
    calls.push_back({section, key, defaultValue});
    auto it = hours.find(key);
    if (it == hours.end()) return 0;  // leaves the value untouched
    *value = it->second;
    return 1;
  }

  std::map<std::u16string, int32_t> hours;
  std::vector<Call> calls;
};

// Byte i is seed + 7 * i modulo 256, so Pattern(4, 0) is 0, 7, 14, 21. Because 7 is odd, no value
// repeats within 256 bytes and a shifted or misplaced copy compares unequal. A longer pattern with
// the same seed starts with the shorter one.
Bytes Pattern(size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

// Builds the expected file image independently of the writer: the stamp with its lowest byte
// first, then the data. Record(1, {5}) is 01, seven zero bytes and 05.
Bytes Record(uint64_t stamp, const Bytes& data) {
  Bytes bytes;
  for (int i = 0; i < 8; ++i)
    bytes.push_back(static_cast<uint8_t>(stamp >> (8 * i)));
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

// The id goes in as plain decimal without padding, so 7 gives config\Dynamic\FamilyInfo\7.data.
// The result is relative and needs PathOf, or a folder in front, before the file can be opened.
std::u16string FamilyFile(int id) {
  return std::u16string(kFamilyFolder) + u"\\" +
         test::ToU16(std::to_string(id)) + u".data";
}

// Gives each test a fresh reader and writer, a stopped clock and a configuration of 24 hours for
// both keys. The configuration is deliberately not installed in the reader; tests do that
// themselves.
class FamilyInfoTest : public ExeFolderTest {
 protected:
  void SetUp() override {
    ExeFolderTest::SetUp();
    FreezeClockAt(kNow);
    reader_ =
        static_cast<IFamilyInfoReader*>(CreateObject(kFamilyInfoReaderId));
    writer_ =
        static_cast<IFamilyInfoWriter*>(CreateObject(kFamilyInfoWriterId));
    ASSERT_NE(nullptr, reader_);
    ASSERT_NE(nullptr, writer_);
    config_.hours[u"OrgUpdate"] = 24;
    config_.hours[u"JobUpdate"] = 24;
  }
  void TearDown() override {
    // Null when SetUp stopped early or when a test has already released the object and cleared the
    // pointer.
    if (reader_ != nullptr) reader_->Release();
    if (writer_ != nullptr) writer_->Release();
    ExeFolderTest::TearDown();
  }

  // Lays a record down byte by byte, as an earlier writer left it.
  void PutFile(const std::u16string& relative, const Bytes& bytes) {
    // A failed ASSERT returns from this helper alone: the test is marked as failed but its body
    // runs on.
    MakeFolders(kFamilyFolder);
    ASSERT_TRUE(WriteFileBytes(PathOf(relative), bytes));
  }

  IFamilyInfoReader* reader_ = nullptr;
  IFamilyInfoWriter* writer_ = nullptr;
  // A plain member of the fixture, so it outlives the reader, which TearDown releases before the
  // fixture is destroyed.
  FakeConfig config_;
};

TEST_F(FamilyInfoTest, WriterStoresStampThenDataAndReaderServesIt) {
  const Bytes data = Pattern(100, 3);
  ASSERT_EQ(1, writer_->WriteFamilyInfo(7, data.data(), 100));
  EXPECT_EQ(Record(kNow, data), ReadFileBytes(PathOf(FamilyFile(7))));

  ASSERT_EQ(1, reader_->SetConfigSource(&config_));
  // Filled with a foreign value so that bytes the reader failed to copy would show in the
  // comparison.
  Bytes got(100, 0xEE);
  ASSERT_EQ(1, reader_->ReadFamilyInfo(7, got.data(), 100));
  EXPECT_EQ(data, got);

  // A shorter record replaces the whole file.
  const Bytes shorter = Pattern(50, 9);
  ASSERT_EQ(1, writer_->WriteFamilyInfo(7, shorter.data(), 50));
  // 8 stamp bytes plus 50 data bytes; a leftover tail of the first record would make it 108. The
  // read that follows still asks for 100 bytes and is refused, because 58 is not 100 + 8.
  EXPECT_EQ(58u, ReadFileBytes(PathOf(FamilyFile(7))).size());
  EXPECT_EQ(0, reader_->ReadFamilyInfo(7, got.data(), 100));
}

TEST_F(FamilyInfoTest, PositionFileRoundTrip) {
  const Bytes data = Pattern(33, 1);
  ASSERT_EQ(1, writer_->WritePositionInfo(data.data(), 33));
  EXPECT_EQ(Record(kNow, data), ReadFileBytes(PathOf(kPositionFile)));
  reader_->SetConfigSource(&config_);
  Bytes got(33);
  ASSERT_EQ(1, reader_->ReadPositionInfo(got.data(), 33));
  EXPECT_EQ(data, got);
}

TEST_F(FamilyInfoTest, FirstWriteMakesTheFoldersOnTheWay) {
  // Establishes that no part of the tree exists yet, so the folders found afterwards can only come
  // from the write.
  ASSERT_FALSE(test::FileExists(PathOf(u"config")));
  const Bytes data = Pattern(4, 0);
  ASSERT_EQ(1, writer_->WritePositionInfo(data.data(), 4));
  EXPECT_TRUE(test::FileExists(PathOf(u"config\\Dynamic")));
  EXPECT_TRUE(test::FileExists(PathOf(kFamilyFolder)));
}

// The position file's path spells the folder "familyinfo"; it must land in
// the one family folder whichever file comes first, also where names are
// case-sensitive.
TEST_F(FamilyInfoTest, BothSpellingsReachOneFolder) {
  const Bytes data = Pattern(8, 5);
  ASSERT_EQ(1, writer_->WritePositionInfo(data.data(), 8));
  ASSERT_EQ(1, writer_->WriteFamilyInfo(1, data.data(), 8));

  std::vector<std::string> names;
  // Lists the names as they are stored instead of probing for them: on a file system that ignores
  // case, a probe would succeed with either spelling.
  for (const auto& entry : std::filesystem::directory_iterator(
           test::ToFsPath(PathOf(u"config\\Dynamic")))) {
    names.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(1u, names.size());
  // The position file was written first, yet the folder carries the spelling of the family files.
  EXPECT_EQ("FamilyInfo", names[0]);
  const auto folder = test::ToFsPath(PathOf(kFamilyFolder));
  EXPECT_TRUE(std::filesystem::exists(folder / "PositionInfo.data"));
  EXPECT_TRUE(std::filesystem::exists(folder / "1.data"));

  reader_->SetConfigSource(&config_);
  Bytes got(8);
  EXPECT_EQ(1, reader_->ReadPositionInfo(got.data(), 8));
  EXPECT_EQ(1, reader_->ReadFamilyInfo(1, got.data(), 8));
}

TEST_F(FamilyInfoTest, AFolderMadeInOtherCaseIsUsed) {
  MakeFolders(u"Config\\DYNAMIC\\familyINFO");
  const Bytes data = Pattern(8, 5);
  ASSERT_EQ(1, writer_->WriteFamilyInfo(2, data.data(), 8));
  ASSERT_EQ(1, writer_->WritePositionInfo(data.data(), 8));
  // Config, DYNAMIC and familyINFO make three. A second tree in the usual spelling, even a partial
  // one, would raise the count on a case-sensitive file system.
  int folders = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           test::ToFsPath(Folder()))) {
    if (entry.is_directory()) ++folders;
  }
  EXPECT_EQ(3, folders);
  const auto folder = test::ToFsPath(PathOf(u"Config\\DYNAMIC\\familyINFO"));
  EXPECT_TRUE(std::filesystem::exists(folder / "2.data"));
  EXPECT_TRUE(std::filesystem::exists(folder / "PositionInfo.data"));
}

TEST_F(FamilyInfoTest, FamilyIdNamesTheFile) {
  const Bytes zero = Pattern(10, 0);
  const Bytes other = Pattern(10, 50);
  PutFile(FamilyFile(0), Record(kNow, zero));
  PutFile(FamilyFile(123), Record(kNow, other));
  reader_->SetConfigSource(&config_);
  Bytes got(10);
  ASSERT_EQ(1, reader_->ReadFamilyInfo(0, got.data(), 10));
  EXPECT_EQ(zero, got);
  ASSERT_EQ(1, reader_->ReadFamilyInfo(123, got.data(), 10));
  EXPECT_EQ(other, got);
  // 12 is a prefix of 123, so this would succeed if names were matched loosely.
  EXPECT_EQ(0, reader_->ReadFamilyInfo(12, got.data(), 10));

  ASSERT_EQ(1, writer_->WriteFamilyInfo(2147483647, zero.data(), 10));
  EXPECT_TRUE(test::FileExists(PathOf(FamilyFile(2147483647))));
}

TEST_F(FamilyInfoTest, BadArgumentsFailWithoutTouchingFiles) {
  reader_->SetConfigSource(&config_);
  // Both files are fresh and of the right size for a 10-byte read, which leaves the bad argument
  // as the one reason for each failure below.
  PutFile(FamilyFile(1), Record(kNow, Pattern(10, 1)));
  PutFile(kPositionFile, Record(kNow, Pattern(10, 1)));
  Bytes got(10, 0xAB);
  EXPECT_EQ(0, reader_->ReadFamilyInfo(-1, got.data(), 10));
  // The smallest 32-bit integer, spelled as a subtraction because the literal 2147483648 does not
  // fit in an int.
  EXPECT_EQ(0, reader_->ReadFamilyInfo(-2147483647 - 1, got.data(), 10));
  EXPECT_EQ(0, reader_->ReadFamilyInfo(1, nullptr, 10));
  EXPECT_EQ(0, reader_->ReadFamilyInfo(1, got.data(), 0));
  EXPECT_EQ(0, reader_->ReadPositionInfo(nullptr, 10));
  EXPECT_EQ(0, reader_->ReadPositionInfo(got.data(), 0));
  EXPECT_EQ(Bytes(10, 0xAB), got);
  // The arguments are rejected before the age limit is looked up, so a bad call costs no
  // configuration query.
  EXPECT_TRUE(config_.calls.empty());

  // The writer makes no folder for them either.
  std::filesystem::remove_all(test::ToFsPath(PathOf(u"config")));
  const Bytes data = Pattern(10, 2);
  EXPECT_EQ(0, writer_->WriteFamilyInfo(-1, data.data(), 10));
  EXPECT_EQ(0, writer_->WriteFamilyInfo(1, nullptr, 10));
  EXPECT_EQ(0, writer_->WriteFamilyInfo(1, data.data(), 0));
  EXPECT_EQ(0, writer_->WritePositionInfo(nullptr, 10));
  EXPECT_EQ(0, writer_->WritePositionInfo(data.data(), 0));
  EXPECT_FALSE(test::FileExists(PathOf(u"config")));
}

TEST_F(FamilyInfoTest, OnlyAFileOfSizePlusEightIsRead) {
  reader_->SetConfigSource(&config_);
  const Bytes data = Pattern(20, 4);
  struct Case {
    size_t fileSize;
    int32_t expected;
  };
  // For a request of 20 the accepted length is 28. One byte less, one byte more, a bare stamp and
  // an empty file are all refused, and the buffer must then keep its 0xCD filling.
  for (const Case& c :
       {Case{27, 0}, Case{29, 0}, Case{8, 0}, Case{0, 0}, Case{28, 1}}) {
    SCOPED_TRACE(c.fileSize);
    // The first 20 bytes of Pattern(30, 4) equal Pattern(20, 4), so cutting this record to 28
    // bytes yields the valid file, while 29 adds one byte of excess.
    Bytes bytes = Record(kNow, Pattern(30, 4));
    bytes.resize(c.fileSize);
    PutFile(FamilyFile(5), bytes);
    PutFile(kPositionFile, bytes);
    Bytes got(20, 0xCD);
    EXPECT_EQ(c.expected, reader_->ReadFamilyInfo(5, got.data(), 20));
    EXPECT_EQ(c.expected, reader_->ReadPositionInfo(got.data(), 20));
    EXPECT_EQ(c.expected ? data : Bytes(20, 0xCD), got);
  }
  Bytes got(20, 0xCD);
  EXPECT_EQ(0, reader_->ReadFamilyInfo(6, got.data(), 20));
  EXPECT_EQ(Bytes(20, 0xCD), got);
}

// A size near 4 GiB plus the stamp must not wrap to the length of a small
// file and send a read far beyond it.
TEST_F(FamilyInfoTest, SizeNearFourGibDoesNotWrapTheLengthTest) {
  reader_->SetConfigSource(&config_);
  PutFile(FamilyFile(5), Record(kNow, Pattern(0, 0)));  // 8 bytes
  // In 32 bits 0xFFFFFFFF + 8 comes to 7, exactly the length of this file. A wrapped sum would
  // therefore pass the length test and ask for almost 4 GiB into a 16-byte buffer.
  PutFile(kPositionFile, Bytes(7, 0));
  uint8_t got[16] = {};
  EXPECT_EQ(0, reader_->ReadFamilyInfo(5, got, 0xFFFFFFF8u));
  EXPECT_EQ(0, reader_->ReadPositionInfo(got, 0xFFFFFFFFu));
}

TEST_F(FamilyInfoTest, NothingIsServedWithoutAConfigSource) {
  const Bytes data = Pattern(12, 8);
  PutFile(FamilyFile(3), Record(kNow, data));
  Bytes got(12, 0);
  EXPECT_EQ(0, reader_->ReadFamilyInfo(3, got.data(), 12));

  EXPECT_EQ(1, reader_->SetConfigSource(&config_));
  EXPECT_EQ(1, reader_->ReadFamilyInfo(3, got.data(), 12));
  EXPECT_EQ(data, got);

  reader_->ClearConfigSource();
  // The buffer still holds the data of the successful read, so it is cleared to let the last check
  // show that neither refused read wrote to it.
  got.assign(12, 0);
  EXPECT_EQ(0, reader_->ReadFamilyInfo(3, got.data(), 12));

  // Installed again first, so that the refused read below proves that passing null drops the
  // current source as well as returning 0.
  reader_->SetConfigSource(&config_);
  EXPECT_EQ(0, reader_->SetConfigSource(nullptr));
  EXPECT_EQ(0, reader_->ReadFamilyInfo(3, got.data(), 12));
  EXPECT_EQ(Bytes(12, 0), got);
}

// A record is served when now minus stamp, taken as an unsigned 64-bit number, is at most hours *
// 3600. The product is formed in signed 32 bits and then widened, which is where the odd rows come
// from. The limit itself is included: 24 hours allow 86400 seconds but not 86401.
TEST_F(FamilyInfoTest, AgeRule) {
  struct Case {
    int32_t hours;
    int64_t age;  // seconds; negative: stamped in the future
    int32_t served;
  };
  // A stamp one second ahead gives an age of 2^64 - 1, far above any ordinary allowance, so future
  // stamps are refused. With 596524 hours the product 2147486400 exceeds 2147483647, turns
  // negative and widens to an allowance near 2^64.
  const Case cases[] = {
      {24, 86400, 1},
      {24, 86401, 0},
      {24, 0, 1},
      {0, 0, 1},
      {0, 1, 0},
      {0, -1, 0},
      {24, -1, 0},
      {1, -3600, 0},
      // Negative hours widen to a huge unsigned allowance.
      {-1, 1000000000, 1},
      // The allowance is 2^64 - 3600: a stamp more than an hour ahead
      // wraps to an age within it.
      {-1, -3601, 1},
      {-1, -3600, 1},
      {-1, -3599, 0},
      // The largest product that stays positive in 32 bits...
      {596523, 2147482800, 1},
      {596523, 2147482801, 0},
      // ...and the first that wraps negative: every file is recent.
      {596524, 100000000000ll, 1},
      // The product wraps to 1904 seconds.
      {1193047, 1904, 1},
      {1193047, 1905, 0},
  };
  reader_->SetConfigSource(&config_);
  const Bytes data = Pattern(16, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "hours " << c.hours << " age " << c.age);
    config_.hours[u"OrgUpdate"] = c.hours;
    // Unsigned arithmetic handles both signs: age -1 gives the stamp kNow + 1. Age 100000000000 is
    // larger than kNow, so the stamp wraps below zero, and the reader's own subtraction wraps it
    // back to the same age.
    PutFile(FamilyFile(9), Record(kNow - static_cast<uint64_t>(c.age), data));
    Bytes got(16, 0);
    EXPECT_EQ(c.served, reader_->ReadFamilyInfo(9, got.data(), 16));
    EXPECT_EQ(c.served ? data : Bytes(16, 0), got);
  }
}

TEST_F(FamilyInfoTest, EachFileKindAsksItsOwnKey) {
  reader_->SetConfigSource(&config_);
  const Bytes data = Pattern(6, 6);
  PutFile(FamilyFile(4), Record(kNow - 7200, data));
  PutFile(kPositionFile, Record(kNow - 7200, data));
  Bytes got(6);

  // Both records are 7200 seconds old, so 2 hours just admits them and 1 hour does not. Giving the
  // keys opposite answers, then swapping them, would expose a reader that asked the wrong key.
  config_.hours[u"OrgUpdate"] = 2;
  config_.hours[u"JobUpdate"] = 1;
  EXPECT_EQ(1, reader_->ReadFamilyInfo(4, got.data(), 6));
  EXPECT_EQ(0, reader_->ReadPositionInfo(got.data(), 6));
  // One query per read, in the order of the reads. The default of 24 is checked here because the
  // fake records it without applying it.
  ASSERT_EQ(2u, config_.calls.size());
  EXPECT_EQ(u"AssnInfo", config_.calls[0].section);
  EXPECT_EQ(u"OrgUpdate", config_.calls[0].key);
  EXPECT_EQ(24, config_.calls[0].defaultValue);
  EXPECT_EQ(u"AssnInfo", config_.calls[1].section);
  EXPECT_EQ(u"JobUpdate", config_.calls[1].key);
  EXPECT_EQ(24, config_.calls[1].defaultValue);

  config_.hours[u"OrgUpdate"] = 1;
  config_.hours[u"JobUpdate"] = 2;
  EXPECT_EQ(0, reader_->ReadFamilyInfo(4, got.data(), 6));
  EXPECT_EQ(1, reader_->ReadPositionInfo(got.data(), 6));
}

// A source that leaves the value alone means 0 hours: only a file stamped
// in the current second is served.
TEST_F(FamilyInfoTest, UnsetValueMeansZeroHours) {
  // With no keys the fake returns 0 and writes nothing. The reader does not fall back to the 24 it
  // passed as the default: a record one second old would be well within a day, yet it is refused
  // below.
  config_.hours.clear();
  reader_->SetConfigSource(&config_);
  const Bytes data = Pattern(6, 6);
  Bytes got(6);
  PutFile(FamilyFile(4), Record(kNow, data));
  EXPECT_EQ(1, reader_->ReadFamilyInfo(4, got.data(), 6));
  PutFile(FamilyFile(4), Record(kNow - 1, data));
  EXPECT_EQ(0, reader_->ReadFamilyInfo(4, got.data(), 6));
}

TEST_F(FamilyInfoTest, FreshRecordIsServedInTheSameSecondWithZeroHours) {
  config_.hours[u"OrgUpdate"] = 0;
  reader_->SetConfigSource(&config_);
  const Bytes data = Pattern(6, 6);
  ASSERT_EQ(1, writer_->WriteFamilyInfo(8, data.data(), 6));
  Bytes got(6);
  EXPECT_EQ(1, reader_->ReadFamilyInfo(8, got.data(), 6));
  // One second is already more than an allowance of zero, so the record that was just served goes
  // stale.
  FreezeClockAt(kNow + 1);
  EXPECT_EQ(0, reader_->ReadFamilyInfo(8, got.data(), 6));
}

TEST_F(FamilyInfoTest, ClockThatCannotBeReadStampsZero) {
  // A failing clock does not fail the write; the record simply gets stamp 0. While the clock stays
  // broken the reader computes 0 - 0, an age that passes even with zero hours.
  test::FailCalls(platform::seam::InGroup(platform::seam::Group::kClock),
                  platform::ErrorIo());
  const Bytes data = Pattern(6, 6);
  ASSERT_EQ(1, writer_->WriteFamilyInfo(8, data.data(), 6));
  EXPECT_EQ(Record(0, data), ReadFileBytes(PathOf(FamilyFile(8))));
  // The reader's now is 0 as well.
  config_.hours[u"OrgUpdate"] = 0;
  reader_->SetConfigSource(&config_);
  Bytes got(6);
  EXPECT_EQ(1, reader_->ReadFamilyInfo(8, got.data(), 6));
}

// The client may live under a folder whose name has no ANSI form.
TEST_F(FamilyInfoTest, WorksUnderAFolderNamedOutsideTheAnsiCodePage) {
  const std::u16string folder = Folder() + u"\\家族信息Ωж";
  MakeFolders(u"家族信息Ωж");
  // Reader and writer were created in SetUp under the former path, so this passes only if they
  // look up the executable folder when they are called. The expected file is accordingly addressed
  // from the new folder.
  platform::SetExecutablePathForTesting((folder + u"\\host.exe").c_str());
  const Bytes data = Pattern(9, 9);
  ASSERT_EQ(1, writer_->WriteFamilyInfo(11, data.data(), 9));
  ASSERT_EQ(1, writer_->WritePositionInfo(data.data(), 9));
  EXPECT_EQ(Record(kNow, data), ReadFileBytes(folder + u"\\" + FamilyFile(11)));
  reader_->SetConfigSource(&config_);
  Bytes got(9);
  EXPECT_EQ(1, reader_->ReadFamilyInfo(11, got.data(), 9));
  EXPECT_EQ(data, got);
  EXPECT_EQ(1, reader_->ReadPositionInfo(got.data(), 9));
}

TEST_F(FamilyInfoTest, OverLongPathsFailAndMakeNothing) {
  // The executable's path still fits; its data paths do not.
  const std::u16string deep =
      Folder() + u"\\" + std::u16string(250 - Folder().size() - 1, u'd');
  // The folder is padded to 250 characters, so the executable path has 250 + 9 = 259 and stays
  // within the classic 260 with its terminator. The family file adds 33 and reaches 283. Folder()
  // must be shorter than 250 characters, or the count of padding characters wraps.
  platform::SetExecutablePathForTesting((deep + u"\\host.exe").c_str());
  reader_->SetConfigSource(&config_);
  const Bytes data = Pattern(4, 4);
  Bytes got(4);
  EXPECT_EQ(0, writer_->WriteFamilyInfo(1, data.data(), 4));
  EXPECT_EQ(0, writer_->WritePositionInfo(data.data(), 4));
  EXPECT_EQ(0, reader_->ReadFamilyInfo(1, got.data(), 4));
  EXPECT_EQ(0, reader_->ReadPositionInfo(got.data(), 4));
  // The padded folder was never created by the test, so finding it would mean that the writer had
  // made folders before noticing the length.
  EXPECT_FALSE(std::filesystem::exists(test::ToFsPath(deep)));
}

TEST_F(FamilyInfoTest, FileInPlaceOfTheFolderFails) {
  MakeFolders(u"config\\Dynamic");
  // A plain file occupies the folder's name. The writer must neither replace it nor alter its
  // three bytes.
  ASSERT_TRUE(WriteFileBytes(PathOf(kFamilyFolder), {1, 2, 3}));
  const Bytes data = Pattern(4, 4);
  EXPECT_EQ(0, writer_->WriteFamilyInfo(1, data.data(), 4));
  EXPECT_EQ(0, writer_->WritePositionInfo(data.data(), 4));
  EXPECT_EQ((Bytes{1, 2, 3}), ReadFileBytes(PathOf(kFamilyFolder)));
}

// Stream writes of the record that come back one byte short, a flush or a
// close that fails.
enum WriteFault { kShortStamp, kShortData, kFlush, kClose, kMove };
// Arms one fault, which stays in force until the seam is restored. Callers therefore restore and
// arm again around each write they want to break.
void ArmWriteFault(WriteFault fault) {
  namespace seam = platform::seam;
  switch (fault) {
    case kShortStamp:
    case kShortData: {
      seam::Fault shortWrite;
      shortWrite.calls = seam::OfClass(seam::kWritesData, seam::Group::kFiles);
      shortWrite.action = seam::Action::kShorten;
      // The record goes out as two writes, first the stamp and then the data, so the ordinal of
      // the matching call selects which of them loses its last byte.
      shortWrite.first = fault == kShortStamp ? 1 : 2;
      shortWrite.dropBytes = 1;
      seam::Arm(shortWrite);
      break;
    }
#ifdef _WIN32
    case kFlush:
      test::FailCalls(seam::Named("FlushFileBuffers"), platform::ErrorIo());
      break;
#else
    case kFlush:
      test::FailCalls(seam::Named("fsync"), platform::ErrorIo());
      break;
#endif
    case kClose:
      test::FailCloses();
      break;
    case kMove:
      test::FailMoves();
      break;
  }
}

// Any step that fails before the new record is in place fails the write and
// leaves the earlier record whole.
TEST_F(FamilyInfoTest, RecordNotWrittenInFullIsAFailure) {
  const Bytes data = Pattern(30, 1);
  // Differs from the new record in stamp, length and content, so a partial replacement of any kind
  // would be visible.
  const Bytes earlier = Record(kNow - 5, Pattern(12, 7));
  for (WriteFault fault : {kShortStamp, kShortData, kFlush, kClose, kMove}) {
    SCOPED_TRACE(static_cast<int>(fault));
    PutFile(FamilyFile(3), earlier);
    PutFile(kPositionFile, earlier);
    platform::seam::Restore();
    FreezeClockAt(kNow);
    ArmWriteFault(fault);
    EXPECT_EQ(0, writer_->WriteFamilyInfo(3, data.data(), 30));
    // The short-write faults pick their target by ordinal, so the position write needs a newly
    // armed fault to start from its own first call. The clock is frozen anew after the restore to
    // keep the stamp under control.
    platform::seam::Restore();
    FreezeClockAt(kNow);
    ArmWriteFault(fault);
    EXPECT_EQ(0, writer_->WritePositionInfo(data.data(), 30));
    platform::seam::Restore();
    EXPECT_EQ(earlier, ReadFileBytes(PathOf(FamilyFile(3))));
    EXPECT_EQ(earlier, ReadFileBytes(PathOf(kPositionFile)));
  }
  platform::seam::Restore();
  FreezeClockAt(kNow);
  // Succeeds after five rounds of failures, which shows that nothing they left behind blocks a
  // later write.
  EXPECT_EQ(1, writer_->WriteFamilyInfo(3, data.data(), 30));
}

TEST_F(FamilyInfoTest, ShortReadIsAFailure) {
  reader_->SetConfigSource(&config_);
  PutFile(FamilyFile(3), Record(kNow, Pattern(30, 1)));
  // The stamp comes whole; the data one byte short.
  platform::seam::Fault shortRead;
  shortRead.calls = platform::seam::Named("fread");
  shortRead.action = platform::seam::Action::kShorten;
  // The first fread takes the stamp and the second the data. The fault then covers every later
  // call, so a retry for the missing byte cannot complete the read either. Only the result is
  // checked; the buffer's content after such a failure is left open.
  shortRead.first = 2;
  shortRead.count = platform::seam::kEveryLaterCall;
  shortRead.dropBytes = 1;
  platform::seam::Arm(shortRead);
  Bytes got(30);
  EXPECT_EQ(0, reader_->ReadFamilyInfo(3, got.data(), 30));
}

// The lock covers [end of file, + size) from before the first byte until the
// record has reached the file.
// The new record is written beside the old one and flushed before it moves
// over it, so a power cut leaves one whole record or the other.
TEST_F(FamilyInfoTest, RecordIsFlushedBeforeItReplacesTheOld) {
  namespace seam = platform::seam;
  PutFile(FamilyFile(3), Record(kNow - 5, Pattern(12, 7)));
  // Started after the earlier record is laid down, so that the writes of the setup do not appear
  // among the steps.
  seam::RecordCalls();
  const Bytes data = Pattern(40, 1);
  ASSERT_EQ(1, writer_->WriteFamilyInfo(3, data.data(), 40));
  std::vector<std::string> steps;
  // Reduces the recorded calls to writes with their size, flushes and moves. Opens, closes and
  // other calls are dropped, which leaves just the order that matters for durability.
  for (const seam::CallEvent& call : seam::RecordedCalls()) {
    const std::string name = call.name;
    if ((call.classes & seam::kWritesData) != 0) {
      steps.push_back("write " + std::to_string(call.size));
    } else if (name == "fsync" || name == "FlushFileBuffers") {
      steps.push_back("flush");
    } else if ((call.classes & seam::kMovesFile) != 0) {
      steps.push_back("move");
    }
  }
  // POSIX flushes the folder after the move as well.
  ASSERT_GE(steps.size(), 4u);
  EXPECT_EQ((std::vector<std::string>{"write 8", "write 40", "flush", "move"}),
            std::vector<std::string>(steps.begin(), steps.begin() + 4));
  seam::Restore();
  EXPECT_EQ(Record(kNow, data), ReadFileBytes(PathOf(FamilyFile(3))));
}

TEST_F(FamilyInfoTest, FileHeldByAnotherProcess) {
  const Bytes old = Record(kNow, Pattern(10, 1));
  PutFile(FamilyFile(3), old);
  reader_->SetConfigSource(&config_);
  {
    // The hold lasts until the end of this block, so the file can be read back afterwards. Record
    // and request are otherwise valid, which leaves the hold as the reason for both refusals.
    test::OtherProcessHold hold(PathOf(FamilyFile(3)));
    ASSERT_TRUE(hold.ok());
    Bytes got(10, 0);
    EXPECT_EQ(0, reader_->ReadFamilyInfo(3, got.data(), 10));
    EXPECT_EQ(Bytes(10, 0), got);
    const Bytes data = Pattern(10, 7);
    EXPECT_EQ(0, writer_->WriteFamilyInfo(3, data.data(), 10));
  }
  // The refused write did not empty the file.
  EXPECT_EQ(old, ReadFileBytes(PathOf(FamilyFile(3))));
}

TEST_F(FamilyInfoTest, ReleaseLeavesTheConfigSourceAlone) {
  reader_->SetConfigSource(&config_);
  reader_->Release();
  // Cleared so that TearDown does not release the reader a second time.
  reader_ = nullptr;
  EXPECT_TRUE(config_.calls.empty());
}

}  // namespace
}  // namespace lobbystore
