#include "crypted/as_file_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "crypted/crypted_fixture.h"
#include "crypted/key_texts.h"
#include "hostkit.h"
#include "lobbystore/interfaces.h"
#include "platform/platform.h"
#include "platform/testing/test_seam.h"
#include "support/fault_injection.h"
#include "support/test_env.h"

namespace lobbystore {
namespace {

using test::Bytes;
using test::FileExists;
using test::ReadFileBytes;
using test::WriteFileBytes;

// Files opened since CountOpens().
void CountOpens() { platform::seam::RecordCalls(); }
// Each CountOpens starts a fresh record, which is why a test can expect 1 after the first and 0
// after the second.
int Opens() {
  int opens = 0;
  for (const platform::seam::CallEvent& call :
       platform::seam::RecordedCalls()) {
    // classes is a set of bits, so one call may belong to several classes; the group test leaves
    // out opens of anything but files.
    if ((call.classes & platform::seam::kOpensFile) != 0 &&
        call.group == platform::seam::Group::kFiles) {
      ++opens;
    }
  }
  return opens;
}

// One reader serves the whole test. It starts without Initialize, so that each test decides when
// the cipher is obtained, or whether it is at all.
class AsFileReaderTest : public test::CryptedTest {
 protected:
  void SetUp() override {
    CryptedTest::SetUp();
    MakeFolders(u"config\\Original");
    chnPath_ = PathOf(u"config\\Original\\chn.as");
    engPath_ = PathOf(u"config\\Original\\eng.as");
    object_ = static_cast<IAsFileReader*>(CreateObject(kAsFileReaderId));
  }
  void TearDown() override {
    // The object goes first, while the fixture beneath it is still set up.
    object_->Release();
    CryptedTest::TearDown();
  }

  // 15 bytes of the text's UTF-16LE form and a zero: the key area.
  Bytes Key() { return test::KeyOf(crypted::kAsFileKeyText, 15); }

  void WriteSealed(const std::u16string& path, const Bytes& plain) {
    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on with
    // whatever file is there.
    ASSERT_TRUE(WriteFileBytes(path, Seal(plain, Key())));
  }

  // Copies the bytes, so the result stays usable after the reader frees its slot. Null becomes an
  // empty vector, which makes a failed call compare unequal to any non-empty pattern.
  static Bytes Of(const uint8_t* data, uint32_t length) {
    return data == nullptr ? Bytes() : Bytes(data, data + length);
  }
  Bytes Chn() {
    uint32_t length = 0;
    const uint8_t* data = object_->GetChnData(&length);
    return Of(data, length);
  }
  Bytes Eng() {
    uint32_t length = 0;
    const uint8_t* data = object_->GetEngData(&length);
    return Of(data, length);
  }

  std::u16string chnPath_;
  std::u16string engPath_;
  IAsFileReader* object_ = nullptr;
};

TEST_F(AsFileReaderTest, DecryptsOnceAndHandsOutTheSameMemory) {
  const Bytes chn = test::Pattern(777, 1);
  WriteSealed(chnPath_, chn);
  ASSERT_EQ(1, object_->Initialize());
  CountOpens();

  uint32_t length = 0;
  uint8_t* first = object_->GetChnData(&length);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(chn, Of(first, length));
  EXPECT_EQ(1, Opens());

  // Later changes on disk are not seen while the slot is filled.
  ASSERT_TRUE(WriteFileBytes(chnPath_, {1, 2, 3}));
  CountOpens();
  uint32_t again = 0;
  // The pointer itself is compared, not just the content: callers may keep it, so a second call
  // must not allocate or move the data.
  EXPECT_EQ(first, object_->GetChnData(&again));
  EXPECT_EQ(length, again);
  EXPECT_EQ(0, Opens());
  EXPECT_EQ(chn, Of(first, again));
}

TEST_F(AsFileReaderTest, TheTwoFilesFillSeparateSlots) {
  const Bytes chn = test::Pattern(100, 2);
  const Bytes eng = test::Pattern(50, 3);
  WriteSealed(chnPath_, chn);
  WriteSealed(engPath_, eng);
  ASSERT_EQ(1, object_->Initialize());
  uint32_t engLength = 0;
  uint8_t* engData = object_->GetEngData(&engLength);
  EXPECT_EQ(eng, Of(engData, engLength));
  uint32_t chnLength = 0;
  uint8_t* chnData = object_->GetChnData(&chnLength);
  EXPECT_EQ(chn, Of(chnData, chnLength));
  // Filling the second slot must neither reuse nor move the first, which the repeated GetEngData
  // below confirms by pointer.
  EXPECT_NE(chnData, engData);

  uint32_t length = 0;
  EXPECT_EQ(engData, object_->GetEngData(&length));
  EXPECT_EQ(eng, Of(engData, length));
}

TEST_F(AsFileReaderTest, WithoutInitializeNothingIsDecrypted) {
  // Starts at 99 so that a zero afterwards proves the call wrote the length.
  uint32_t length = 99;
  EXPECT_EQ(nullptr, object_->GetChnData(&length));
  EXPECT_EQ(0u, length);
  // The missing file is created, empty.
  EXPECT_TRUE(FileExists(chnPath_));
  EXPECT_TRUE(ReadFileBytes(chnPath_).empty());
  // Only the file asked for is created, not its sibling.
  EXPECT_FALSE(FileExists(engPath_));

  // This file is properly sealed, so the null below comes from the lacking cipher and not from bad
  // content.
  WriteSealed(engPath_, test::Pattern(10, 4));
  length = 99;
  EXPECT_EQ(nullptr, object_->GetEngData(&length));
  EXPECT_EQ(0u, length);
  EXPECT_EQ(0, hostkit_alloc_live_blocks());
}

// With a cipher at hand the outcome for a missing file is the same as without one: an empty file
// appears and the call yields null and 0.
TEST_F(AsFileReaderTest, MissingFileIsCreatedEmptyAndGivesNothing) {
  ASSERT_EQ(1, object_->Initialize());
  uint32_t length = 99;
  EXPECT_EQ(nullptr, object_->GetEngData(&length));
  EXPECT_EQ(0u, length);
  EXPECT_TRUE(FileExists(engPath_));
  EXPECT_TRUE(ReadFileBytes(engPath_).empty());
}

// The length pointer is checked before the file is opened; otherwise the call would leave an empty
// file behind.
TEST_F(AsFileReaderTest, NullLengthTouchesNothing) {
  ASSERT_EQ(1, object_->Initialize());
  CountOpens();
  EXPECT_EQ(nullptr, object_->GetChnData(nullptr));
  EXPECT_EQ(nullptr, object_->GetEngData(nullptr));
  EXPECT_EQ(0, Opens());
  EXPECT_FALSE(FileExists(chnPath_));
  EXPECT_FALSE(FileExists(engPath_));
}

TEST_F(AsFileReaderTest, FailedDecryptionLeavesTheSlotEmptyForTheNextTry) {
  Bytes sealed = Seal(test::Pattern(64, 5), Key());
  // Flips one bit within the sealed bytes, enough for decryption to reject them. The same XOR
  // further down restores the original, so the retry reads a good file.
  sealed[20] ^= 0x80;
  ASSERT_TRUE(WriteFileBytes(chnPath_, sealed));
  ASSERT_EQ(1, object_->Initialize());
  uint32_t length = 99;
  EXPECT_EQ(nullptr, object_->GetChnData(&length));
  EXPECT_EQ(0u, length);
  EXPECT_EQ(0, hostkit_alloc_live_blocks());

  sealed[20] ^= 0x80;
  ASSERT_TRUE(WriteFileBytes(chnPath_, sealed));
  EXPECT_EQ(test::Pattern(64, 5), Chn());
}

// A cipher that fails, or a read that brings part of the file, hands out
// nothing and leaves the file; the next call decrypts it.
TEST_F(AsFileReaderTest, FailedCipherOrShortReadGivesNothingAndKeepsTheFile) {
  struct Case {
    const char* name;
    void (*arrange)();
  } cases[] = {
      {"decryption fails", [] { hostkit_cipher_fail(0, 1); }},
      {"short read", [] { test::HalveReads(1); }},
      // A host cipher that does not authenticate would decrypt a part.
      {"short read, cipher that does not authenticate",
       [] {
         hostkit_cipher_pass_through(1);
         test::HalveReads(1);
       }},
      {"failed read", [] { test::FailReads(1); }},
  };
  WriteSealed(chnPath_, test::Pattern(64, 5));
  const Bytes before = ReadFileBytes(chnPath_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(1, object_->Initialize());
    c.arrange();
    uint32_t length = 99;
    EXPECT_EQ(nullptr, object_->GetChnData(&length));
    EXPECT_EQ(0u, length);
    hostkit_cipher_fail(0, 0);
    hostkit_cipher_pass_through(0);
    platform::seam::Restore();
    EXPECT_EQ(before, ReadFileBytes(chnPath_));
    EXPECT_EQ(0, hostkit_alloc_live_blocks());
    EXPECT_EQ(test::Pattern(64, 5), Chn());
    object_->Uninitialize();
  }
}

TEST_F(AsFileReaderTest, UninitializeGivesEverythingBack) {
  WriteSealed(chnPath_, test::Pattern(30, 6));
  WriteSealed(engPath_, test::Pattern(40, 7));
  ASSERT_EQ(1, object_->Initialize());
  uint32_t length = 0;
  ASSERT_NE(nullptr, object_->GetChnData(&length));
  ASSERT_NE(nullptr, object_->GetEngData(&length));
  // Two files have been decrypted by now, yet there is one cipher: both slots share it.
  EXPECT_EQ(1, hostkit_cipher_live_objects());

  // Pointers handed out earlier are invalid from here on, since their blocks are freed.
  object_->Uninitialize();
  EXPECT_EQ(0, hostkit_cipher_live_objects());
  EXPECT_EQ(0, hostkit_alloc_live_blocks());
  length = 99;
  // The file is still there and valid, but the getter does not obtain a cipher by itself; that
  // takes another Initialize.
  EXPECT_EQ(nullptr, object_->GetEngData(&length));
  EXPECT_EQ(0u, length);

  ASSERT_EQ(1, object_->Initialize());
  EXPECT_EQ(test::Pattern(40, 7), Eng());
}

TEST_F(AsFileReaderTest, InitializeHoldsOneCipher) {
  // The test compares the difference, so ciphers created earlier do not matter.
  const int32_t created = hostkit_loader_created();
  ASSERT_EQ(1, object_->Initialize());
  ASSERT_EQ(1, object_->Initialize());
  EXPECT_EQ(1, hostkit_cipher_live_objects());
  EXPECT_EQ(created + 1, hostkit_loader_created());
}

TEST_F(AsFileReaderTest, WithoutACipherInitializeGivesZero) {
  hostkit_loader_refuse(1);
  EXPECT_EQ(0, object_->Initialize());
  // Lifted before the read: the getter still gives null, which shows that it does not make up for
  // the failed Initialize.
  hostkit_loader_refuse(0);
  WriteSealed(chnPath_, test::Pattern(30, 8));
  uint32_t length = 99;
  EXPECT_EQ(nullptr, object_->GetChnData(&length));
  EXPECT_EQ(0u, length);
}

TEST_F(AsFileReaderTest, RefusedBlocksGiveNothingAndLeakNothing) {
  WriteSealed(chnPath_, test::Pattern(30, 9));
  ASSERT_EQ(1, object_->Initialize());
  // With 0 the first block is refused. With 1 the first is served and the second refused, so the
  // failing call has to give the first one back.
  for (int served : {0, 1}) {
    SCOPED_TRACE(served);
    hostkit_alloc_refuse_after(served);
    uint32_t length = 99;
    EXPECT_EQ(nullptr, object_->GetChnData(&length));
    EXPECT_EQ(0u, length);
    hostkit_alloc_reset();
    EXPECT_EQ(0, hostkit_alloc_live_blocks());
  }
  EXPECT_EQ(test::Pattern(30, 9), Chn());
}

TEST_F(AsFileReaderTest, ReadersShareTheFileForReading) {
  WriteSealed(chnPath_, test::Pattern(30, 10));
  // This handle shares reading only. The reader can open the file beside it just by asking for
  // read access and sharing reads in turn; an open that also asked for writing would be turned
  // away.
  platform::File held = platform::File::Open(
      chnPath_.c_str(), platform::Access::kRead, platform::Share::kRead,
      platform::Disposition::kOpenExisting);
  ASSERT_TRUE(held.IsOpen());
  ASSERT_EQ(1, object_->Initialize());
  EXPECT_EQ(test::Pattern(30, 10), Chn());
}

TEST_F(AsFileReaderTest, FilesWrittenUnderTheDefaultKeyRead) {
  // The key bytes below belong to this text alone.
  if (std::u16string(crypted::kAsFileKeyText) != u"Ej2Wn6Rq0Vt4Mz8") {
    GTEST_SKIP() << "built with another key text";
  }
  // The area holds the first eight characters; byte 15 is never written,
  // and the eighth character's high byte is zero anyway.
  const Bytes key = {'E', 0, 'j', 0, '2', 0, 'W', 0,
                     'n', 0, '6', 0, 'R', 0, 'q', 0};
  ASSERT_TRUE(WriteFileBytes(chnPath_, Seal(test::Pattern(16, 11), key)));
  ASSERT_EQ(1, object_->Initialize());
  EXPECT_EQ(test::Pattern(16, 11), Chn());
}

}  // namespace
}  // namespace lobbystore
