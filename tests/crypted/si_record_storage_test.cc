#include "crypted/si_record_storage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "crypted/crypted_fixture.h"
#include "crypted/key_texts.h"
#include "hostkit.h"
#include "lobbystore/interfaces.h"
#include "platform/platform.h"
#include "platform/testing/test_seam.h"
#include "support/fault_injection.h"
#include "support/other_process.h"
#include "support/test_env.h"

namespace lobbystore {
namespace {

using test::Bytes;
using test::FileExists;
using test::Get32;
using test::Put32;
using test::ReadFileBytes;
using test::WriteFileBytes;

// The header stores count + kOffset, so subtracting it gives the count back; a header equal to
// kOffset means zero records.
constexpr uint32_t kOffset = SiRecordStorage::kCountOffset;
// Size of one entry in bytes. A record takes 12 + 2728 * count, so 2740 bytes for one entry and
// 5468 for two.
constexpr size_t kEntry = 2728;

// One record as the plain data holds it.
Bytes Record(uint32_t type, uint32_t count, uint8_t seed) {
  // The head is three little-endian 32-bit values at offsets 0, 4 and 8: the size of the record
  // including the head, the type and the entry count. Tests below damage single bytes by these
  // offsets.
  Bytes bytes;
  Put32(&bytes, static_cast<uint32_t>(12 + kEntry * count));
  Put32(&bytes, type);
  Put32(&bytes, count);
  const Bytes entries = test::Pattern(kEntry * count, seed);
  bytes.insert(bytes.end(), entries.begin(), entries.end());
  return bytes;
}

// Records follow each other without padding, so the joined bytes are exactly what the decrypted
// queue should hold.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Outputs of one ReadRecord call. The -9 values are ones the tests do not expect from the library,
// so finding them afterwards shows that nothing was written.
struct Read {
  int32_t result = -9;
  uint32_t type = 0;
  uint32_t count = 0;
  uint8_t* entries = nullptr;
  int32_t remaining = -9;
};

// Each test has one storage object over one queue file. The path ending in .new is watched because
// an append that fails must not leave it behind.
class SiRecordStorageTest : public test::CryptedTest {
 protected:
  void SetUp() override {
    CryptedTest::SetUp();
    MakeFolders(u"config\\Dynamic");
    path_ = PathOf(u"config\\Dynamic\\SIStorg.dat");
    newPath_ = PathOf(u"config\\Dynamic\\SIStorg.new");
    object_ = static_cast<ISiRecordStorage*>(CreateObject(kSiRecordStorageId));
  }
  void TearDown() override {
    object_->Release();
    CryptedTest::TearDown();
  }

  Bytes Key() { return test::KeyOf(crypted::kSiRecordKeyText); }

  // A queue file: the plain header, then the cipher's output for plain.
  Bytes QueueFile(uint32_t header, const Bytes& plain) {
    Bytes file;
    Put32(&file, header);
    const Bytes sealed = Seal(plain, Key());
    file.insert(file.end(), sealed.begin(), sealed.end());
    return file;
  }

  // The record count and plain data of the file on disk.
  bool Decode(int32_t* count, Bytes* plain) {
    const Bytes file = ReadFileBytes(path_);
    // Without a full header there is no count to take out, and the iterator range below would be
    // invalid.
    if (file.size() < 4) return false;
    *count = static_cast<int32_t>(Get32(file, 0) - kOffset);
    return Unseal(Bytes(file.begin() + 4, file.end()), Key(), plain);
  }

  // For counts above zero only: a negative count would turn into a huge size in the
  // multiplication. Tests of refused counts call the object directly.
  int32_t Append(uint32_t type, int32_t count, uint8_t seed) {
    const Bytes entries = test::Pattern(kEntry * count, seed);
    return object_->AppendRecord(type, count, entries.data());
  }

  // entries points into the object's own memory, so a result stays usable only while the set it
  // came from is loaded.
  Read Next() {
    Read r;
    r.result = object_->ReadRecord(&r.type, &r.count, &r.entries, &r.remaining);
    return r;
  }

  // The record handed out matches type, count and the pattern of seed.
  void ExpectRecord(const Read& r, uint32_t type, uint32_t count, uint8_t seed,
                    int32_t remaining) {
    EXPECT_EQ(1, r.result);
    EXPECT_EQ(type, r.type);
    EXPECT_EQ(count, r.count);
    EXPECT_EQ(remaining, r.remaining);
    ASSERT_NE(nullptr, r.entries);
    EXPECT_EQ(test::Pattern(kEntry * count, seed),
              Bytes(r.entries, r.entries + kEntry * count));
  }

  std::u16string path_;
  std::u16string newPath_;
  ISiRecordStorage* object_ = nullptr;
};

TEST_F(SiRecordStorageTest, FirstAppendMakesAFileOfOneRecord) {
  ASSERT_EQ(1, Append(0xA1B2C3D4u, 2, 5));
  const Bytes file = ReadFileBytes(path_);
  ASSERT_GE(file.size(), 4u);
  EXPECT_EQ(1 + kOffset, Get32(file, 0));
  // Header 4, head 12, two entries 5456 and the cipher's extra 28 bytes make 5500.
  EXPECT_EQ(4u + 12 + 2 * kEntry + 28, file.size());
  int32_t count = 0;
  Bytes plain;
  ASSERT_TRUE(Decode(&count, &plain));
  EXPECT_EQ(1, count);
  EXPECT_EQ(Record(0xA1B2C3D4u, 2, 5), plain);
  EXPECT_FALSE(FileExists(newPath_));
  // Nothing is held between appends.
  EXPECT_EQ(0, hostkit_cipher_live_objects());
  EXPECT_EQ(0, hostkit_alloc_live_blocks());
}

TEST_F(SiRecordStorageTest, AppendsAddRecordsOldestFirst) {
  ASSERT_EQ(1, Append(1, 1, 10));
  ASSERT_EQ(1, Append(2, 3, 20));
  int32_t count = 0;
  Bytes plain;
  ASSERT_TRUE(Decode(&count, &plain));
  EXPECT_EQ(2, count);
  // One Unseal yields both records, so an append does not add a second sealed piece but encrypts
  // the whole queue anew.
  EXPECT_EQ(Concat({Record(1, 1, 10), Record(2, 3, 20)}), plain);
}

TEST_F(SiRecordStorageTest, RefusedAppendsTouchNothing) {
  // Room for a single entry. The oversized counts must be refused before the entries are read, or
  // the copy would run past this buffer.
  const Bytes entries(kEntry, 1);
  struct Case {
    const char* name;
    int32_t count;
    const uint8_t* entries;
  } cases[] = {
      {"count 0", 0, entries.data()},
      {"negative count", -1, entries.data()},
      {"null entries", 1, nullptr},
      {"record size past 32 bits", SiRecordStorage::kMaxEntryCount + 1,
       entries.data()},
      {"largest count", INT32_MAX, entries.data()},
  };
  // The order matters: the first round needs an empty folder, and the append in the second creates
  // the queue that must stay untouched.
  for (bool withFile : {false, true}) {
    if (withFile) {
      ASSERT_EQ(1, Append(9, 1, 9));
    }
    const Bytes before = ReadFileBytes(path_);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (withFile ? ", file" : ", no file"));
      // Sets the request counter back, so the 0 expected below covers this call alone and proves
      // that the arguments are checked before memory is asked for.
      hostkit_alloc_reset();
      EXPECT_EQ(0, object_->AppendRecord(1, c.count, c.entries));
      EXPECT_EQ(0, hostkit_alloc_requests());
      EXPECT_EQ(before, ReadFileBytes(path_));
      EXPECT_EQ(withFile, FileExists(path_));
    }
  }
}

// A cipher that fails to encrypt writes nothing: a block it never filled
// must not take the queue's place.
TEST_F(SiRecordStorageTest, FailedEncryptionLeavesTheQueueAsItWas) {
  for (bool withFile : {false, true}) {
    SCOPED_TRACE(withFile ? "file" : "no file");
    if (withFile) {
      ASSERT_EQ(1, Append(9, 1, 9));
    }
    const Bytes before = ReadFileBytes(path_);
    hostkit_cipher_fail(1, 0);
    EXPECT_EQ(0, Append(1, 2, 3));
    hostkit_cipher_fail(0, 0);
    EXPECT_EQ(before, ReadFileBytes(path_));
    EXPECT_EQ(withFile, FileExists(path_));
    EXPECT_FALSE(FileExists(newPath_));
  }
  // Only the record appended in the second round comes out, so neither failed append got into the
  // queue.
  ExpectRecord(Next(), 9, 1, 9, 0);
}

TEST_F(SiRecordStorageTest, LargestCountThatFitsIsTried) {
  // Its block is refused, but it gets that far.
  hostkit_alloc_refuse_next(1);
  // One entry is enough although the count claims far more, as the refused block ends the call
  // before anything is copied.
  const Bytes entries(kEntry, 1);
  EXPECT_EQ(0, object_->AppendRecord(1, SiRecordStorage::kMaxEntryCount,
                                     entries.data()));
  // The sum is 4294965940, which is 1356 below 2^32. One more entry of 2728 bytes would pass the
  // limit, so this count is the largest whose record size fits into 32 bits.
  EXPECT_EQ(12u + 2728u * 1574401u, hostkit_alloc_last_size());
  EXPECT_EQ(1574401, SiRecordStorage::kMaxEntryCount);
}

TEST_F(SiRecordStorageTest, ThreeAppendsDrainWithRemainingTwoOneZero) {
  ASSERT_EQ(1, Append(11, 1, 1));
  ASSERT_EQ(1, Append(22, 2, 2));
  ASSERT_EQ(1, Append(33, 3, 3));

  const Read first = Next();
  ExpectRecord(first, 11, 1, 1, 2);
  // The first read has already taken all three records into memory and removed the file. The
  // remaining ones exist only in the object from now on.
  EXPECT_FALSE(FileExists(path_));
  ExpectRecord(Next(), 22, 2, 2, 1);
  const Read third = Next();
  ExpectRecord(third, 33, 3, 3, 0);
  // 8184 bytes of entries inside the object's memory, valid until the next
  // call.
  EXPECT_EQ(first.entries + kEntry + 12 + 2 * kEntry + 12, third.entries);
  EXPECT_EQ(0, hostkit_cipher_live_objects());

  // The last record left the set loaded so that its entries stayed valid. This call finds nothing
  // more, frees the set and returns 0 without touching the outputs.
  const Read fourth = Next();
  EXPECT_EQ(0, fourth.result);
  EXPECT_EQ(-9, fourth.remaining);  // no output written
  EXPECT_EQ(0, hostkit_alloc_live_blocks());

  // An emptied object is ready for use again without being recreated.
  ASSERT_EQ(1, Append(44, 1, 4));
  ExpectRecord(Next(), 44, 1, 4, 0);
}

TEST_F(SiRecordStorageTest, AppendsDuringADrainGoToANewFile) {
  ASSERT_EQ(1, Append(1, 1, 1));
  ASSERT_EQ(1, Append(2, 1, 2));
  const Read first = Next();
  ExpectRecord(first, 1, 1, 1, 1);
  // Record 2 is still in memory while the file is gone, so this append starts a new queue instead
  // of adding to the loaded set.
  ASSERT_EQ(1, Append(3, 2, 3));
  ASSERT_EQ(1, Append(4, 1, 4));
  int32_t count = 0;
  Bytes plain;
  ASSERT_TRUE(Decode(&count, &plain));
  EXPECT_EQ(2, count);
  EXPECT_EQ(Concat({Record(3, 2, 3), Record(4, 1, 4)}), plain);

  // The loaded set is handed out unchanged, the entries where they were.
  ExpectRecord(first, 1, 1, 1, 1);
  // The remaining count covers the loaded set only: it says 0 although two more records wait on
  // disk. A caller that wants everything has to read until the result is 0.
  ExpectRecord(Next(), 2, 1, 2, 0);
  ExpectRecord(Next(), 3, 2, 3, 1);
  EXPECT_FALSE(FileExists(path_));
  ExpectRecord(Next(), 4, 1, 4, 0);
  EXPECT_EQ(0, Next().result);
}

TEST_F(SiRecordStorageTest, UnreadableFilesFailAppendsUntilAReadDeletesThem) {
  const Bytes one = Record(5, 1, 5);
  Bytes flipped = QueueFile(1 + kOffset, one);
  // Index 116 lies behind the 4-byte header, so the count stays valid and only the sealed part is
  // damaged.
  flipped[4 + 12 + 100] ^= 0x01;
  Bytes foreignKey;
  Put32(&foreignKey, 1 + kOffset);
  const Bytes otherKeySealed = Seal(one, test::KeyOf(u"SomeOtherKeyText"));
  foreignKey.insert(foreignKey.end(), otherKeySealed.begin(),
                    otherKeySealed.end());
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"flipped byte", flipped},
      {"other key", foreignKey},
      {"count 0", QueueFile(kOffset, one)},
      {"negative count", QueueFile(kOffset - 1, one)},
      {"header only", Bytes{0x4A, 0x53, 0, 0}},
      {"short header", Bytes{0x4A, 0x53, 0}},
      {"empty file", Bytes{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteFileBytes(path_, c.file));
    // An append must not replace a file it cannot decrypt, so it fails and leaves the bytes alone.
    EXPECT_EQ(0, Append(1, 1, 1));
    EXPECT_EQ(c.file, ReadFileBytes(path_));
    EXPECT_FALSE(FileExists(newPath_));

    // Reading is what clears the way: the unreadable file is deleted, no output is written, and
    // the append below can start a new queue.
    const Read r = Next();
    EXPECT_EQ(0, r.result);
    EXPECT_EQ(-9, r.remaining);
    EXPECT_FALSE(FileExists(path_));

    ASSERT_EQ(1, Append(7, 1, 7));
    int32_t count = 0;
    Bytes plain;
    ASSERT_TRUE(Decode(&count, &plain));
    EXPECT_EQ(1, count);
    EXPECT_EQ(Record(7, 1, 7), plain);
    // Takes the record out again, so the next case starts without a file or an unread record.
    ExpectRecord(Next(), 7, 1, 7, 0);
  }
}

TEST_F(SiRecordStorageTest, RecordRunningPastThePlainDataDropsTheSet) {
  Bytes sizeTooLarge = Record(2, 1, 2);
  // The size 2740 is 0x0AB4. With the low byte set to 0xFF it becomes 2815, 75 more than the
  // record has.
  sizeTooLarge[0] = 0xFF;  // states more bytes than there are
  Bytes countTooLarge = Record(2, 1, 2);
  // Two entries need 5468 bytes, while the stated size remains 2740.
  countTooLarge[8] = 2;  // counts two entries, holds one
  Bytes countWraps = Record(2, 1, 2);
  // 12 + 2728 x count wraps to 12 + 2728 in 32 bits.
  const uint32_t wrapping = 1u + static_cast<uint32_t>((1ull << 32) / 8);
  countWraps[8] = static_cast<uint8_t>(wrapping);
  countWraps[9] = static_cast<uint8_t>(wrapping >> 8);
  countWraps[10] = static_cast<uint8_t>(wrapping >> 16);
  countWraps[11] = static_cast<uint8_t>(wrapping >> 24);
  struct Case {
    const char* name;
    int32_t count;
    Bytes second;
  } cases[] = {
      {"stated size too large", 2, sizeTooLarge},
      {"entry count too large", 2, countTooLarge},
      {"entry count wraps", 2, countWraps},
      {"cut head", 2, Bytes{12, 0, 0, 0, 1, 0}},
      {"count beyond the records", 3, Record(2, 1, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first record is intact, so the damage is met only when the second is reached. Good
    // records ahead of a bad one are still delivered.
    const Bytes plain = Concat({Record(1, 1, 1), c.second});
    ASSERT_TRUE(WriteFileBytes(
        path_, QueueFile(static_cast<uint32_t>(c.count) + kOffset, plain)));
    ExpectRecord(Next(), 1, 1, 1, c.count - 1);
    Read r = Next();
    // In this case the second record is good as well; the header promises a third that the data
    // does not contain.
    if (c.count == 3) {
      ExpectRecord(r, 2, 1, 2, 1);
      r = Next();
    }
    EXPECT_EQ(0, r.result);
    // A set dropped in the middle reports -1, unlike an empty queue, which leaves the output
    // untouched at -9.
    EXPECT_EQ(-1, r.remaining);
    EXPECT_EQ(0, hostkit_alloc_live_blocks());
    // The set is gone and so is the file.
    EXPECT_EQ(0, Next().result);
  }
}

TEST_F(SiRecordStorageTest, FileWrittenUnderTheDefaultKeyReads) {
  if (std::u16string(crypted::kSiRecordKeyText) != u"Nb7Yc3Fk9Gs5Pd1U") {
    GTEST_SKIP() << "built with another key text";
  }
  // The first eight characters of the text as 16 bytes, spelled out so that the check does not
  // lean on KeyOf.
  const Bytes key = {'N', 0, 'b', 0, '7', 0, 'Y', 0,
                     'c', 0, '3', 0, 'F', 0, 'k', 0};
  Bytes file;
  Put32(&file, 1 + kOffset);
  const Bytes sealed = Seal(Record(77, 1, 77), key);
  file.insert(file.end(), sealed.begin(), sealed.end());
  ASSERT_TRUE(WriteFileBytes(path_, file));
  ExpectRecord(Next(), 77, 1, 77, 0);
}

TEST_F(SiRecordStorageTest, NullOutputsLoadNothing) {
  ASSERT_EQ(1, Append(1, 1, 1));
  const Bytes before = ReadFileBytes(path_);
  uint32_t type = 0, count = 0;
  uint8_t* entries = nullptr;
  int32_t remaining = 0;
  // Each null is refused before the file is loaded. Loading deletes the file, so a later refusal
  // would take the queue off the disk for a call that cannot deliver anything.
  EXPECT_EQ(0, object_->ReadRecord(nullptr, &count, &entries, &remaining));
  EXPECT_EQ(0, object_->ReadRecord(&type, nullptr, &entries, &remaining));
  EXPECT_EQ(0, object_->ReadRecord(&type, &count, nullptr, &remaining));
  EXPECT_EQ(0, object_->ReadRecord(&type, &count, &entries, nullptr));
  EXPECT_EQ(before, ReadFileBytes(path_));
  ExpectRecord(Next(), 1, 1, 1, 0);
}

// Makes opening any file for writing fail with access denied until the seam is restored; reading
// goes on working.
void RefuseWriteOpens() {
  test::FailCalls(platform::seam::OfClass(platform::seam::kOpensForWriting,
                                          platform::seam::Group::kFiles),
                  platform::ErrorAccessDenied());
}

TEST_F(SiRecordStorageTest, FailedAppendLeavesTheEarlierQueueIntact) {
  ASSERT_EQ(1, Append(1, 1, 1));
  ASSERT_EQ(1, Append(2, 2, 2));
  const Bytes before = ReadFileBytes(path_);
  struct Case {
    const char* name;
    // The counts follow the order of steps in an append. The header is the first write and the
    // data the second, so FailWrites(2) strikes with a partly written work file. refuse_after(2)
    // serves two blocks and refuses the next.
    void (*arrange)();
  } cases[] = {
      {"disk full on the data write", [] { test::FailWrites(2); }},
      {"short write", [] { test::ShortenWrites(4); }},
      {"move fails", [] { test::FailMoves(); }},
      {"cannot be written", RefuseWriteOpens},
      {"no cipher", [] { hostkit_loader_refuse(1); }},
      {"memory refused", [] { hostkit_alloc_refuse_after(2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    EXPECT_EQ(0, Append(3, 1, 3));
    // All kinds of fault are lifted whichever was set, so no case reaches into the next one or
    // into the checks.
    platform::seam::Restore();
    hostkit_loader_refuse(0);
    hostkit_alloc_reset();
    EXPECT_EQ(before, ReadFileBytes(path_));
    EXPECT_FALSE(FileExists(newPath_));
    EXPECT_EQ(0, hostkit_alloc_live_blocks());
    EXPECT_EQ(0, hostkit_cipher_live_objects());
  }
  ExpectRecord(Next(), 1, 1, 1, 1);
  ExpectRecord(Next(), 2, 2, 2, 0);
}

TEST_F(SiRecordStorageTest, FirstAppendThatCannotBeWrittenGivesZero) {
  RefuseWriteOpens();
  EXPECT_EQ(0, Append(1, 1, 1));
  platform::seam::Restore();
  EXPECT_FALSE(FileExists(path_));
  EXPECT_FALSE(FileExists(newPath_));

  // With the folder gone the append still just returns 0; no fault is set at this point.
  std::filesystem::remove_all(test::ToFsPath(PathOf(u"config")));
  EXPECT_EQ(0, Append(1, 1, 1));
}

// The counterpart to the unreadable files above: here the queue itself is good and the trouble is
// temporary. The read must fail without deleting, or the records would be lost.
TEST_F(SiRecordStorageTest, PassingShortageKeepsTheFileForTheNextRead) {
  ASSERT_EQ(1, Append(1, 1, 1));
  const Bytes before = ReadFileBytes(path_);
  struct Case {
    const char* name;
    void (*arrange)();
  } cases[] = {
      {"no cipher", [] { hostkit_loader_refuse(1); }},
      {"file block refused", [] { hostkit_alloc_refuse_next(1); }},
      {"plain block refused", [] { hostkit_alloc_refuse_after(1); }},
      // A failing cipher cannot be told from a bad file by its result, so
      // the queue is kept whenever the cipher fails a probe of its own.
      {"decryption fails", [] { hostkit_cipher_fail(0, 1); }},
      {"cipher fails both ways", [] { hostkit_cipher_fail(1, 1); }},
      {"short read", [] { test::HalveReads(1); }},
      {"failed read", [] { test::FailReads(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    const Read r = Next();
    // Everything is reset before the checks, and the next case starts from the same intact file.
    hostkit_loader_refuse(0);
    hostkit_alloc_reset();
    hostkit_cipher_fail(0, 0);
    platform::seam::Restore();
    EXPECT_EQ(0, r.result);
    EXPECT_EQ(before, ReadFileBytes(path_));
    EXPECT_EQ(0, hostkit_alloc_live_blocks());
  }
  // After all the failed reads the same object still delivers the record.
  ExpectRecord(Next(), 1, 1, 1, 0);
}

TEST_F(SiRecordStorageTest, FileHeldByAnotherProcessIsLeftAlone) {
  ASSERT_EQ(1, Append(1, 1, 1));
  const Bytes before = ReadFileBytes(path_);
  {
    test::OtherProcessHold hold(path_);
    ASSERT_TRUE(hold.ok());
    EXPECT_EQ(0, Append(2, 1, 2));
    EXPECT_EQ(0, Next().result);
  }
  EXPECT_EQ(before, ReadFileBytes(path_));
  ExpectRecord(Next(), 1, 1, 1, 0);
}

// A queue whose presence cannot be looked up may hold records: the append
// fails rather than start a new queue over them. The open of the queue is
// what looks it up; the open before it takes the queue's lock.
TEST_F(SiRecordStorageTest, QueueThatCannotBeLookedUpIsNotTakenForNone) {
  ASSERT_EQ(1, Append(1, 1, 1));
  const Bytes before = ReadFileBytes(path_);
#if defined(_WIN32)
  const char* open = "CreateFileW";
#else
  const char* open = "open";
#endif
  test::FailCalls(platform::seam::Named(open), platform::ErrorIo(), 2, 1);
  EXPECT_EQ(0, Append(2, 1, 2));
  platform::seam::Restore();
  EXPECT_EQ(before, ReadFileBytes(path_));
  ExpectRecord(Next(), 1, 1, 1, 0);

  // The same call reporting no queue starts a new one: the refusal above
  // came from the queue's own look-up, not from its lock.
  constexpr uint32_t kNotFound = 2;  // ENOENT and ERROR_FILE_NOT_FOUND
  ASSERT_TRUE(platform::IsNotFoundError(kNotFound));
  ASSERT_EQ(1, Append(1, 1, 1));
  test::FailCalls(platform::seam::Named(open), kNotFound, 2, 1);
  EXPECT_EQ(1, Append(2, 1, 2));
  platform::seam::Restore();
  ExpectRecord(Next(), 2, 1, 2, 0);
}

TEST_F(SiRecordStorageTest, ReleaseGivesBackALoadedSet) {
  ASSERT_EQ(1, Append(1, 1, 1));
  ASSERT_EQ(1, Append(2, 1, 2));
  // One of two records is read, so the object still owns the loaded set when the test ends.
  ExpectRecord(Next(), 1, 1, 1, 1);
  EXPECT_GT(hostkit_alloc_live_blocks(), 0);
  // TearDown releases the object; the test main checks that no block stays.
}

}  // namespace
}  // namespace lobbystore
